// The program's graphics screens on the headless display with the virtual
// clock: entering graphics with the screen font, colour bars, colour purity,
// the calibration target and the video mode picker, checked on the pixels.
#include <gtest/gtest.h>

#include <string>

#include "common/state.h"
#include "graphics/colour_tests.h"
#include "graphics/screen_runner.h"
#include "graphics/video.h"
#include "host/png_image.h"
#include "pc/graphics.h"
#include "tests/support/graphics_rig.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_watch.h"
#include "ui/screen.h"

namespace {

namespace gfx = pc::graphics;
using test::GraphicsRig;
using test::Picture;
using test::PictureWatch;

// The defaults suit most tests: no particular mode requested, which gives a 640 x 480 screen, the
// font file present, and the adapter that offers every mode. The script holds one command to a
// line, such as key or shot, which the headless display plays while the program runs.
GraphicsRig::Options options(const std::string& script, uint16_t requested = 0, bool fonts = true,
                             int adapter = -1) {
    GraphicsRig::Options o;
    o.script = script;
    o.requested = requested;
    o.fonts = fonts;
    o.adapter = adapter;
    return o;
}

// font_height is the height in pixels that graphics_enter must choose for this screen; the target
// test uses only the mode and the size.
struct Resolution {
    uint16_t mode;
    int width, height;
    int font_height;
};
// The font grows with the screen but not in proportion: 15 of 480 rows is a thirty-second, while
// 28 of 1024 is less than a thirty-sixth.
constexpr Resolution resolutions[] = {
    {0x12, 640, 480, 15},
    {0x103, 800, 600, 18},
    {0x105, 1024, 768, 22},
    {0x107, 1280, 1024, 28},
};

TEST(GraphicsEnter, ScreenFontHeightByResolution) {
    for (const Resolution& r : resolutions) {
        SCOPED_TRACE(r.mode);
        GraphicsRig rig(options("", 0));
        // Chooses the mode beforehand; graphics_enter then switches to it, which the height read
        // back below confirms.
        set_graphics_mode(r.mode);
        // An ASSERT returns only from the lambda it stands in, so the checks after run are still
        // made when this one fails.
        rig.run([] { ASSERT_EQ(graphics_enter(), 1); });
        // font_loaded and font_info are globals of the program, filled in by graphics_enter. They
        // are read here after run has returned, while the screen is still in graphics.
        EXPECT_EQ(font_loaded, 1);
        EXPECT_EQ(font_info.pixheight, r.font_height);
        EXPECT_STREQ(font_info.facename, "Liberation Sans");
        gfx::VideoConfig c;
        gfx::get_video_config(c);
        EXPECT_EQ(c.y_pixels, r.height);
        rig.run([] { EXPECT_EQ(graphics_leave(), 1); });
        // Leaving must undo both sides: the program's own flag, and the selection inside the
        // graphics library.
        EXPECT_EQ(font_loaded, 0);
        gfx::FontInfo info;
        EXPECT_EQ(gfx::get_font_info(info), -1) << "the font is let go";
        EXPECT_FALSE(rig.machine().video_adapter().in_graphics());
    }
}

TEST(GraphicsEnter, WithoutTheFontFileTheScreenStillOpens) {
    GraphicsRig rig(options("", 0, false));
    rig.run([] { ASSERT_EQ(graphics_enter(), 1); });
    EXPECT_EQ(font_loaded, 0);
    // A missing font does not make entering fail. It shows only in the flag and in a height of 0.
    EXPECT_EQ(font_info.pixheight, 0);
    EXPECT_TRUE(rig.machine().video_adapter().in_graphics());
}

TEST(GraphicsEnter, NoGraphicsAdapterGetsTheSorryBoxAndStaysInText) {
    // The display cannot show graphics: no adapter, no graphics mode.
    GraphicsRig rig(options("key Enter\n", 0, true, gfx::adapter_none));
    EXPECT_EQ(graphics_mode, 0);
    EXPECT_STREQ(adapter_name(), "UNKNOWN");
    EXPECT_STREQ(mode_resolution_name(), "UNKNOWN");
    // Set up before the run, because the box has been taken away again by the time run returns.
    test::ScreenWatch sorry(rig.machine(), test::ScreenWatch::waiting_for("SORRY!"));
    // The whole text screen: 80 x 25 cells of two bytes each, the character and its attribute.
    const std::string before(reinterpret_cast<const char*>(rig.machine().text_screen().cells),
                             4000);
    rig.run([] { colour_bars_action(); });
    ASSERT_TRUE(sorry.seen());
    EXPECT_NE(sorry.dump().find("The selected video graphics mode"), std::string::npos);
    EXPECT_NE(sorry.dump().find("is not supported by your video adapter."), std::string::npos);
    // The mode is refused before the display is ever switched to graphics.
    EXPECT_EQ(rig.display().graphics_entries(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.machine().text_screen().cells), 4000),
              before)
        << "the text screen is put back";
}

// --- colour bars -------------------------------------------------------------------

TEST(ColourBars, FifteenBarsWithNamesAndTheModeLineAtEachResolution) {
    struct Case {
        uint16_t mode;
        int width, height, bar;
    };
    // A bar is height / 15 rows with the remainder dropped: 480 gives 32, 600 gives 40, and 768
    // gives 51 with 3 rows left over.
    const Case cases[] = {{0x12, 640, 480, 32}, {0x102, 800, 600, 40}, {0x104, 1024, 768, 51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GraphicsRig rig(options("key Esc\n", c.mode));
        // Must be attached before the run, since the bars are gone and the text screen is back
        // when run returns.
        PictureWatch bars(rig.machine(), "Color Bars");
        rig.run([] { colour_bars_action(); });
        ASSERT_TRUE(bars.seen());
        const Picture& p = bars.first();
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        for (int i = 0; i < 15; ++i) {
            SCOPED_TRACE(colour_bar_table[i].name);
            const int top = i * c.bar, bottom = top + c.bar - 1;
            // Bar i has colour i + 1, so the fifteen bars use the indexes 1 to 15 and index 0 is
            // left for the background.
            const uint8_t index = uint8_t(i + 1), text = uint8_t(colour_bar_table[i].text_colour);
            // The right quarter of a bar holds nothing but its colour.
            EXPECT_EQ(p.count_other(c.width * 3 / 4, top, c.width - 1, bottom, index), 0);
            // Its name at x = 10 in the text colour, within the bar.
            const int name_ink = p.count(10, top, c.width / 4 - 1, bottom, text);
            EXPECT_GT(name_ink, 20);
            // Everything in the bar that is not its own colour must be text colour: equal counts
            // mean that no third colour is present.
            EXPECT_EQ(p.count_other(0, top, c.width - 1, bottom, index),
                      p.count(0, top, c.width - 1, bottom, text));
            EXPECT_EQ(p.count_other(0, top, 9, bottom, index), 0) << "the name starts at 10";
            // The mode line on the first bar only, from a quarter across.
            const int mode_ink = p.count(c.width / 4, top, c.width * 3 / 4 - 1, bottom, text);
            // The text in the middle half of the screen is the mode line, so any ink there in a
            // later bar would mean it was drawn more than once or that a name ran too far.
            if (i == 0)
                EXPECT_GT(mode_ink, 100);
            else
                EXPECT_EQ(mode_ink, 0);
        }
        // Below the last bar: the cleared background.
        EXPECT_EQ(p.count_other(0, 15 * c.bar, c.width - 1, c.height - 1, 0), 0);
        // With 768 rows the bars end at row 764, and the 3 rows below hold 3 * 1024 background
        // pixels. For 480 and 600 rows nothing is left over, the area is empty and both counts are
        // 0.
        EXPECT_EQ(p.count(0, 15 * c.bar, c.width - 1, c.height - 1, 0),
                  (c.height - 15 * c.bar) * c.width);
        EXPECT_FALSE(rig.machine().video_adapter().in_graphics());
    }
}

TEST(ColourBars, WithoutTheFontTheBarsHaveNoNames) {
    GraphicsRig rig(options("key Esc\n", 0, false));
    PictureWatch bars(rig.machine(), "Color Bars");
    rig.run([] { colour_bars_action(); });
    ASSERT_TRUE(bars.seen());
    const Picture& p = bars.first();
    // The mode is 640 x 480 here, so each bar is 32 rows high and must be one plain colour over
    // its full width.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(p.count_other(0, i * 32, 639, i * 32 + 31, uint8_t(i + 1)), 0) << i;
}

TEST(ColourBars, OnlyEscapeReturns) {
    // The shot needs the graphics screen still up after Q and Enter.
    test::TempDir dir;
    // Q and Enter come before the shot and must be ignored. The first Esc ends the screen; the
    // second is there only to be left unread, which is checked further down.
    GraphicsRig rig(
        options("key Q\nkey Enter\nshot " + dir.file("bars.png") + "\nkey Esc\nkey Esc\n"));
    test::ScreenWatch screen(rig.machine(), test::ScreenWatch::waiting_for("Color Bars"));
    const std::string before(reinterpret_cast<const char*>(rig.machine().text_screen().cells),
                             4000);
    rig.run([] { colour_bars_action(); });
    host::PngImage image;
    std::string error;
    ASSERT_TRUE(host::read_png(dir.file("bars.png"), image, error)) << error;
    // Index 639 is the last pixel of the top row, at the right end of the first bar, where no text
    // reaches.
    EXPECT_EQ(image.indices[size_t(639)], 1) << "the blue bar";
    EXPECT_EQ(rig.machine().keys_buffered(), 0u);
    // The second Esc must still be waiting in the script. If it had been taken as well, the caller
    // would lose a key meant for it.
    EXPECT_FALSE(rig.display().input_exhausted()) << "the runner read past its Escape";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.machine().text_screen().cells), 4000),
              before);
}

// --- colour purity -------------------------------------------------------------------

TEST(ColourPurity, KeysToggleTheColourBitsAndSpaceTheTexts) {
    // Eight keys, but the last one, Q, ends the screen. The pictures are therefore the one at the
    // start and one after each of the first seven keys. X has no meaning of its own and brings
    // back the texts that Space has hidden.
    GraphicsRig rig(options("key R\nkey G\nkey I\nkey R\nkey G\nkey Space\nkey X\nkey Q\n"));
    PictureWatch purity(rig.machine(), "Color Purity");
    rig.run([] { colour_purity_action(); });
    struct Step {
        const char* after;
        std::array<int, 3> colour;
        int text_colour; // -1: no texts
    };
    // Each row builds on the ones before, as the keys toggle bits. A colour bit adds 42 to its
    // component and intensity adds 21 to all three. Red with green is the exception without
    // intensity, (42, 21, 0) or brown; with it the colour is (63, 63, 21). The texts are in colour
    // 8 in the bright rows with green, and stay in 15 where intensity is on alone.
    const Step steps[] = {
        {"start", {0, 0, 0}, 15},    {"R", {42, 0, 0}, 15},    {"R G", {42, 21, 0}, 15},
        {"R G I", {63, 63, 21}, 8},  {"G I", {21, 63, 21}, 8}, {"I", {21, 21, 21}, 15},
        {"Space", {21, 21, 21}, -1}, {"X", {21, 21, 21}, 15},
    };
    // Checked first, because the loop takes picture i to belong to step i.
    ASSERT_EQ(purity.count(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].after);
        const Picture& p = purity.at(i);
        // The screen's colour is entry 0 of the colour table, so the background pixels remain
        // index 0 in every step while the colour changes.
        EXPECT_EQ(p.colour(0), steps[i].colour);
        const int texts = p.count_other(0, 0, p.width - 1, p.height - 1, 0);
        if (steps[i].text_colour < 0) {
            EXPECT_EQ(texts, 0);
            continue;
        }
        EXPECT_GT(texts, 400);
        // All the ink has the one expected colour, so none of an earlier text is left over in
        // another.
        EXPECT_EQ(p.count(0, 0, p.width - 1, p.height - 1, uint8_t(steps[i].text_colour)), texts);
        // Four lines centred about the middle: as much ink left as right of
        // it, give or take, and nothing near the edges.
        const int left = p.count_other(0, 0, 319, 479, 0);
        // The middle of the 640 columns lies between x = 319 and 320. For 1000 pixels of ink the
        // left half may have from 300 to 700.
        EXPECT_NEAR(left, texts / 2, texts / 5);
        // Together with the next check this confines the texts to the rows from 151 to 329.
        EXPECT_EQ(p.count_other(0, 0, 639, 150, 0), 0);
        EXPECT_EQ(p.count_other(0, 330, 639, 479, 0), 0);
    }
    EXPECT_FALSE(rig.machine().video_adapter().in_graphics());
}

TEST(ColourPurity, AKeyWithoutACharacterIsTwoCharacters) {
    // Such a key arrives as 0 (unlisted: texts shown) and then its scan
    // code, read as a character of its own: Alt+D's is 20h, a space, which
    // hides the texts again; Ins's is 52h, an R.
    GraphicsRig rig(options("key Space\nkey Alt+D\nkey Ins\nkey Esc\n"));
    PictureWatch purity(rig.machine(), "Color Purity");
    rig.run([] { colour_purity_action(); });
    // The start and one picture for each of Space, Alt+D and Ins, while Esc ends the screen. The
    // state between the two characters of one key is not a picture of its own.
    ASSERT_EQ(purity.count(), 4u);
    EXPECT_EQ(purity.at(1).count_other(0, 0, 639, 479, 0), 0) << "Space";
    EXPECT_EQ(purity.at(2).count_other(0, 0, 639, 479, 0), 0) << "Alt+D";
    // The 0 of Ins shows the texts and the 52h then switches red on, so this picture must have
    // both the red background and the ink.
    EXPECT_EQ(purity.at(3).colour(0), (std::array<int, 3>{42, 0, 0})) << "Ins";
    EXPECT_GT(purity.at(3).count(0, 0, 639, 479, 15), 400);
}

TEST(ColourPurity, WithoutTheFontOnlyTheColourIsSeen) {
    GraphicsRig rig(options("key R\nkey Esc\n", 0, false));
    PictureWatch purity(rig.machine(), "Color Purity");
    rig.run([] { colour_purity_action(); });
    ASSERT_EQ(purity.count(), 2u);
    EXPECT_EQ(purity.last().colour(0), (std::array<int, 3>{42, 0, 0}));
    // The texts are not drawn without a font, so every pixel is background and only its colour
    // tells that R was taken.
    EXPECT_EQ(purity.last().count_other(0, 0, 639, 479, 0), 0);
}

// --- the target -------------------------------------------------------------------------

TEST(Target, RingCrossDiagonalsAndCentreAtEachResolution) {
    for (const Resolution& r : resolutions) {
        SCOPED_TRACE(r.mode);
        // draw_target is called directly here, with mode, background and colour set by the test
        // itself, so no script and no runner are involved.
        GraphicsRig rig(options(""));
        ASSERT_EQ(gfx::set_video_mode(int16_t(r.mode)), 1);
        gfx::set_background_colour(gfx::rgb(0, 0, 42));
        gfx::clear_screen();
        // The target is drawn in 10, 12 and 15. Colour 7 is none of them, so finding it afterwards
        // shows that it was put back.
        gfx::set_colour(7);
        // The two targets of the two-point calibration.
        const int xmax = r.width - 1, ymax = r.height - 1;
        // The spots lie an eighth of the screen in from the edges, with fractions cut off. For 640
        // x 480 the first is 639 * 0.125 = 79.875, so x = 79, and 479 - 59.875 = 419.125, so y =
        // 419. The second is x = 559, and y = 480 * 0.125 = 60. Using ymax without the + 1 there
        // would give 59.
        const int spots[2][2] = {{int(xmax * 0.125f), int(ymax - ymax * 0.125f)},
                                 {int(xmax - xmax * 0.125f), int((ymax + 1) * 0.125f)}};
        for (const auto& s : spots)
            draw_target(s[0], s[1]);
        EXPECT_EQ(gfx::get_colour(), 7) << "the drawing colour is kept";
        const Picture p = test::picture_of(rig.machine());
        for (const auto& s : spots) {
            const int x = s[0], y = s[1];
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Offsets from the centre in pixels. One table serves all the resolutions because the
            // target has a fixed size and is not scaled with the screen.
            struct Probe {
                int dx, dy;
                uint8_t colour;
                const char* what;
            };
            // The ring probes are exactly 13 pixels from the centre, 12 and 5 being the sides of a
            // right triangle. The two beside it are at about 8.5 and 16.1 pixels, and their small
            // offsets keep them clear of the cross. The ends at (-22, 1) and (-1, -22) lie off the
            // axis, so the arms are more than one pixel wide. The centre is 12 and not 15: the
            // disc covers the lines there.
            const Probe probes[] = {
                {0, 0, 12, "centre"},
                {3, 2, 12, "centre disc"},
                {-4, -3, 12, "centre disc"},
                {8, -3, 0, "inside the ring"},
                {12, -5, 10, "ring"},
                {-5, 12, 10, "ring"},
                {-12, 5, 10, "ring"},
                {16, -2, 0, "outside the ring"},
                {22, 0, 15, "cross end"},
                {-22, 1, 15, "cross end"},
                {23, 0, 0, "past the cross"},
                {0, 22, 15, "cross end"},
                {-1, -22, 15, "cross end"},
                {0, -23, 0, "past the cross"},
                {16, 16, 15, "diagonal"},
                {-16, -16, 15, "diagonal"},
                {16, -16, 15, "diagonal"},
                {-16, 16, 15, "diagonal"},
                {17, 17, 0, "past the diagonal"},
                {9, 9, 15, "diagonal over the hole"},
                {13, 13, 15, "diagonal over the ring"},
            };
            for (const Probe& q : probes)
                EXPECT_EQ(p.at(x + q.dx, y + q.dy), q.colour)
                    << q.what << " " << q.dx << "," << q.dy;
            // Nothing outside the 45 x 45 square.
            EXPECT_EQ(p.count_other(x - 30, y - 30, x + 30, y + 30, 0),
                      p.count_other(x - 22, y - 22, x + 22, y + 22, 0));
        }
    }
}

// --- the runner ------------------------------------------------------------------------------

// Stands in for a calibration screen: counts its runs and keeps what it got.
int calibration_runs = 0;
VideoConfig calibration_config;
// Has the signature of a screen routine, so it can be put into the graphics_screens table. It
// stores a copy of the configuration, as that is examined once the run is over and the screen is
// back in text.
void calibration_stand_in(const VideoConfig& config, const FontInfo&) {
    ++calibration_runs;
    calibration_config = config;
}

TEST(GraphicsRunner, CalibrationsAskFirstAndRunOnlyOnYes) {
    struct Case {
        const char* key;
        int runs;
    };
    const Case cases[] = {{"Y", 1}, {"N", 0}, {"Esc", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        GraphicsRig rig(options(std::string("key ") + c.key + "\n", 0x103));
        // graphics_screens is a table shared by the whole program, and the runner calls whatever
        // routine it finds there for this kind of screen.
        graphics_screens[graphics_kind_calibrate_2].routine = calibration_stand_in;
        // A global counter, so it has to start from zero for each key.
        calibration_runs = 0;
        test::ScreenWatch caution(rig.machine(), test::ScreenWatch::waiting_for("CAUTION!"));
        const std::string before(reinterpret_cast<const char*>(rig.machine().text_screen().cells),
                                 4000);
        // Kept to check that the runner puts this shared colour back, whichever answer was given.
        const uint8_t normal = ui_colours.normal;
        rig.run([] { run_graphics_screen(graphics_kind_calibrate_2); });
        graphics_screens[graphics_kind_calibrate_2].routine = nullptr;
        ASSERT_TRUE(caution.seen());
        EXPECT_NE(caution.dump().find("replacing the current calibration information."),
                  std::string::npos);
        EXPECT_EQ(caution.attr(11, 40), 0x4E) << "yellow on red\n" << caution.dump();
        EXPECT_EQ(caution.text(2, 1, 80), std::string(80, ' ')) << "rows 1-24 cleared";
        // White on blue: the high digit of an attribute is the background and the low one the
        // foreground.
        EXPECT_EQ(caution.attr(2, 1), 0x1F);
        EXPECT_EQ(ui_colours.normal, normal);
        EXPECT_EQ(calibration_runs, c.runs);
        // The script has a single key. If the question came up a second time, no key would be left
        // to answer it.
        EXPECT_EQ(rig.machine().invented_answers(), 0u) << "the question was asked again";
        // Graphics is entered once for Y and not at all for N and Esc, so the question comes
        // before the mode switch.
        EXPECT_EQ(rig.display().graphics_entries(), c.runs);
        if (c.runs) {
            EXPECT_EQ(calibration_config.x_pixels, 800);
            EXPECT_EQ(calibration_config.mode, 0x103);
        }
        EXPECT_FALSE(rig.machine().video_adapter().in_graphics());
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(rig.machine().text_screen().cells), 4000),
            before);
    }
}

// --- the video mode picker -------------------------------------------------------------

std::string status_line(const pc::Machine& m) {
    // Collects the characters of the last screen row and returns them without the blanks at both
    // ends. The row must hold some text: on an empty one find_first_not_of gives npos, and substr
    // throws.
    std::string s;
    for (int col = 0; col < 80; ++col)
        s += char(m.text_screen().cells[24 * 160 + col * 2]);
    // The length is the last position less the first, plus one, because both ends are included.
    return s.substr(s.find_first_not_of(' '),
                    s.find_last_not_of(' ') - s.find_first_not_of(' ') + 1);
}

TEST(VideoModePicker, PlainVgaOffersMode12hAlone) {
    // Enter takes the highlighted line, which here is the only one.
    GraphicsRig rig(options("key Enter\n", 0, true, gfx::adapter_vga));
    test::ScreenWatch list(rig.machine(), test::ScreenWatch::waiting_for("a choice from the list"));
    rig.run([] { video_mode_picker(); });
    ASSERT_TRUE(list.seen());
    EXPECT_EQ(list.text(6, 32, 48), "Select Video Mode");
    EXPECT_EQ(list.attr(8, 1), 0x1E);
    EXPECT_EQ(list.text(13, 27, 58), "A.  640 x 480   16 colors (012H)");
    // In code page 437 character 192 is the lower left corner of a box. Found in row 14, it closes
    // the list directly below its one line in row 13.
    EXPECT_EQ(list.ch(14, 25), 192) << "one line in the list";
    EXPECT_EQ(status_line(rig.machine()), "Video Mode set to  640 x 480   16 colors (012H)");
    EXPECT_EQ(graphics_mode, 0x12);
}

TEST(VideoModePicker, SuperVgaOffersEveryModeAndListsThemOnce) {
    // One key for each of the three calls of the picker below: F chooses, Esc leaves without a
    // choice, and the small b must work like B.
    GraphicsRig rig(options("key F\nkey Esc\nkey b\n"));
    test::ScreenWatch list(rig.machine(), test::ScreenWatch::waiting_for("a choice from the list"));
    // Only 24 rows of 160 bytes. The last row is left out because the picker writes its result
    // there.
    const std::string before(reinterpret_cast<const char*>(rig.machine().text_screen().cells),
                             3840);
    rig.run([] { video_mode_picker(); });
    ASSERT_TRUE(list.seen());
    const char* const labels[] = {
        "A.  640 x 480   16 colors (012H)", "B.  640 x 480  256 colors (101H)",
        "C.  800 x 600   16 colors (102H)", "D.  800 x 600  256 colors (103H)",
        "E. 1024 x 768   16 colors (104H)", "F. 1024 x 768  256 colors (105H)",
        "G. 1280 x 1024 256 colors (107H)",
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list.text(13 + i, 27, 58), labels[i]);
    // The modes are found by trying them, one entry for each of the seven. Choosing F adds no
    // eighth entry: the choice is only stored, and takes effect when a graphics screen is entered.
    EXPECT_EQ(rig.display().graphics_entries(), 7) << "each mode tried once";
    EXPECT_EQ(graphics_mode, 0x105);
    EXPECT_EQ(status_line(rig.machine()), "Video Mode set to 1024 x 768  256 colors (105H)");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.machine().text_screen().cells), 3840),
              before)
        << "rows 1-24 put back";

    // The second call takes the Esc from the script and must leave the mode chosen by the first
    // one as it was.
    rig.run([] { video_mode_picker(); });
    EXPECT_EQ(status_line(rig.machine()), "Video Mode not changed");
    EXPECT_EQ(graphics_mode, 0x105);
    rig.run([] { video_mode_picker(); });
    EXPECT_EQ(graphics_mode, 0x101);
    // The count still stands at seven after two more calls, so the list found the first time is
    // used again.
    EXPECT_EQ(rig.display().graphics_entries(), 7) << "no mode switching the second time";
}

TEST(VideoModePicker, WithoutAGraphicsAdapterNothingIsOffered) {
    // The script is empty, so the picker has to return without waiting for a key.
    GraphicsRig rig(options("", 0, true, gfx::adapter_none));
    rig.run([] { video_mode_picker(); });
    EXPECT_EQ(status_line(rig.machine()), "Video Mode not changed");
    EXPECT_EQ(graphics_mode, 0);
    EXPECT_EQ(rig.display().graphics_entries(), 0);
}

// --- the whole program --------------------------------------------------------------------

TEST(GraphicsProgram, ColourBarsFromTheToolsMenuAndAShotOfThem) {
    test::TempDir dir;
    const std::string shot = dir.file("bars.png");
    // The waits keep the keys in step with the program. Alt+T opens the menu and B starts the
    // bars. The first Esc leaves them, and the second may follow only when the text with the
    // adapter's name is on the screen again, as it is meant to end the program.
    test::ProgramRun run("wait \"Touch Screen Status\" 120000\n"
                         "key Alt+T\nkey B\nshot \"" +
                         shot + "\"\nkey Esc\nwait \"Video Adapter ...... SVGA\"\nkey Esc\n");
    run.attach_sim("model=QS3,port=COM1,baud=9600,format=N81");
    EXPECT_EQ(run.run({}), 0) << run.err();
    host::PngImage image;
    std::string error;
    ASSERT_TRUE(host::read_png(shot, image, error)) << error;
    // The headless display kept the picture it was last given: the shot
    // decodes back to it, index for index and colour for colour.
    ASSERT_EQ(image.width, run.display().frame_width());
    // Both sizes are asserted before the pixels are compared, as an index means the same place in
    // both pictures only if they have the same width.
    ASSERT_EQ(image.height, run.display().frame_height());
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.indices, run.display().frame_pixels());
    // The image has a full table of 256 colours with three components each, though the mode shows
    // only 16.
    ASSERT_EQ(image.palette.size(), 256u * 3);
    for (size_t i = 0; i < image.palette.size(); ++i)
        ASSERT_EQ(image.palette[i], host::level_8bit(run.display().frame_palette()[i])) << i;
    // Bars are 32 rows high, so the sixth begins at row 160. The first 161 rows hold 161 * 640
    // pixels, and the one before that count is the last pixel of row 160, which must be colour 6.
    EXPECT_EQ(image.indices[size_t(32 * 5 + 1) * 640 - 1], 6) << "the sixth bar";
    // The red component of entry 6, brown, whose level of 42 out of 63 is scaled to eight bits in
    // the file.
    EXPECT_EQ(image.palette[6 * 3], host::level_8bit(42));
    EXPECT_FALSE(run.display().in_graphics());
}

} // namespace
