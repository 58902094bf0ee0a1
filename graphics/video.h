// The graphics mode used by the graphics screens, chosen at start-up from
// the display adapter and the mode asked for on the command line; entering
// and leaving graphics with the screen font; the names of adapter and mode
// that the status window shows; and the video mode picker of the Tools menu.
#pragma once

#include <cstdint>

#include "pc/graphics.h"

using VideoConfig = pc::graphics::VideoConfig;
using FontInfo = pc::graphics::FontInfo;

// Adapter codes of the video configuration.
inline constexpr uint16_t adapter_mda = 0x01;
inline constexpr uint16_t adapter_cga = 0x02;
inline constexpr uint16_t adapter_ega = 0x04;
inline constexpr uint16_t adapter_vga = 0x08;
inline constexpr uint16_t adapter_mcga = 0x10;
inline constexpr uint16_t adapter_hgc = 0x20;
inline constexpr uint16_t adapter_ocga = 0x42;
inline constexpr uint16_t adapter_oega = 0x44;
inline constexpr uint16_t adapter_ovga = 0x48;
inline constexpr uint16_t adapter_svga = 0x88;

// Video mode used for graphics screens; 0: the adapter has none.
extern uint16_t graphics_mode;
// Adapter code found by graphics_probe.
extern uint16_t adapter_code;
// 1 while the screen font is registered.
extern uint16_t font_loaded;
// The screen font as load_screen_font described it last.
extern FontInfo font_info;

// The screen font's file, looked for in the current directory.
inline constexpr const char* screen_font_file = "OrvFont.bin";

// Finds the adapter and sets graphics_mode: on a VGA 0x12, on a Super VGA
// the requested mode (0x12 when `requested` is 0); none on anything else.
// Runs once, before the text interface starts.
void graphics_probe(uint16_t requested);
void set_graphics_mode(uint16_t mode);

// Puts the screen into graphics_mode and loads the screen font as far as it
// goes: 1. When the mode cannot be set (or there is none), says so in a
// box and returns 0 with the screen still in text mode.
int graphics_enter();
// Unloads the font and sets text mode 3: 1, or 0 when text mode 3 cannot
// be set.
int graphics_leave();
// Registers and selects the screen font at the height that suits the
// configuration's vertical resolution and fills `info`: 1, or 0 (with no
// font left registered) when any step fails.
int load_screen_font(const VideoConfig& config, FontInfo& info);
// The font height for a screen of `y_pixels` rows.
int screen_font_height(int y_pixels);

// "VGA", "SVGA", ..., "UNKNOWN".
const char* adapter_name();
// "640x480" ... "1280x1024" and "16" / "256" for graphics_mode; "UNKNOWN"
// for any other mode, 0 included.
const char* mode_resolution_name();
const char* mode_colours_name();

// One candidate of the video mode picker, in the order of the mode table.
struct VideoModeChoice {
    uint16_t mode;
    int16_t width;
    int16_t height;
    int16_t colours;
    int16_t available;
};
inline constexpr int video_mode_choice_count = 7;
extern VideoModeChoice video_mode_choices[video_mode_choice_count];
// 1 once the picker has tried the modes (once a run).
extern int16_t video_modes_listed;

// Tools, Video Mode: lists the modes the adapter can set and makes the one
// chosen the graphics mode.
void video_mode_picker();
