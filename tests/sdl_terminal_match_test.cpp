// The main screen drawn by the SDL display and by the terminal display from
// the same video memory: every cell of the window shows the glyph of the
// character the terminal shows there, in the terminal's colours.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "host/cp437.h"
#include "host/sdl_display.h"
#include "host/terminal.h"
#include "tests/support/picture_cells.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"
#include "tests/support/vt_model.h"

namespace {

char32_t code_point(const std::string& utf8) {
    char32_t cp = 0;
    for (unsigned char c : utf8)
        cp = (c & 0xC0) == 0x80 ? cp << 6 | (c & 0x3F)
             : c >= 0xF0        ? c & 0x07
             : c >= 0xE0        ? c & 0x0F
             : c >= 0xC0        ? c & 0x1F
                                : c;
    return cp;
}

TEST(SameScreen, MainScreenInTheWindowMatchesTheTerminalCellForCell) {
    test::fresh_program_state();
    // The main screen once the controller has been found.
    test::ProgramRun run("wait \"found on COM1\" 60000\nkey Esc\n");
    run.attach_sim("model=QS3,port=COM1");
    test::ScreenWatch menu(run.machine(), test::ScreenWatch::row_shows(25, "found on COM1"));
    ASSERT_EQ(run.run({"/C1"}), 0);
    ASSERT_TRUE(menu.seen());
    std::array<uint8_t, 4000> cells{};
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            cells[size_t(row * 80 + col) * 2] = menu.ch(row + 1, col + 1);
            cells[size_t(row * 80 + col) * 2 + 1] = menu.attr(row + 1, col + 1);
        }
    host::TextScreen screen;
    screen.cells = cells.data();
    ASSERT_NE(menu.dump().find("QS3"), std::string::npos) << menu.dump();

    test::VtModel terminal;
    terminal.feed(host::TerminalRenderer().render(screen));
    ASSERT_EQ(terminal.error(), "");

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    // All in software: no GL library loaded (and leaking) behind the window.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    host::SdlDisplay::Options options;
    options.sound = false;
    host::SdlDisplay window(options);
    std::string error;
    ASSERT_TRUE(window.open(error)) << error;
    window.refresh(screen);
    test::Picture picture;
    ASSERT_TRUE(window.window().read_back(picture.argb, picture.width, picture.height));

    int compared = 0;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const test::VtModel::Cell& c = terminal.cell(row, col);
            int code = host::unicode_to_cp437(code_point(c.glyph));
            ASSERT_GE(code, 0) << "row " << row << " col " << col << ": '" << c.glyph << "'";
            EXPECT_EQ(test::cell_difference(picture, window.font(), row, col, uint8_t(code),
                                            uint32_t(c.fg), uint32_t(c.bg)),
                      "");
            ++compared;
        }
    EXPECT_EQ(compared, 2000);
}

} // namespace
