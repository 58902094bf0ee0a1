// The graphics library on its own: modes and the video configuration, the
// colour table, lines, rectangles, ellipses, images, fonts and the built-in
// text, each checked on the pixels of the adapter's memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/console_font.h"
#include "pc/graphics.h"
#include "pc/machine.h"
#include "tests/support/graphics_rig.h"

namespace {

namespace gfx = pc::graphics;
using test::GraphicsRig;
using test::Picture;
using test::picture_of;

// One row gives the number passed to set_video_mode and the values get_video_config must then
// report for that mode.
struct ModeRow {
    int16_t mode;
    int width, height, colours;
};
// There is no 16-colour row for 1280 x 1024: mode 0x106 is the one
// VesaServicesAnswerWithTheirStatus expects to be refused. The text rows are derived as height /
// 16 with the remainder dropped, so 600 lines give 37 rows and 768 give 48.
constexpr ModeRow all_modes[] = {
    {0x12, 640, 480, 16},     {0x101, 640, 480, 256}, {0x102, 800, 600, 16},
    {0x103, 800, 600, 256},   {0x104, 1024, 768, 16}, {0x105, 1024, 768, 256},
    {0x107, 1280, 1024, 256},
};

// Changes only the adapter and leaves the other options at their defaults. Tests that need the
// full set of modes pass -1.
GraphicsRig::Options with_adapter(int adapter) {
    GraphicsRig::Options o;
    o.adapter = adapter;
    return o;
}

TEST(GraphicsModes, SuperVgaSetsEveryModeAndReportsItsConfiguration) {
    GraphicsRig rig(with_adapter(-1));
    // Read before the loop, so that the check inside compares against a starting count and does
    // not rely on that count being zero.
    int entries = rig.display().graphics_entries();
    for (const ModeRow& m : all_modes) {
        SCOPED_TRACE(m.mode);
        // An ASSERT, because the configuration and pixels of a mode that was not set would only
        // give misleading failures below.
        ASSERT_EQ(gfx::set_video_mode(m.mode), 1);
        EXPECT_EQ(gfx::status(), gfx::status_ok);
        gfx::VideoConfig c;
        gfx::get_video_config(c);
        EXPECT_EQ(c.x_pixels, m.width);
        EXPECT_EQ(c.y_pixels, m.height);
        EXPECT_EQ(c.colours, m.colours);
        EXPECT_EQ(c.mode, m.mode);
        EXPECT_EQ(c.adapter, gfx::adapter_svga);
        EXPECT_EQ(c.text_rows, m.height / 16);
        // The increment comes first: each mode set, also one that follows another graphics mode,
        // must reach the display exactly once.
        EXPECT_EQ(rig.display().graphics_entries(), ++entries) << "the display was not told";
        // A fresh mode is cleared, with the drawing colour the highest one.
        EXPECT_EQ(picture_of(rig.machine()).count_other(0, 0, m.width, m.height, 0), 0);
        // That is 15 in the 16-colour modes and 255 in the 256-colour ones.
        EXPECT_EQ(gfx::get_colour(), m.colours - 1);
    }
    ASSERT_EQ(gfx::set_video_mode(gfx::mode_text_colour), 1);
    gfx::VideoConfig c;
    gfx::get_video_config(c);
    EXPECT_EQ(c.mode, 3);
    EXPECT_EQ(c.x_pixels, 0);
    EXPECT_EQ(c.text_rows, 25);
    EXPECT_FALSE(rig.machine().video_adapter().in_graphics());
    // The adapter is checked straight after the mode call, but the display only once the machine
    // has had an idle turn, in which it can follow the change.
    rig.machine().idle();
    EXPECT_FALSE(rig.display().in_graphics()) << "the display still shows graphics";
}

TEST(GraphicsModes, PlainVgaHasMode12hOnlyAndNoAdapterHasNone) {
    {
        // Each rig has its own block, so the first is destroyed before the next one with another
        // adapter is built.
        GraphicsRig rig(with_adapter(gfx::adapter_vga));
        EXPECT_EQ(gfx::set_video_mode(0x101), 0);
        EXPECT_EQ(gfx::status(), gfx::status_mode_not_supported);
        EXPECT_FALSE(rig.machine().video_adapter().in_graphics());
        pc::Regs r;
        // The same mode is asked for once more through INT 10h, past the library. A VESA BIOS
        // would answer with 4Fh in AL; an unchanged AX, with AL still 02h, shows that nothing
        // handled the call.
        r.ax = 0x4F02;
        r.bx = 0x101;
        rig.machine().int86(0x10, r);
        EXPECT_EQ(r.ax, 0x4F02) << "a plain VGA has no VESA BIOS";
        EXPECT_EQ(gfx::set_video_mode(0x12), 1);
    }
    {
        GraphicsRig rig(with_adapter(gfx::adapter_none));
        gfx::VideoConfig c;
        gfx::get_video_config(c);
        EXPECT_EQ(c.adapter, gfx::adapter_none);
        EXPECT_EQ(gfx::set_video_mode(0x12), 0);
        // Read again after the refusal, since the first reading cannot tell whether the failed
        // call changed the mode.
        gfx::get_video_config(c);
        EXPECT_EQ(c.mode, 3) << "a refused mode leaves the text mode";
        EXPECT_EQ(rig.display().graphics_entries(), 0);
    }
}

TEST(GraphicsModes, VesaServicesAnswerWithTheirStatus) {
    GraphicsRig rig(with_adapter(-1));
    pc::Regs r;
    // Function 4F02h sets the mode given in BX. In the answer AL = 4Fh means the function exists
    // and AH tells the outcome: 004Fh is success, 014Fh is failure.
    r.ax = 0x4F02;
    r.bx = 0x105;
    rig.machine().int86(0x10, r);
    EXPECT_EQ(r.ax, 0x004F);
    // The registers are cleared between calls. BX still holds 0x105 from setting the mode, and
    // without this the query below would pass even if it returned nothing.
    r = pc::Regs{};
    r.ax = 0x4F03;
    rig.machine().int86(0x10, r);
    EXPECT_EQ(r.bx, 0x105);
    r = pc::Regs{};
    r.ax = 0x4F02;
    r.bx = 0x106; // not a mode of this adapter
    rig.machine().int86(0x10, r);
    EXPECT_EQ(r.ax, 0x014F);
    // The refused call must leave the mode set before it in force.
    EXPECT_EQ(rig.machine().video_adapter().mode().mode, 0x105);
}

TEST(GraphicsPalette, DefaultIsTheEgaSetAndRemappingReturnsTheOldColour) {
    GraphicsRig rig(with_adapter(-1));
    ASSERT_EQ(gfx::set_video_mode(0x101), 1);
    // Red, green and blue as the 6-bit levels of the VGA colour table, 0 to 63. The entries use 0,
    // 21, 42 and 63 only. Entry 6 breaks the pattern of the dark colours: its green is 21, not 42,
    // which makes it brown instead of dark yellow.
    const int ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    Picture p = picture_of(rig.machine());
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.colour(i), (std::array<int, 3>{ega[i][0], ega[i][1], ega[i][2]}));
    }
    // What entry 200 holds by default is not fixed here, only that the call succeeds. The next
    // call then has a known old colour to return.
    EXPECT_EQ(gfx::remap_palette(200, gfx::rgb(1, 2, 3)) >= 0, true);
    EXPECT_EQ(gfx::remap_palette(200, gfx::rgb(4, 5, 6)), gfx::rgb(1, 2, 3));
    // The table has entries 0 to 255, so 256 is the first index out of range.
    EXPECT_EQ(gfx::remap_palette(256, gfx::rgb(0, 0, 0)), -1);
    EXPECT_EQ(gfx::status(), gfx::status_invalid_parameter);

    // The background colour is entry 0; clearing fills with it.
    EXPECT_EQ(gfx::set_background_colour(gfx::rgb(0, 0, 42)), gfx::rgb(0, 0, 0));
    EXPECT_EQ(gfx::get_background_colour(), gfx::rgb(0, 0, 42));
    gfx::set_colour(5);
    // Leaves a hundred pixels of colour 5 on the screen, so that the clearing has something to
    // remove.
    gfx::rectangle(gfx::draw_filled, 0, 0, 9, 9);
    gfx::clear_screen();
    // The pixels are all index 0 after clearing; the blue comes from entry 0 of the colour table.
    // That is why both the indexes and the table are checked.
    p = picture_of(rig.machine());
    EXPECT_EQ(p.count_other(0, 0, 639, 479, 0), 0);
    EXPECT_EQ(p.colour(0), (std::array<int, 3>{0, 0, 42}));

    // A new mode loads the default table again.
    ASSERT_EQ(gfx::set_video_mode(0x12), 1);
    EXPECT_EQ(gfx::get_background_colour(), gfx::rgb(0, 0, 0));
    // Indexes run from 0 to 15 in this mode, although the same call takes higher ones in a
    // 256-colour mode.
    EXPECT_EQ(gfx::set_colour(16), -1) << "16 colours only";
    EXPECT_EQ(gfx::set_colour(15), 15);
}

TEST(GraphicsDrawing, LinesIncludeBothEndsAndMoveTheCurrentPoint) {
    GraphicsRig rig(with_adapter(-1));
    ASSERT_EQ(gfx::set_video_mode(0x12), 1);
    gfx::set_colour(14);
    gfx::move_to(10, 20);
    EXPECT_EQ(gfx::line_to(20, 30), 1);
    gfx::Point at = gfx::get_position();
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.y, 30);
    // line_to starts at the current point, which the line before left at (20, 30), so no move_to
    // is needed.
    gfx::line_to(20, 40); // vertical, on from the last end
    Picture p = picture_of(rig.machine());
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(p.at(10 + i, 20 + i), 14) << i;
    // The diagonal from (10, 20) to (20, 30) has 11 pixels with both ends. The vertical one has 11
    // as well, but shares (20, 30) with it and adds only 10.
    EXPECT_EQ(p.count(0, 0, 639, 479, 14), 11 + 10);
    EXPECT_EQ(p.at(20, 40), 14);

    // Off the screen: clipped, and nothing at all is no action.
    gfx::move_to(630, 5);
    gfx::line_to(650, 5);
    EXPECT_EQ(gfx::status(), gfx::status_clipped);
    // The screen ends at x = 639, so of the 21 pixels from 630 to 650 the ten from 630 to 639 are
    // left.
    EXPECT_EQ(picture_of(rig.machine()).count(630, 5, 639, 5, 14), 10);
    gfx::move_to(700, 5);
    // Both ends lie past the right edge. The return value and the status differ here from the
    // clipped line above, of which a part was drawn.
    EXPECT_EQ(gfx::line_to(800, 5), 0);
    EXPECT_EQ(gfx::status(), gfx::status_no_action);
}

TEST(GraphicsDrawing, RectanglesFilledAndOutlinedInAnyCornerOrder) {
    GraphicsRig rig(with_adapter(-1));
    ASSERT_EQ(gfx::set_video_mode(0x12), 1);
    gfx::set_colour(3);
    gfx::rectangle(gfx::draw_filled, 50, 40, 10, 20); // corners given the other way round
    gfx::set_colour(4);
    gfx::rectangle(gfx::draw_outline, 100, 100, 109, 104);
    Picture p = picture_of(rig.machine());
    // Both corners belong to the rectangle: x from 10 to 50 is 41 columns and y from 20 to 40 is
    // 21 rows.
    EXPECT_EQ(p.count(10, 20, 50, 40, 3), 41 * 21);
    // The same count over the whole screen shows that no pixel fell outside the rectangle.
    EXPECT_EQ(p.count(0, 0, 639, 479, 3), 41 * 21);
    // The outline is 10 wide and 5 high: two full rows of 10, and two sides with the 3 rows
    // between them, so that corners are not counted twice.
    EXPECT_EQ(p.count(0, 0, 639, 479, 4), 2 * 10 + 2 * 3);
    EXPECT_EQ(p.at(100, 100), 4);
    EXPECT_EQ(p.at(109, 104), 4);
    EXPECT_EQ(p.at(101, 101), 0) << "an outline is not filled";
    // 7 is neither draw_filled nor draw_outline.
    EXPECT_EQ(gfx::rectangle(7, 0, 0, 1, 1), 0);
    EXPECT_EQ(gfx::status(), gfx::status_invalid_parameter);
}

TEST(GraphicsDrawing, EllipsesFillTheirBoxSymmetrically) {
    GraphicsRig rig(with_adapter(-1));
    ASSERT_EQ(gfx::set_video_mode(0x12), 1);
    gfx::set_colour(10);
    // Both sides are odd, so the box has a true middle column, x = 115, and a true middle row, y =
    // 110, for the checks below.
    gfx::ellipse(gfx::draw_filled, 100, 100, 130, 120); // 31 x 21
    gfx::set_colour(12);
    gfx::ellipse(gfx::draw_outline, 300, 100, 340, 140);
    Picture p = picture_of(rig.machine());
    // Touches the middle of each side of its box, not the corners.
    EXPECT_EQ(p.at(115, 100), 10);
    EXPECT_EQ(p.at(115, 120), 10);
    EXPECT_EQ(p.at(100, 110), 10);
    EXPECT_EQ(p.at(130, 110), 10);
    EXPECT_EQ(p.at(100, 100), 0);
    EXPECT_EQ(p.at(130, 120), 0);
    EXPECT_EQ(p.count(0, 0, 639, 99, 10) + p.count(0, 121, 639, 479, 10), 0);
    for (int y = 100; y <= 120; ++y)
        for (int x = 100; x <= 130; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // A mirrored coordinate is the sum of the two edges less the coordinate: 100 + 130 =
            // 230 across and 100 + 120 = 220 down.
            EXPECT_EQ(p.at(x, y), p.at(230 - x, y)); // mirror left-right
            EXPECT_EQ(p.at(x, y), p.at(x, 220 - y)); // and top-bottom
        }
    // A filled ellipse covers about pi/4 of its box.
    const int filled = p.count(100, 100, 130, 120, 10);
    // The box has 651 pixels, of which pi/4 is about 511. The tolerance of 5 percent of the box,
    // about 33 pixels, leaves room for how the edge is rounded.
    EXPECT_NEAR(filled, 3.14159 / 4 * 31 * 21, 31 * 21 * 0.05);
    // The outline is a closed ring: empty inside, every row has its ends.
    EXPECT_EQ(p.at(320, 120), 0);
    EXPECT_EQ(p.at(300, 120), 12);
    EXPECT_EQ(p.at(340, 120), 12);
    EXPECT_EQ(p.at(320, 100), 12);
    EXPECT_EQ(p.at(320, 140), 12);
    // The box is 41 pixels wide, so its top row can touch the curve in the single middle pixel x =
    // 320.
    EXPECT_EQ(p.count(300, 100, 340, 100, 12), 1) << "one pixel at the top";
    // The top row is left out because it has one pixel only; from row 101 to 139 the left and the
    // right side of the ring must both show.
    for (int y = 101; y <= 139; ++y)
        EXPECT_GE(p.count(300, y, 340, y, 12), 2) << y;
    // The limit is 420 pixels, whereas a filled ellipse in this box would cover about 1320.
    EXPECT_LT(p.count(300, 100, 340, 140, 12), 41 * 41 / 4);
}

TEST(GraphicsImages, SaveAndRestoreARectangle) {
    GraphicsRig rig(with_adapter(-1));
    ASSERT_EQ(gfx::set_video_mode(0x101), 1);
    // Every column gets a colour of its own, 1 to 20, so a shifted or mirrored column would show.
    // Colour 0 is avoided because it is the background, and the count of 200 further down depends
    // on that.
    for (int i = 0; i < 20; ++i) {
        gfx::set_colour(int16_t(i + 1));
        gfx::move_to(int16_t(i), 0);
        gfx::line_to(int16_t(i), 9);
    }
    const int32_t size = gfx::image_size(0, 0, 19, 9);
    // Four bytes of header, then one byte for each pixel in a 256-colour mode: 4 + 200 = 204.
    EXPECT_EQ(size, 4 + 20 * 10);
    // Exactly the size reported, filled with a value that is none of the colours drawn, so that a
    // pixel get_image leaves unwritten fails the comparison.
    std::vector<uint8_t> image(size_t(size), 0xEE);
    // The corners are given lower right first, which must save the same rectangle.
    gfx::get_image(19, 9, 0, 0, image.data());
    EXPECT_EQ(gfx::status(), gfx::status_ok);
    // Must be taken before clear_screen, as it is what the restored image is compared with.
    const Picture before = picture_of(rig.machine());
    gfx::clear_screen();
    gfx::put_image(100, 50, image.data(), gfx::put_replace);
    const Picture after = picture_of(rig.machine());
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(after.at(100 + x, 50 + y), before.at(x, y)) << x << "," << y;
    EXPECT_EQ(after.count_other(0, 0, 639, 479, 0), 200);
    // The image lies over an identical copy of itself, and a value XORed with itself is 0.
    gfx::put_image(100, 50, image.data(), gfx::put_xor);
    EXPECT_EQ(picture_of(rig.machine()).count_other(0, 0, 639, 479, 0), 0) << "XOR twice clears";
}

// --- fonts -----------------------------------------------------------------------

class GraphicsFonts : public testing::Test {
  protected:
    // The temporary directory is made first, since its path has to be in the options when the rig
    // is built. Each test then starts in mode 0x12 with no font registered.
    GraphicsFonts() {
        GraphicsRig::Options o;
        o.drive_c = drive_c_.path();
        rig_ = std::make_unique<GraphicsRig>(o);
        gfx::set_video_mode(0x12);
    }
    // The body runs before the members are destroyed, so the fonts are let go while the rig still
    // exists. The test without a font relies on nothing being left registered by an earlier one.
    ~GraphicsFonts() override { gfx::unregister_fonts(); }
    // Puts the installed font into the rig's drive C under the given name. A file of that name is
    // truncated and replaced, which the registration test uses to turn a bad font into a good one.
    void copy_font_to_drive_c(const std::string& name) {
        std::ifstream in(std::string(ORVICAL_FONT_DIR) + "/OrvFont.bin", std::ios::binary);
        std::ofstream out(drive_c_.file(name), std::ios::binary);
        out << in.rdbuf();
    }
    // Declared ahead of rig_ so that it is constructed before it and destroyed after it; the rig
    // uses this directory as its drive C.
    test::TempDir drive_c_;
    std::unique_ptr<GraphicsRig> rig_;
};

TEST_F(GraphicsFonts, RegisteredFromDriveCFirstThenTheInstalledCopy) {
    EXPECT_EQ(gfx::register_fonts("OrvFont.bin"), 1) << "the installed copy";
    EXPECT_GE(gfx::set_font("t'Helv'h15b"), 0);
    gfx::FontInfo info;
    ASSERT_EQ(gfx::get_font_info(info), 0);
    EXPECT_STREQ(info.facename, "Liberation Sans");
    gfx::unregister_fonts();
    EXPECT_EQ(gfx::get_font_info(info), -1) << "unregistering lets the selection go";

    // A user's own font in the current directory comes first. A file that
    // is no font is refused there rather than passed over.
    { std::ofstream(drive_c_.file("ORVFONT.BIN")) << "not a font"; }
    // The file was written as ORVFONT.BIN and is asked for as OrvFont.bin, so the name must match
    // in any case. Had the search gone on to the installed copy, the result would be 1.
    EXPECT_LT(gfx::register_fonts("OrvFont.bin"), 0);
    EXPECT_EQ(gfx::status(), gfx::status_invalid_font_file);
    copy_font_to_drive_c("ORVFONT.BIN");
    EXPECT_EQ(gfx::register_fonts("OrvFont.bin"), 1);
    EXPECT_LT(gfx::register_fonts("NoSuch.bin"), 0);
    EXPECT_EQ(gfx::status(), gfx::status_font_file_not_found);
}

TEST_F(GraphicsFonts, OptionsChooseTypefaceHeightAndBestFit) {
    ASSERT_EQ(gfx::register_fonts("OrvFont.bin"), 1);
    struct Case {
        const char* options;
        int result; // font number, or -1
        // Not looked at in the rows where the font is refused.
        int height;
    };
    // As used here, t names a typeface, h gives the height in pixels, f asks for fixed pitch, n
    // picks a font by number and b accepts the best fit. The option n counts from 1 but the result
    // counts from 0: n1 returns 0, and n2 is refused because only one font is registered.
    const Case cases[] = {
        {"t'Helv'h15b", 0, 15},
        {"h28 b t'helv'", 0, 28},
        {"t'Liberation Sans'h22", 0, 22}, // its own name needs no best fit
        {"t'Helv'h15", -1, 0},            // another typeface, no best fit
        {"f h15", -1, 0},                 // fixed pitch wanted, proportional there
        {"fb h18", 0, 18},
        {"n1h16", 0, 16},
        {"n2h16", -1, 0},
        {"h15 x", -1, 0}, // no such option
        {"t'Helv", -1, 0},
        {"h0", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(gfx::set_font(c.options), c.result);
        if (c.result < 0) continue;
        gfx::FontInfo info;
        ASSERT_EQ(gfx::get_font_info(info), 0);
        EXPECT_EQ(info.pixheight, c.height);
        EXPECT_EQ(info.type, gfx::font_type_scalable);
        EXPECT_EQ(info.pixwidth, 0) << "proportional";
        // For a height of 15 this allows an ascent from 8 to 14, leaving at least one row below
        // the baseline.
        EXPECT_GT(info.ascent, c.height / 2);
        EXPECT_LT(info.ascent, c.height);
        EXPECT_GT(info.avgwidth, 0);
        EXPECT_STREQ(info.filename, "OrvFont.bin");
    }
}

TEST_F(GraphicsFonts, TextIsDrawnInTheCellBelowTheCurrentPointAndMovesIt) {
    ASSERT_EQ(gfx::register_fonts("OrvFont.bin"), 1);
    ASSERT_GE(gfx::set_font("t'Helv'h22b"), 0);
    const int width = gfx::gtext_width("BROWN");
    // On average a letter must be wider than 8 pixels and narrower than the font's height of 22.
    EXPECT_GT(width, 5 * 8);
    EXPECT_LT(width, 5 * 22);
    // Widths simply add up, with no adjustment between a letter and the space next to it.
    EXPECT_EQ(gfx::gtext_width("BROWN BROWN"), 2 * width + gfx::gtext_width(" "));
    gfx::set_colour(9);
    gfx::move_to(100, 200);
    gfx::out_gtext("BROWN");
    gfx::Point at = gfx::get_position();
    EXPECT_EQ(at.x, 100 + width);
    EXPECT_EQ(at.y, 200);
    Picture p = picture_of(rig_->machine());
    // The cell is 22 rows high, from y = 200 to 221: the current point is its top left corner, not
    // a point on the baseline.
    const int ink = p.count(100, 200, 100 + width, 221, 9);
    EXPECT_GT(ink, 50);
    EXPECT_EQ(p.count(0, 0, 639, 479, 9), ink) << "ink outside the character cell";

    // Upwards: the same ink turned, to the right of and above the point.
    gfx::clear_screen();
    // The vector points up although y grows downwards on the screen, so the text now ends at 400 -
    // width.
    gfx::set_gtext_vector(0, 1);
    gfx::move_to(300, 400);
    gfx::out_gtext("BROWN");
    at = gfx::get_position();
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 400 - width);
    p = picture_of(rig_->machine());
    // Turned, the cell's 22 rows become the columns 300 to 321. The amount of ink must be the same
    // as for the level text.
    EXPECT_EQ(p.count(300, 400 - width, 321, 400, 9), ink);
}

TEST_F(GraphicsFonts, WithoutAFontTextDrawsNothingAndSaysSo) {
    gfx::FontInfo info;
    EXPECT_EQ(gfx::set_font("t'Helv'h15b"), -1);
    EXPECT_EQ(gfx::get_font_info(info), -1);
    gfx::move_to(10, 10);
    gfx::out_gtext("RED");
    EXPECT_EQ(gfx::status(), gfx::status_no_font_selected);
    EXPECT_EQ(gfx::gtext_width("RED"), 0);
    EXPECT_EQ(picture_of(rig_->machine()).count_other(0, 0, 639, 479, 0), 0);
}

TEST(GraphicsBuiltinText, CharacterCellsAtRowAndColumnFromTheConsoleFont) {
    GraphicsRig rig(with_adapter(-1));
    // The font is loaded here apart from the library, to have the expected dots for comparison
    // with the screen.
    host::ConsoleFont font;
    std::string error;
    ASSERT_TRUE(host::load_console_font(host::default_console_font_path, font, error)) << error;
    ASSERT_EQ(gfx::set_video_mode(0x12), 1);
    gfx::set_background_colour(gfx::rgb(0, 0, 42));
    gfx::set_colour(1);
    // The screen is filled with colour 1 so that the background of a character cell, colour 0, can
    // be told from pixels never touched.
    gfx::rectangle(gfx::draw_filled, 0, 0, 639, 479);
    // Rows and columns count from 1 and a cell is 8 x 16: x = (20 - 1) * 8 = 152 and y = (9 - 1) *
    // 16 = 128.
    gfx::set_text_position(9, 20);
    gfx::set_text_colour(14);
    gfx::out_text("A#");
    EXPECT_EQ(gfx::status(), gfx::status_ok);
    const Picture p = picture_of(rig.machine());
    // Row 9, column 20 is the cell at (152, 128); the glyph on colour 0.
    for (int i = 0; i < 2; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t want = font.pixel(uint8_t("A#"[i]), x, y) ? 14 : 0;
                ASSERT_EQ(p.at(152 + 8 * i + x, 128 + y), want) << i << ": " << x << "," << y;
            }
    // Exactly the 256 pixels of the two cells differ from the fill, as each of them is now either
    // 14 or 0.
    EXPECT_EQ(p.count_other(0, 0, 639, 479, 1), 2 * 8 * 16);
}

TEST(ConsoleFont, RefusesWhatIsNoWholeFont) {
    host::ConsoleFont font;
    std::string error;
    // A PSF1 header: two magic bytes, a mode byte of 0 for 256 glyphs, and 16 bytes for each
    // glyph.
    std::vector<uint8_t> psf1{0x36, 0x04, 0x00, 16};
    EXPECT_FALSE(host::parse_console_font(psf1.data(), psf1.size(), font, error))
        << "no glyphs after the header";
    // Now all 256 glyphs of 16 rows follow the header. The row pattern 0xAA has its highest bit
    // set and the next one clear, and as the highest bit is the leftmost pixel, x = 0 is on and x
    // = 1 is off.
    psf1.resize(4 + 256 * 16, 0xAA);
    EXPECT_TRUE(host::parse_console_font(psf1.data(), psf1.size(), font, error)) << error;
    EXPECT_TRUE(font.pixel(3, 0, 5));
    EXPECT_FALSE(font.pixel(3, 1, 5));
    // As long as a whole header, so it must be refused for its first bytes and not for its length.
    const uint8_t not_psf[] = {'P', 'K', 3, 4};
    EXPECT_FALSE(host::parse_console_font(not_psf, sizeof not_psf, font, error));
    EXPECT_FALSE(host::load_console_font("/nonexistent/font.psf", font, error));
}

} // namespace
