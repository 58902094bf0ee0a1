// The graphics mode used by the graphics screens, chosen at start-up from
// the display adapter and the mode asked for on the command line, and the
// names of adapter and mode that the status window shows.
#pragma once

#include <cstdint>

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

// Finds the adapter and sets graphics_mode: on a VGA 0x12, on a Super VGA
// the requested mode (0x12 when `requested` is 0); none on anything else.
// Runs once, before the text interface starts.
void graphics_probe(uint16_t requested);
void set_graphics_mode(uint16_t mode);

// "VGA", "SVGA", ..., "UNKNOWN".
const char* adapter_name();
// "640x480" ... "1280x1024" and "16" / "256" for graphics_mode; "UNKNOWN"
// for any other mode, 0 included.
const char* mode_resolution_name();
const char* mode_colours_name();
