/*
 * Turns touch reports into strokes on a grid and lets keys change how they are drawn and reported.
 * draw_test sets up the shared draw_state and then loops, taking a report when there is one and
 * otherwise a key, which goes to draw_key_handler. The options panel covers part of the drawing,
 * so show_panel stores the strip beneath it and hide_panel puts it back; no reports are read while
 * the panel is up. draw_action wraps the test in saving and restoring the settings, because the
 * test changes the output format.
 */
#include "graphics/draw_test.h"

#include <cstdio>
#include <new>

#include "graphics/screen_runner.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "link/touch_report.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "ui/screen.h"

namespace gfx = pc::graphics;

DrawTestState draw_state;

namespace {

// Set only while draw_test runs, and null otherwise. It refers to the caller's font description
// and does not own it.
const FontInfo* draw_font = nullptr;

constexpr int16_t colour_black = 0;
constexpr int16_t colour_blue = 1;
constexpr int16_t colour_cyan = 3;
constexpr int16_t colour_light_grey = 7;
constexpr int16_t colour_yellow = 14;
constexpr int16_t colour_white = 15;

// Keys of two codes: 256 + the scan code.
constexpr KeyCode key_alt_t = 276;
constexpr KeyCode key_alt_s = 287;
constexpr KeyCode key_alt_d = 288;
constexpr KeyCode key_alt_h = 291;
constexpr KeyCode key_alt_x = 301;
constexpr KeyCode key_alt_b = 304;

// Format indexes of set_output_format, in stream mode.
constexpr uint8_t format_tablet = 0;
constexpr uint8_t format_decimal = 1;
constexpr uint8_t format_hex = 2;
constexpr uint8_t format_binary = 4;

int16_t font_height() {
    return draw_font ? draw_font->pixheight : 0;
}

void wait_for_key() {
    pc::AnswerWait answer("a key in the draw test");
    get_key();
}

// Centres on the screen width held in draw_state, so draw_test must have filled that in first.
void centred_line(int y, const char* text) {
    gfx::move_to(int16_t(draw_state.width / 2 - gfx::gtext_width(text) / 2), int16_t(y));
    gfx::out_gtext(text);
}

// 1 when the panel is up, 0 when it could not be.
int show_panel() {
    DrawTestState& s = draw_state;
    // The strip is captured only once for each time the panel opens. A redraw of a visible panel,
    // as set_format does, must skip this, or the panel itself would be stored as the drawing
    // beneath it.
    if (!s.panel_saved) {
        // The strip spans the full screen width, although the panel is inset by 10 pixels on each
        // side; hide_panel therefore puts it back at column 0.
        const int32_t size = gfx::image_size(0, s.panel_top, int16_t(s.width - 1), s.panel_bottom);
        // The strip can be larger than the small data area holds: it has a
        // block of its own.
        s.panel_image = new (std::nothrow) uint8_t[size_t(size)];
        if (s.panel_image == nullptr) {
            pc::dos::puts_stdout("\nhalloc failed in draw_key_handler()");
            beep(175, 100);
            wait_for_key();
            return 0;
        }
        gfx::get_image(0, s.panel_top, int16_t(s.width - 1), s.panel_bottom, s.panel_image);
        if (gfx::status() < 0) {
            pc::dos::puts_stdout("\ngetimage failed in draw_key_handler()");
            wait_for_key();
            // With the block freed and the pointer null, a later hide_panel finds nothing to put
            // back, and the next attempt starts afresh.
            delete[] s.panel_image;
            s.panel_image = nullptr;
            return 0;
        }
        s.panel_saved = 1;
    }
    // The stroke colour is kept across the panel's own colours and set again at the end.
    const int16_t colour = gfx::get_colour();
    gfx::set_colour(colour_light_grey);
    gfx::rectangle(gfx::draw_filled, s.panel_left, s.panel_top, s.panel_right, s.panel_bottom);
    gfx::set_colour(colour_yellow);
    gfx::rectangle(gfx::draw_outline, s.panel_left, s.panel_top, s.panel_right, s.panel_bottom);
    gfx::set_colour(colour_black);
    if (font_loaded) {
        // Four lines, each a font height plus 2 apart. With a 15-pixel font they are 17 apart,
        // inside a panel 90 pixels high.
        const int step = font_height() + 2;
        int y = s.panel_top + draw_font->ascent;
        centred_line(y, "DRAW Options Menu");
        y += step;
        centred_line(y, s.pen_finger
                            ? "[(G)rid (B)lank] [(L)ines (D)ots] [(P)en (F)inger (A)uto] (Q)uit"
                            : "[(G)rid (B)lank]  [(L)ines (D)ots]  (Q)uit");
        y += step;
        centred_line(y, s.fixed_format ? "ALT keys: [(H)ide (S)how X,Y]"
                                       : "ALT keys: [(H)ide (S)how X,Y] [Format (B)inary "
                                         "(T)ablet (D)ecimal He(X)]");
        y += step;
        // The low four bits of output_format pick the format and the high four the mode: 0x12
        // means format 2, mode 1. The remainders keep both indexes inside the table whatever the
        // byte holds.
        const ReportFormatRow& format =
            report_formats[(output_format & 0x0F) % report_format_count];
        const ReportFormatRow& mode = report_formats[(output_format >> 4) % report_mode_count];
        std::snprintf(s.text, sizeof s.text, "Format %s, Mode %s   Video: %hix%hi",
                      format.format_name, mode.mode_name ? mode.mode_name : "", s.width, s.height);
        centred_line(y, s.text);
    }
    gfx::set_colour(colour);
    s.panel_visible = 1;
    return 1;
}

void hide_panel() {
    DrawTestState& s = draw_state;
    s.panel_visible = 0;
    // Without a stored strip there is nothing to undo, so callers may hide the panel without
    // checking whether it is up.
    if (s.panel_image == nullptr) return;
    if (s.panel_saved) {
        // Cleared so that the next show_panel captures the strip again, with any strokes drawn in
        // the meantime.
        s.panel_saved = 0;
        gfx::put_image(0, s.panel_top, s.panel_image, gfx::put_replace);
        if (gfx::status() < 0) {
            pc::dos::puts_stdout("\rputimage failed in draw_key_handler()");
            wait_for_key();
        }
    }
    delete[] s.panel_image;
    s.panel_image = nullptr;
}

void set_format(uint8_t format) {
    set_output_format(format);
    // Redraws the panel so that its format line shows the new setting.
    if (draw_state.panel_visible) show_panel();
}

} // namespace

void draw_background(int grid) {
    const DrawTestState& s = draw_state;
    // The position and colour are put back at the end, so the caller's drawing state survives the
    // redraw.
    const gfx::Point at = gfx::get_position();
    const int16_t colour = gfx::get_colour();
    gfx::set_background_colour(gfx::rgb(0, 0, 42));
    gfx::clear_screen();
    gfx::set_colour(colour_white);
    if (grid) {
        // Nine lines each way, both edges included: the remainder of the
        // eighths goes one pixel to each of the first steps.
        for (int axis = 0; axis < 2; ++axis) {
            const int max = axis == 0 ? s.max_x : s.max_y;
            // For max 639, step is 79 and extra is 7: seven steps of 80 reach 560 and a last one
            // of 79 lands exactly on 639.
            const int step = max / 8, extra = max % 8;
            for (int v = 0, i = 0; v <= max; v += step + (i < extra ? 1 : 0), ++i) {
                if (axis == 0) {
                    gfx::move_to(int16_t(v), 0);
                    gfx::line_to(int16_t(v), s.max_y);
                } else {
                    gfx::move_to(0, int16_t(v));
                    gfx::line_to(s.max_x, int16_t(v));
                }
            }
        }
    } else {
        gfx::move_to(0, 0);
        gfx::line_to(0, s.max_y);
        gfx::line_to(s.max_x, s.max_y);
        gfx::line_to(s.max_x, 0);
        gfx::line_to(0, 0);
    }
    gfx::move_to(at.x, at.y);
    gfx::set_colour(colour);
}

void draw_key_handler() {
    DrawTestState& s = draw_state;
    KeyCode key = get_key();
    // Only plain characters are folded; the ALT codes start at 256 and must reach the switch
    // unchanged.
    if (key < 256) key = KeyCode(fold_upper(key));
    switch (key) {
    case key_escape:
    case 'Q':
        hide_panel();
        s.quit = 1;
        break;
    case ' ':
        if (s.panel_visible)
            hide_panel();
        else
            show_panel();
        // Reports are not read while the panel is up, so input waiting at the switch is dropped
        // instead of being drawn late.
        channel_flush_rx(0);
        break;
    case 'G':
        // The panel has to go before the background is redrawn. Otherwise closing it later would
        // paste a strip of the old drawing over the new one.
        hide_panel();
        draw_background(1);
        break;
    case 'B':
        hide_panel();
        draw_background(0);
        break;
    case 'L':
        s.dots = 0;
        break;
    case 'D':
        s.dots = 1;
        break;
    case 'P':
    case 'F':
    case 'A':
        if (s.pen_finger) {
            // P sends PO, F sends FO and A sends PF. The status is received here, before the loop
            // goes back to reading touch reports.
            send_command(key == 'P' ? "PO" : key == 'F' ? "FO" : "PF", 1);
            receive_status();
        }
        break;
    case key_alt_t:
        set_format(format_tablet);
        break;
    case key_alt_d:
    case key_alt_x:
    case key_alt_b:
        // Models with a fixed format ignore these three keys, apart from a redraw of a visible
        // panel. ALT-T is not held back in this way.
        if (!s.fixed_format)
            set_format(key == key_alt_d   ? format_decimal
                       : key == key_alt_x ? format_hex
                                          : format_binary);
        else if (s.panel_visible)
            show_panel();
        break;
    case key_alt_s:
        s.show_xy = 1;
        break;
    case key_alt_h: {
        s.show_xy = 0;
        // Paints over the coordinates last written, using the width stored with them, and then
        // returns to white, the stroke colour.
        gfx::set_colour(colour_blue);
        gfx::rectangle(gfx::draw_filled, s.xy_x, s.xy_y, int16_t(s.xy_x + s.xy_width),
                       int16_t(s.xy_y + font_height()));
        gfx::set_colour(colour_white);
        break;
    }
    default:
        // Any other key opens the panel, but does not close one that is already up.
        if (!s.panel_visible) show_panel();
        channel_flush_rx(0);
        break;
    }
}

int draw_test(int range, const FontInfo& font) {
    DrawTestState& s = draw_state;
    // Every run starts from zeroed state. No strip is lost by this, because draw_test hides the
    // panel before it returns.
    s = DrawTestState{};
    draw_font = &font;
    s.pen_up = 1;
    const uint8_t type = controller_info.type;
    s.fixed_format =
        type == type_qs3 || type == type_px7 || type == type_ov620 || type == type_zrb_px8;
    s.pen_finger = type == type_px7 || type == type_zrb_px8;

    VideoConfig config;
    gfx::get_video_config(config);
    s.width = config.x_pixels;
    s.height = config.y_pixels;
    s.max_x = int16_t(s.width - 1);
    s.max_y = int16_t(s.height - 1);
    // The place is fixed from a sample of the widest reading, four digits each, so the text does
    // not shift as the values change.
    s.xy_x = int16_t(s.width / 2 - (font_loaded ? gfx::gtext_width("8888, 8888") : 0) / 2);
    s.xy_y = int16_t(s.height - (font.pixheight + 10));
    s.panel_left = 10;
    s.panel_right = int16_t(s.max_x - 10);
    // With 480 rows and a 15-pixel font the panel runs from row 230 to row 320.
    s.panel_top = int16_t(s.height / 2 - 10);
    s.panel_bottom = int16_t(s.panel_top + 6 * font.pixheight);

    // A refusal is reported and waits for a key, but the test then carries on.
    if (!set_output_format(format_tablet)) {
        gfx::set_text_position(9, 20);
        gfx::out_text("ERROR:  Unable to enter Format Tablet, Mode Stream");
        gfx::set_text_position(12, 22);
        gfx::out_text("(Hit any key to continue)");
        wait_for_key();
    }

    // The grid comes first, because show_panel stores what is on the screen as the strip to put
    // back.
    draw_background(1);
    show_panel();
    gfx::set_colour(colour_white);
    s.quit = 0;
    pc::AnswerWait answer("Draw");
    while (!s.quit) {
        uint16_t x, y, touching;
        // A report takes precedence over a key: the keyboard is looked at only when the panel is
        // up or no report was read.
        if (!s.panel_visible && read_touch_report(&x, &y, &touching)) {
            // 32-bit sums, truncated; the vertical axis is turned over.
            const auto sx = int16_t(int32_t(x) * (s.width - 2) / range + 1);
            // With range 2048 and 480 rows, y 0 gives 478 and y 2047 gives 478 - 477 = 1. With 640
            // columns, x runs from 1 to 638 in the same way, so strokes stay inside the border
            // lines.
            const auto sy = int16_t((s.height - 2) - int32_t(y) * (s.height - 2) / range);
            // A new stroke moves to the point without joining it to the last one. Dots mode moves
            // for every point, so the line_to below has no length and marks a single pixel.
            if (s.pen_up) {
                gfx::move_to(sx, sy);
                s.pen_up = 0;
            } else if (s.dots) {
                gfx::move_to(sx, sy);
            }
            gfx::line_to(sx, sy);
            // The report of the release is still drawn; only the one after it starts a new stroke.
            if (!touching) s.pen_up = 1;
            if (s.show_xy && font_loaded && (x != s.last_x || y != s.last_y)) {
                std::snprintf(s.text, sizeof s.text, "%04d, %04d", int(x), int(y));
                s.xy_width = gfx::gtext_width(s.text);
                const int16_t colour = gfx::get_colour();
                gfx::set_colour(colour_cyan);
                gfx::rectangle(gfx::draw_filled, s.xy_x, int16_t(s.xy_y + font.pixheight),
                               int16_t(s.xy_x + s.xy_width), s.xy_y);
                gfx::set_colour(colour_white);
                gfx::move_to(s.xy_x, s.xy_y);
                gfx::out_gtext(s.text);
                gfx::set_colour(colour);
                // Writing the text moved the graphics position. Without this step the next line
                // would start at the coordinates instead of at the last point.
                gfx::move_to(sx, sy);
                s.last_x = x;
                s.last_y = y;
            }
        } else if (key_available()) {
            draw_key_handler();
            // The handler may have redrawn the screen or moved the position, so the next report
            // must not be joined to the old stroke.
            s.pen_up = 1;
        }
    }
    // Frees the strip if it is still held; after ESC or Q the handler has already done so and this
    // does nothing.
    hide_panel();
    draw_font = nullptr;
    return 0;
}

void draw_action() {
    if (!require_controller()) return;
    // draw_test switches the output format, so the settings are saved first and restored once the
    // screen is back in text mode.
    save_settings_for_test();
    run_graphics_screen(graphics_kind_draw);
    restore_settings_after_test();
}
