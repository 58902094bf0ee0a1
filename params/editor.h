// The Settings menu's Modify: the full-screen list of the found
// controller's operating parameters, moved over with Up and Down and
// changed with Enter. Changes go into working_block only; leaving with Esc
// asks whether to save them.
#pragma once

#include <cstdint>

#include "params/tables.h"

// 1 while the finger set of a pen-and-finger controller is edited, 0 for
// the pen set.
extern uint16_t editing_finger;

// Settings, Modify.
void modify_parameters();
// The screen and its key loop on working_block.
void parameter_editor();
// Title, frame, identity line and every row of `table` with its value.
void draw_parameter_screen(const ParamDescriptor* table);
// Shows the value of every row of `table`.
void show_all_values(const ParamDescriptor* table);
