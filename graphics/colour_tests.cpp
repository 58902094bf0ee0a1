/*
 * Draws two monitor checks: a still picture of named bars and an interactive full-screen colour.
 * The action functions only hand a kind to run_graphics_screen, which enters graphics mode and
 * calls back into colour_bars or colour_purity with the mode's configuration and font. The bars
 * return as soon as they are drawn and rely on the runner to hold the picture until ESC, while the
 * purity test runs its own key loop. Both take their colours and names from the constant tables.
 */
#include "graphics/colour_tests.h"

#include <cstdio>

#include "graphics/screen_runner.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "ui/screen.h"

namespace gfx = pc::graphics;

const ColourBar colour_bar_table[colour_bar_count] = {
    {1, "BLUE", 15},          {2, "GREEN", 15},       {3, "CYAN", 15},         {4, "RED", 15},
    {5, "MAGENTA", 15},       {6, "BROWN", 15},       {7, "WHITE", 15},        {8, "GREY", 15},
    {9, "LIGHT BLUE", 15},    {10, "LIGHT GREEN", 8}, {11, "LIGHT CYAN", 8},   {12, "LIGHT RED", 8},
    {13, "LIGHT MAGENTA", 8}, {14, "YELLOW", 8},      {15, "BRIGHT WHITE", 8},
};

// The order follows the selector bits, not the palette: entry 3 is red plus green (brown, with
// green halved to 21) and entry 4 is blue. A row moved elsewhere would answer to the wrong keys.
const PurityColour purity_table[16] = {
    {0, 0, 0, 15, "BLACK"},         {42, 0, 0, 15, "RED"},
    {0, 42, 0, 15, "GREEN"},        {42, 21, 0, 15, "BROWN"},
    {0, 0, 42, 15, "BLUE"},         {42, 0, 42, 15, "MAGENTA"},
    {0, 42, 42, 15, "CYAN"},        {42, 42, 42, 15, "WHITE"},
    {21, 21, 21, 15, "GREY"},       {63, 21, 21, 8, "LIGHT RED"},
    {21, 63, 21, 8, "LIGHT GREEN"}, {63, 63, 21, 8, "YELLOW"},
    {21, 21, 63, 15, "LIGHT BLUE"}, {63, 21, 63, 8, "LIGHT MAGENTA"},
    {21, 63, 63, 8, "LIGHT CYAN"},  {63, 63, 63, 8, "BRIGHT WHITE"},
};

namespace {

void mode_line(char* text, size_t size, const VideoConfig& config) {
    std::snprintf(text, size, "Video mode %03XH (%hi x %hi, %d colors)", unsigned(config.mode),
                  config.x_pixels, config.y_pixels, int(config.colours));
}

void text_at(int x, int y, const char* text) {
    gfx::move_to(int16_t(x), int16_t(y));
    gfx::out_gtext(text);
}

// Writes text centred on column `centre`.
void centred_text(int centre, int y, const char* text) {
    text_at(centre - gfx::gtext_width(text) / 2, y, text);
}

} // namespace

int colour_bars(const VideoConfig& config, const FontInfo& font) {
    // Integer division: 480 rows give bars of 32, while 768 rows give bars of 51 and leave the
    // last 3 rows unpainted.
    const int w = config.x_pixels, h = config.y_pixels / colour_bar_count;
    int top = 0, bottom = h - 1;
    char line[80];
    for (int i = 0; i < colour_bar_count; ++i) {
        const ColourBar& bar = colour_bar_table[i];
        gfx::set_colour(bar.index);
        gfx::rectangle(gfx::draw_filled, 0, int16_t(top), int16_t(w - 1), int16_t(bottom));
        if (font_loaded) {
            // Centres the name in its bar: for rows 0 to 31 and a 15-pixel font, 0 + 15 - 7 = 8.
            const int text_y = top + (bottom - top) / 2 - font.pixheight / 2;
            gfx::set_colour(bar.text_colour);
            text_at(10, text_y, bar.name);
            if (i == 0) {
                mode_line(line, sizeof line, config);
                text_at(w / 4, text_y, line);
            }
        }
        top += h;
        bottom += h;
    }
    return 0;
}

int colour_purity(const VideoConfig& config, const FontInfo& font) {
    // Both colours are changed on every pass of the loop, so they are kept here and put back after
    // it.
    const int16_t colour = gfx::get_colour();
    const gfx::Rgb background = gfx::get_background_colour();
    int selector = 0;
    bool texts = true;
    bool quit = false;
    const int w = config.x_pixels, h = config.y_pixels;
    char line[80];
    pc::AnswerWait wait("Color Purity");
    while (!quit) {
        const PurityColour& c = purity_table[selector];
        gfx::set_background_colour(gfx::rgb(c.red, c.green, c.blue));
        gfx::clear_screen();
        if (texts) {
            gfx::set_colour(c.text_colour);
            // The line pitch. With 480 rows and a 15-pixel font, u is 19 and the four lines start
            // at 202, 240, 259 and 297.
            const int u = font.pixheight + 4;
            const int y = h / 2 - 2 * u;
            centred_text(w / 2, y, "Select: (R)ed, (G)reen, (B)lue, (I)ntense");
            std::snprintf(line, sizeof line, "Current Color: %s", c.name);
            centred_text(w / 2, y + 2 * u, line);
            mode_line(line, sizeof line, config);
            centred_text(w / 2, y + 3 * u, line);
            centred_text(w / 2, y + 5 * u, "Press ESCape to exit Color Purity Test");
        }
        const int ch = fold_upper(pc::dos::getch());
        switch (ch) {
        case key_escape:
        case 'Q':
            quit = true;
            break;
        case ' ':
            texts = !texts;
            break;
        case 'R':
            selector ^= 1;
            break;
        case 'G':
            selector ^= 2;
            break;
        case 'B':
            selector ^= 4;
            break;
        case 'I':
            selector ^= 8;
            break;
        default:
            // An unassigned key brings hidden texts back, so the instructions can be found again
            // without knowing about the space bar.
            texts = true;
            break;
        }
    }
    gfx::set_colour(colour);
    gfx::set_background_colour(background);
    gfx::clear_screen();
    return 0;
}

void colour_bars_action() {
    run_graphics_screen(graphics_kind_colour_bars);
}

void colour_purity_action() {
    run_graphics_screen(graphics_kind_colour_purity);
}
