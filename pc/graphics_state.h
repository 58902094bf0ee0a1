// What the graphics library keeps between calls, one per machine: colours,
// positions, the status, the registered and selected fonts and the built-in
// character font once read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "host/font_face.h"
#include "pc/graphics.h"

namespace pc {

struct RegisteredFont {
    std::string host_path; // the file FreeType reads
    std::string name;      // the name it was registered under
    int face_index = 0;
    std::string family;
    bool fixed_pitch = false;
};

struct GraphicsLibraryState {
    int16_t status = 0;
    int16_t colour = 15;
    int16_t text_colour = 15;
    graphics::Point position;
    int16_t text_row = 1;
    int16_t text_col = 1;
    graphics::Point text_vector{1, 0};

    std::vector<RegisteredFont> fonts;
    std::unique_ptr<host::FontFace> selected;
    graphics::FontInfo selected_info;

    // Where installed font files are looked for when drive C has none.
    std::vector<std::string> font_dirs;
    std::string console_font_path;
    bool console_font_tried = false;
    bool console_font_ok = false;
    host::ConsoleFont console_font;
};

} // namespace pc
