// The terminal renderer, judged by what a terminal shows: its bytes are
// applied to a model terminal, and every cell must then show the screen's
// glyph in the screen's colours, with the cursor where the screen has it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>

#include "host/cp437.h"
#include "host/terminal.h"
#include "tests/support/vt_model.h"

namespace {

using host::TerminalRenderer;
using test::VtModel;

// `view` points into this object's own `cells`, so the view of a copy would still show the first
// object's cells. That is why screens are passed by reference throughout.
struct Screen {
    std::array<uint8_t, 4000> cells{};
    host::TextScreen view{};

    // Each cell is a character byte followed by its attribute byte, 80 * 25 * 2 = 4000 bytes in
    // all. The default is a blank in light grey on black.
    explicit Screen(uint8_t ch = ' ', uint8_t attr = 0x07) {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ch;
            cells[i + 1] = attr;
        }
        view.cells = cells.data();
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        // Row 3, column 5 is at (3 * 80 + 5) * 2 = 490. Nothing is range-checked, so callers keep
        // to rows 0-24 and columns 0-79; column 80 would land in the next row.
        cells[(row * 80 + col) * 2] = ch;
        cells[(row * 80 + col) * 2 + 1] = attr;
    }
    uint8_t ch(int row, int col) const { return cells[(row * 80 + col) * 2]; }
    uint8_t attr(int row, int col) const { return cells[(row * 80 + col) * 2 + 1]; }
};

// Where the model terminal does not show `s`; empty when it does.
std::string difference(const VtModel& term, const Screen& s) {
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const VtModel::Cell& c = term.cell(row, col);
            // The model reports a default colour as -1, which equals no RGB value. A cell
            // therefore matches only once its colours have been set explicitly, even where the
            // default would look the same.
            int32_t fg = static_cast<int32_t>(TerminalRenderer::vga_rgb(s.attr(row, col) & 0x0F));
            // Only bits 4-6 make the background. Bit 7, blink, is left out of the comparison, so
            // 0x9F has to look just like 0x1F.
            int32_t bg =
                static_cast<int32_t>(TerminalRenderer::vga_rgb((s.attr(row, col) >> 4) & 0x07));
            if (c.glyph != host::cp437_glyph_utf8(s.ch(row, col)) || c.fg != fg || c.bg != bg) {
                char buf[160];
                snprintf(
                    buf, sizeof buf,
                    "row %d col %d: shows '%s' %06X on %06X, the screen has 0x%02X attr 0x%02X",
                    row, col, c.glyph.c_str(), unsigned(c.fg), unsigned(c.bg), s.ch(row, col),
                    s.attr(row, col));
                return buf;
            }
        }
    }
    const host::TextScreen& v = s.view;
    // A cursor outside the 80 x 25 cells counts as hidden, whatever its visible flag says.
    bool shown = v.cursor_visible && v.cursor_row >= 0 && v.cursor_row < 25 && v.cursor_col >= 0 &&
                 v.cursor_col < 80;
    if (term.cursor_visible() != shown) return shown ? "cursor hidden" : "cursor shown";
    // The position matters only while the cursor is shown; a hidden one may stay wherever drawing
    // left it.
    if (shown && (term.cursor_row() != v.cursor_row || term.cursor_col() != v.cursor_col))
        return "cursor at " + std::to_string(term.cursor_row()) + "," +
               std::to_string(term.cursor_col());
    return "";
}

// The model terminal itself, for the moves and colours it takes beyond CUP
// and SGR colours: where the cursor ends, what a cell shows, what it refuses.
TEST(ModelTerminal, MovesReverseVideoAndWhatWouldScroll) {
    struct Case {
        const char* name;
        // The address in the escape sequence counts from 1, while `row`, `col` and the model count
        // from 0.
        const char* bytes; // after ESC [?7l ESC [5;11H (row 4, col 10)
        int row, col;      // the cursor after them
        const char* error; // part of the model's error; nullptr: none
    };
    // ESC and D are separate literals because D is a hex digit and would be read as part of \x1b.
    const Case cases[] = {
        {"backspace", "\b\b", 4, 8, nullptr},
        {"backspace stops in the first column", "\r\b", 4, 0, nullptr},
        {"index",
         "\x1b"
         "D",
         5, 10, nullptr},
        {"reverse index", "\x1bM", 3, 10, nullptr},
        {"index on the last row scrolls",
         "\x1b[25;1H\x1b"
         "D",
         24, 0, "index on the last row"},
        {"reverse index on the first row scrolls", "\x1b[1;1H\x1bM", 0, 0, "reverse index"},
        {"empty row parameter is row 1", "\x1b[;7H", 0, 6, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VtModel term;
        term.feed("\x1b[?7l\x1b[5;11H");
        term.feed(c.bytes);
        EXPECT_EQ(term.cursor_row(), c.row);
        EXPECT_EQ(term.cursor_col(), c.col);
        // Only a part of the error text is looked for, so its wording can change around that part.
        if (c.error == nullptr)
            EXPECT_EQ(term.error(), "");
        else
            EXPECT_NE(term.error().find(c.error), std::string::npos) << term.error();
    }

    // Reverse video swaps the colours a character takes, until 27 or 0.
    VtModel term;
    // While reverse video is on, 38 still sets the foreground, but that colour is displayed as the
    // background: C shows 040506 on 070809. Code 27 undoes only the swap, so D keeps the new
    // foreground, now on the 040506 background. Code 0 also drops both colours, which leaves F
    // with the defaults, -1.
    term.feed("\x1b[38;2;1;2;3;48;2;4;5;6mA\x1b[7mB\x1b[38;2;7;8;9mC\x1b[27mD\x1b[7mE\x1b[0mF");
    EXPECT_EQ(term.error(), "");
    const int32_t want[][2] = {{0x010203, 0x040506}, {0x040506, 0x010203}, {0x040506, 0x070809},
                               {0x070809, 0x040506}, {0x040506, 0x070809}, {-1, -1}};
    for (int col = 0; col < 6; ++col) {
        SCOPED_TRACE(col);
        EXPECT_EQ(term.cell(0, col).fg, want[col][0]);
        EXPECT_EQ(term.cell(0, col).bg, want[col][1]);
    }
}

// A renderer drawing on a model terminal set up as the display sets it up:
// no auto-wrap, default colours, cleared.
class Render : public ::testing::Test {
  protected:
    void SetUp() override { term.feed("\x1b[?7l\x1b[0m\x1b[2J\x1b[H"); }
    // Renders `s` onto the model; returns the bytes sent.
    std::string show(const Screen& s) {
        // The renderer sends differences from what it sent before, so its output has to reach the
        // model every time, or the two part ways. Checking the model's error here fails a frame
        // that sends something the model refuses, even if the picture comes out right.
        std::string out = r.render(s.view);
        term.feed(out);
        EXPECT_EQ(term.error(), "");
        return out;
    }

    // Lives as long as `term` within a test, because it remembers what the terminal already shows.
    TerminalRenderer r;
    VtModel term;
};

// Ways a program changes its screen, applied round after round with a fixed
// seed: every frame must leave the terminal showing the screen.
struct ChangeCase {
    const char* name;
    // Alters the screen it is given and advances the shared generator, so what a case does depends
    // on all the rounds before it.
    std::function<void(Screen&, std::mt19937&)> change;
};

// Both ends are included, and `low` must not exceed `high`. The standard fixes the numbers of
// mt19937 but not how the distribution maps them, so another standard library may draw other
// screens from the same seed.
int pick(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

const ChangeCase change_cases[] = {
    {"single cells anywhere, any glyph and attribute",
     [](Screen& s, std::mt19937& rng) {
         for (int n = pick(rng, 1, 12); n > 0; --n)
             s.put(pick(rng, 0, 24), pick(rng, 0, 79), uint8_t(pick(rng, 0, 255)),
                   uint8_t(pick(rng, 0, 255)));
     }},
    {"changes of one attribute with short unchanged runs between",
     [](Screen& s, std::mt19937& rng) {
         int row = pick(rng, 0, 24);
         uint8_t attr = uint8_t(pick(rng, 0, 255));
         // Steps of 1 to 7 leave gaps of up to six unchanged cells, short enough that writing over
         // them competes with moving the cursor.
         for (int col = pick(rng, 0, 5); col < 80; col += pick(rng, 1, 7))
             s.put(row, col, uint8_t(pick(rng, 0x20, 0x7E)), attr);
     }},
    {"colours only: foreground, background or blink alone",
     [](Screen& s, std::mt19937& rng) {
         for (int n = pick(rng, 1, 20); n > 0; --n) {
             int row = pick(rng, 0, 24), col = pick(rng, 0, 79);
             uint8_t a = s.attr(row, col);
             int which = pick(rng, 0, 2);
             // Only one part changes at a time. From 0x1F, a background of 2 gives (0x1F & 0x8F) |
             // 0x20 = 0x2F, and toggling blink gives 0x9F, which must look the same as before.
             uint8_t changed = which == 0   ? uint8_t((a & 0xF0) | pick(rng, 0, 15))
                               : which == 1 ? uint8_t((a & 0x8F) | pick(rng, 0, 7) << 4)
                                            : uint8_t(a ^ 0x80);
             s.put(row, col, s.ch(row, col), changed);
         }
     }},
    {"glyphs only, colours kept",
     [](Screen& s, std::mt19937& rng) {
         for (int n = pick(rng, 1, 30); n > 0; --n) {
             int row = pick(rng, 0, 24), col = pick(rng, 0, 79);
             s.put(row, col, uint8_t(pick(rng, 0, 255)), s.attr(row, col));
         }
     }},
    {"a box with a shadow, as a pull-down or dialogue draws it",
     [](Screen& s, std::mt19937& rng) {
         int top = pick(rng, 0, 18), left = pick(rng, 0, 60);
         // The limits keep the box and its shadow on the screen: the bottom row is at most 23, and
         // the shadow's column, left + width, at most 79.
         int height = pick(rng, 3, 24 - top), width = pick(rng, 3, 79 - left);
         uint8_t frame = uint8_t(pick(rng, 0, 127)), text = uint8_t(pick(rng, 0, 127));
         for (int row = top; row < top + height; ++row) {
             for (int col = left; col < left + width; ++col) {
                 bool edge = row == top || row == top + height - 1 || col == left ||
                             col == left + width - 1;
                 s.put(row, col, edge ? 0xC4 : uint8_t(pick(rng, 0x20, 0x7E)), edge ? frame : text);
             }
             // The shadow keeps the characters beneath it and only recolours them, to dark grey on
             // black.
             if (left + width < 80) s.put(row, left + width, s.ch(row, left + width), 0x08);
         }
     }},
    {"the last column and the last row",
     [](Screen& s, std::mt19937& rng) {
         // Without auto-wrap, a character written in column 79 leaves the cursor in that column,
         // so a renderer that counted on column 80 would put the next cell in the wrong place.
         for (int n = pick(rng, 1, 6); n > 0; --n) {
             s.put(pick(rng, 0, 24), 79, uint8_t(pick(rng, 0, 255)), uint8_t(pick(rng, 0, 255)));
             s.put(24, pick(rng, 0, 79), uint8_t(pick(rng, 0, 255)), uint8_t(pick(rng, 0, 255)));
         }
     }},
    {"a pull-down: frame, hot keys, a highlight bar in swapped colours, a shadow",
     [](Screen& s, std::mt19937& rng) {
         int top = pick(rng, 0, 17), left = pick(rng, 0, 60);
         // The frame ends by row 23 and column 77, which leaves room for the shadow column on the
         // right and the shadow row below.
         int height = pick(rng, 4, 24 - top), width = pick(rng, 6, 78 - left);
         uint8_t menu = uint8_t(pick(rng, 0, 127)), hot = uint8_t(pick(rng, 0, 127));
         // For a menu of 0x1F this gives 0x71. The swap drops the intensity bit, because the
         // background has only three bits.
         uint8_t bar = uint8_t((menu & 0x07) << 4 | (menu >> 4 & 0x07)); // swapped
         // Stays strictly between the top and bottom edges, which a height of at least 4 makes
         // possible.
         int bar_row = pick(rng, top + 1, top + height - 2);
         for (int row = top; row < top + height; ++row) {
             for (int col = left; col < left + width; ++col) {
                 bool edge = row == top || row == top + height - 1 || col == left ||
                             col == left + width - 1;
                 uint8_t attr = edge ? menu : row == bar_row ? bar : menu;
                 uint8_t ch = edge ? 0xB3 : uint8_t(pick(rng, 0x20, 0x7E));
                 // Applied last, so the hot key keeps its own colour on the highlighted row too
                 // and interrupts the bar there.
                 if (!edge && col == left + 2) attr = hot;
                 s.put(row, col, ch, attr);
             }
             s.put(row, left + width, ' ', 0x07);
         }
         // The shadow row starts one column to the right of the frame, as a shadow falling down
         // and to the right does.
         for (int col = left + 1; col <= left + width; ++col)
             if (top + height < 25) s.put(top + height, col, ' ', 0x07);
     }},
    {"the whole screen new",
     [](Screen& s, std::mt19937& rng) {
         for (int row = 0; row < 25; ++row)
             for (int col = 0; col < 80; ++col)
                 s.put(row, col, uint8_t(pick(rng, 0, 255)), uint8_t(pick(rng, 0, 255)));
     }},
};

TEST_F(Render, EveryFrameLeavesTheTerminalShowingTheScreen) {
    std::mt19937 rng(20260);
    Screen s(' ', 0x1F);
    // Shows that the comparison can fail at all: the cleared cells still have default colours,
    // which don't match white on blue.
    ASSERT_EQ(difference(term, s).empty(), false); // the cleared model shows nothing yet
    show(s);
    ASSERT_EQ(difference(term, s), "");
    // The screen, renderer and terminal carry over from round to round and from case to case. A
    // failing round can therefore be reproduced only by running all those before it.
    for (const ChangeCase& c : change_cases) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            c.change(s, rng);
            show(s);
            // Stops at the first bad frame, since every later one builds on it.
            ASSERT_EQ(difference(term, s), "");
            // This output isn't fed to the model, which is harmless only as long as it is empty.
            EXPECT_EQ(r.render(s.view), ""); // nothing changed since
        }
    }
}

// After a frame of white on blue with the cursor in the middle, a change
// sends the colour that differs from what the terminal has set, and takes
// the shortest way to the cells.
TEST(RenderBytes, SendOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> change;
        const char* present; // in the bytes sent; nullptr: nothing is sent
        const char* absent;  // never in the bytes sent
    };
    // In the reverse video case the terminal has white on blue and the cell wants blue on light
    // grey, 0x71. Setting the foreground to grey (170) and reversing shows the grey behind the
    // blue that is already set, so no background colour needs sending.
    const Case cases[] = {
        {"foreground alone", [](Screen& t) { t.put(3, 5, 'x', 0x1E); }, "38;2;", "48;2;"},
        {"background alone", [](Screen& t) { t.put(3, 5, 'x', 0x2F); }, "48;2;", "38;2;"},
        {"two cells a row apart: the run between is moved over",
         [](Screen& t) {
             // The 67 cells between the two are all x, so an x in the output would mean that they
             // had been written again.
             t.put(7, 2, 'y', 0x1F);
             t.put(7, 70, 'y', 0x1F);
         },
         "y", "x"},
        {"blink alone is not shown: nothing to send", [](Screen& t) { t.put(9, 9, 'x', 0x9F); },
         nullptr, nullptr},
        {"the background takes the old one as foreground: reverse video, one colour sent",
         [](Screen& t) { t.put(3, 5, 'x', 0x71); }, "\x1b[7;38;2;170;170;170m", "48;2;"},
        {"the cell below: index and backspace",
         [](Screen& t) {
             // Writing the first y leaves the cursor in column 6. Index moves it down and
             // backspace brings it to column 5: three bytes, where the address ESC [5;6H takes
             // six.
             t.put(3, 5, 'y', 0x1F);
             t.put(4, 5, 'y', 0x1F);
         },
         "y\x1b"
         "D\by",
         "\x1b[5;6H"},
        {"the cells above the cursor: reverse index",
         [](Screen& t) {
             // The cursor rests at row 12, column 40. Reverse index reaches row 11, writing y
             // moves on to column 41, and a second reverse index stands right on the next cell,
             // 10,41.
             t.put(11, 40, 'y', 0x1F);
             t.put(10, 41, 'y', 0x1F);
         },
         "\x1bMy\x1bMy", "\x1b[11;41H"},
        {"a hot key between two cells of a bar is written over and drawn after",
         [](Screen& t) {
             // The b is first written in the bar's white along with its neighbours and then drawn
             // again in its own colour. That needs one colour change, where going strictly left to
             // right would need a second to return to white for the c.
             t.put(6, 10, 'a', 0x1F);
             t.put(6, 11, 'b', 0x1C);
             t.put(6, 12, 'c', 0x1F);
         },
         "abc", "\x1b[C"},
        {"back to the first column: carriage return",
         [](Screen& t) {
             // After the y the cursor is in column 3; index and carriage return reach row 9,
             // column 0 in three bytes, against five for ESC [10H.
             t.put(8, 2, 'y', 0x1F);
             t.put(9, 0, 'y', 0x1F);
         },
         "y\x1b"
         "D\ry",
         "\x1b[10H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRenderer r;
        VtModel term;
        term.feed("\x1b[?7l\x1b[0m\x1b[2J");
        // Filled with x, a letter none of the moves contain, so that rewritten cells can be told
        // apart in the bytes.
        Screen s('x', 0x1F);
        s.view.cursor_visible = true;
        s.view.cursor_row = 12;
        s.view.cursor_col = 40;
        // The first frame sets the colours and parks the cursor at 12,40; the second is then
        // judged against that known state.
        term.feed(r.render(s.view));
        c.change(s);
        std::string out = r.render(s.view);
        term.feed(out);
        EXPECT_EQ(term.error(), "");
        EXPECT_EQ(difference(term, s), "");
        // Without `present` the whole output must be empty, blink-only changes being the example,
        // and `absent` isn't looked at.
        if (c.present == nullptr) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_NE(out.find(c.present), std::string::npos) << out;
            EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
        }
    }
}

// After the terminal was cleared and its colours reset (resize, resume), an
// invalidated renderer draws every cell and sets every colour again.
TEST_F(Render, AfterInvalidateEverythingIsSentAgain) {
    std::mt19937 rng(7);
    Screen s;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            s.put(row, col, uint8_t(pick(rng, 0, 255)), uint8_t(pick(rng, 0, 127)));
    s.view.cursor_visible = true;
    s.view.cursor_row = 12;
    s.view.cursor_col = 40;
    show(s);
    ASSERT_EQ(difference(term, s), "");

    // Wipes the model behind the renderer's back and hides the cursor. The screen itself hasn't
    // changed, so without the invalidate below the renderer would find nothing to send; with it,
    // the cursor has to be shown again as well.
    term.feed("\x1b[0m\x1b[2J\x1b[?25l");
    r.invalidate();
    show(s);
    EXPECT_EQ(difference(term, s), "");
}

TEST_F(Render, CursorFollowsTheScreen) {
    Screen s;
    show(s);
    EXPECT_FALSE(term.cursor_visible());
    struct Step {
        const char* name;
        bool visible;
        int row, col;
        bool draw; // a cell changes too
    };
    // The order matters, since each step starts from the cursor and cells the last one left: the
    // fourth keeps the cursor at 0,40, where the third put it. Row 25 in the last step is one past
    // the bottom row.
    const Step steps[] = {
        {"shown in the last cell", true, 24, 79, false},
        {"moved home", true, 0, 0, false},
        {"moved along its row", true, 0, 40, false},
        {"stays while a cell is drawn elsewhere", true, 0, 40, true},
        {"on the row of the cell drawn", true, 5, 30, true},
        {"moved next to the cell drawn", true, 5, 11, true},
        {"hidden", false, 5, 11, false},
        {"off the screen is not shown", true, 25, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        s.view.cursor_visible = step.visible;
        s.view.cursor_row = step.row;
        s.view.cursor_col = step.col;
        // Alternating A and B makes sure that the cell really differs from the previous frame;
        // writing the same letter again would leave nothing to draw.
        if (step.draw) s.put(5, 10, s.ch(5, 10) == 'A' ? 'B' : 'A', 0x07);
        std::string out = show(s);
        EXPECT_EQ(difference(term, s), "");
        // The cursor is hidden while cells are drawn, so that it does not
        // fly over them, and shown again after.
        if (step.draw && step.visible) {
            // rfind with position 0 matches only at the very start, so hiding has to come before
            // anything else. The last six characters must be the show sequence, which means the
            // cursor is already in its final place when it reappears.
            EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << out;
            EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h") << out;
        }
        EXPECT_EQ(r.render(s.view), "");
    }
}

} // namespace
