// The main menu tree: File, Settings, Tools and Help, with the Help boxes.
#pragma once

#include "ui/menu.h"

inline constexpr int main_menu_entries = 4;
extern MenuBarEntry main_menu_bar[main_menu_entries];

// Fills the Tools menu; called once before the bar is first drawn.
void build_tools_menu();

void about_box();
void support_box();
