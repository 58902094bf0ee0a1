/*
 * Takes a screen kind from text mode into graphics and back, using one table row for its caution,
 * its routine and its final wait. run_graphics_screen saves the text screen, asks if the row
 * demands it, enters graphics mode, calls the routine, and then undoes these steps in reverse
 * order. The small wrappers fit the test functions to the table's routine type. draw_target stands
 * apart from this and only paints at the given point in the current graphics mode.
 */
#include "graphics/screen_runner.h"

#include "common/state.h"
#include "graphics/colour_tests.h"
#include "graphics/draw_test.h"
#include "pc/pc.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace gfx = pc::graphics;

namespace {

void colour_bars_screen(const VideoConfig& config, const FontInfo& font) {
    colour_bars(config, font);
}
void colour_purity_screen(const VideoConfig& config, const FontInfo& font) {
    colour_purity(config, font);
}
void draw_screen(const VideoConfig&, const FontInfo& font) {
    draw_test(2048, font);
}

const MenuItem yes_no_buttons[] = {
    {"Yes", 0, nullptr, nullptr, 0, nullptr},
    {"No", 0, nullptr, nullptr, 0, nullptr},
};

// The caution question before a calibration: 'Y', 'N' or 27.
int ask_caution() {
    const uint8_t normal = ui_colours.normal;
    // The dialog takes its colours from the shared ui_colours, so normal is changed to yellow on
    // red for this one question and must be put back afterwards.
    ui_colours.normal = 0x4E;
    int answer;
    do {
        answer = dialog_box(13, 40, 2, 1, 0, yes_no_buttons, 1, 4, "CAUTION!",
                            "You are about to perform a controller calibration,",
                            "replacing the current calibration information.",
                            "Do you wish to continue?");
    } while (answer != 27 && answer != 'N' && answer != 'Y');
    ui_colours.normal = normal;
    return answer;
}

} // namespace

// Rows must stay in the order of GraphicsScreenKind. Only the bars need the wait for ESC, since
// the purity and draw tests return when the user quits. A row with a null routine makes
// run_graphics_screen return without touching the screen.
GraphicsScreen graphics_screens[graphics_kind_count] = {
    {"Color Bars", 0, 1, colour_bars_screen},
    {"Color Purity", 0, 0, colour_purity_screen},
    {"Draw", 0, 0, draw_screen},
    {"Calibrate 2 point", 1, 0, nullptr},
    {"Calibrate 4 point", 1, 0, nullptr},
};

void run_graphics_screen(int kind) {
    if (kind < 0 || kind >= graphics_kind_count || !graphics_screens[kind].routine) return;
    const GraphicsScreen& screen = graphics_screens[kind];

    // Two bytes for each of the 25 x 80 cells, character and attribute: 4000 bytes on the stack.
    uint8_t saved[25 * 80 * 2];
    save_rect(1, 1, 25, 80, saved);
    fill_rect(1, 1, 24, 80, ' ', uint8_t(screen_attr));

    const int answer = screen.caution ? ask_caution() : 'Y';
    if (answer == 'Y') {
        const gfx::Rgb background = gfx::get_background_colour();
        if (graphics_enter()) {
            VideoConfig config;
            gfx::get_video_config(config);
            screen.routine(config, font_info);
            if (screen.wait_for_escape) {
                pc::AnswerWait wait(screen.name);
                while (get_key() != key_escape) {
                }
            }
        }
        // Runs even when graphics_enter failed. It must come before restore_rect, because setting
        // the text mode clears the screen.
        graphics_leave();
        gfx::set_background_colour(background);
    }
    // Reached after a refused caution as well, so the menu screen returns on every path that saved
    // it.
    restore_rect(1, 1, 25, 80, saved);
}

void draw_target(int x, int y) {
    // The painting order makes the figure: the black disc of radius 10 leaves a green ring 5
    // pixels wide, the white cross and diagonals go over both, and the red centre comes last to
    // cover their crossing.
    const int16_t colour = gfx::get_colour();
    gfx::set_colour(10);
    gfx::ellipse(gfx::draw_filled, int16_t(x - 15), int16_t(y - 15), int16_t(x + 15),
                 int16_t(y + 15));
    gfx::set_colour(0);
    gfx::ellipse(gfx::draw_filled, int16_t(x - 10), int16_t(y - 10), int16_t(x + 10),
                 int16_t(y + 10));
    gfx::set_colour(15);
    gfx::rectangle(gfx::draw_filled, int16_t(x - 22), int16_t(y - 1), int16_t(x + 22),
                   int16_t(y + 1));
    gfx::move_to(int16_t(x - 16), int16_t(y - 16));
    gfx::line_to(int16_t(x + 16), int16_t(y + 16));
    gfx::move_to(int16_t(x - 16), int16_t(y + 16));
    gfx::line_to(int16_t(x + 16), int16_t(y - 16));
    gfx::rectangle(gfx::draw_filled, int16_t(x - 1), int16_t(y - 22), int16_t(x + 1),
                   int16_t(y + 22));
    gfx::set_colour(12);
    gfx::ellipse(gfx::draw_filled, int16_t(x - 5), int16_t(y - 5), int16_t(x + 5), int16_t(y + 5));
    gfx::set_colour(colour);
}
