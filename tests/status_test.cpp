/*
 * Checks the texts that the status window, the firmware line, the self test and the adapter and
 * mode names produce. The tests put values straight into the program's global state, call the code
 * and compare the wording. Window tests read the result back from the screen cells. When no unit
 * type is stored, the self test may have to ask the device, so those tests put a LinkRig on the
 * serial line and also check what was sent. As the state is global, each case sets the fields it
 * depends on first.
 */
#include "link/status.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "graphics/video.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "tests/support/link_rig.h"
#include "tests/support/ui_fixture.h"

namespace {

using test::UiTest;

// Starts from a blank ControllerInfo so that nothing of an earlier case is left. snprintf cuts a
// string that is too long for its field and still ends it with a zero. controller_found is not
// touched; the window tests set it themselves.
void set_controller(uint8_t type, const char* name, const char* identity, const char* unit,
                    uint16_t firmware, uint8_t revision, uint16_t family = family_unit_type) {
    controller_info = ControllerInfo{};
    controller_info.type = type;
    std::snprintf(controller_info.model_name, sizeof controller_info.model_name, "%s", name);
    std::snprintf(controller_info.output_identity, sizeof controller_info.output_identity, "%s",
                  identity);
    std::snprintf(controller_info.unit_type, sizeof controller_info.unit_type, "%s", unit);
    controller_info.firmware = firmware;
    controller_info.revision = revision;
    controller_info.family = family;
}

class StatusWindowTest : public UiTest {
  protected:
    StatusWindowTest() : UiTest(false) {
        new_machine(true, true, 0x08); // a plain VGA
        ui_start();
        // These globals outlive a test, so they are put back here; NoController relies on this
        // zero.
        controller_found = 0;
        port_config = PortConfig{};
        // The adapter 0x08 gets mode 0x12, which is where the 640x480 and 16 in the expected
        // window texts come from.
        graphics_probe(0);
        // Frame rows 4 and 20 and columns 45 and 77 leave 15 lines of 31 columns inside. The
        // numbers in line(), padded() and expect_lines() follow from these corners and must change
        // with them.
        window_ = window_open(4, 45, 20, 77, 0x71, box_single | box_shadow);
    }
    // Interior line n of the window (screen row n + 4, columns 46-76).
    std::string line(int n) { return text(n + 4, 46, 76); }
    // `s` may have at most 31 characters: the difference is unsigned, so a longer text would wrap
    // to a huge count and make the string constructor throw.
    static std::string padded(const std::string& s) { return s + std::string(31 - s.size(), ' '); }

    void expect_lines(const std::string (&expected)[15]) {
        for (int n = 1; n <= 15; ++n) {
            SCOPED_TRACE(n);
            if (n == 2 || n == 8 || n == 12) {
                EXPECT_EQ(ch(n + 4, 45), 0xC3);
                EXPECT_EQ(ch(n + 4, 77), 0xB4);
                EXPECT_EQ(line(n), std::string(31, '\xC4'));
            } else {
                EXPECT_EQ(line(n), padded(expected[n - 1]));
            }
        }
    }

    TextWindow* window_;
};

TEST_F(StatusWindowTest, NoController) {
    fill_pattern(); // the window's earlier contents must all go
    window_ = window_open(4, 45, 20, 77, 0x71, box_single | box_shadow);
    show_status(window_);
    const std::string expected[15] = {
        "      Touch Screen Status",
        "",
        " Controller not found",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        " Video Adapter ...... VGA",
        " Graphics Mode ...... 640x480",
        " Colors ............. 16",
    };
    expect_lines(expected);
    EXPECT_EQ(attr(10, 60), 0x71);
}

TEST_F(StatusWindowTest, ControllerOnCom2) {
    controller_found = 1;
    // The label takes 22 of the 31 columns, which leaves 9 for the 27-character name. Firmware 241
    // shows as 2.4, its last digit dropped, and revision 0 adds nothing.
    set_controller(type_qs3, "QS3 Serial Touch Controller", "Q30241", "QM300040", 241, 0);
    // The rate is stored divided by ten, so 960 shows as 9600; line control 0x03 shows as N81.
    port_config = PortConfig{960, 0x2F8, 3, 0x03, 1, 1};
    show_status(window_);
    const std::string expected[15] = {
        "      Touch Screen Status",
        "",
        " Model .............. QS3 Seria", // cut at the frame
        " Output Identity .... Q30241",
        " Unit Type .......... QM300040",
        " Firmware Version ... 2.4",
        " Self Test .......... OK",
        "",
        " Connection ......... COM2",
        " Baud Rate .......... 9600",
        " Parameters ......... N81",
        "",
        " Video Adapter ...... VGA",
        " Graphics Mode ...... 640x480",
        " Colors ............. 16",
    };
    expect_lines(expected);
}

TEST_F(StatusWindowTest, ControllerOnMousePortAndCustomPort) {
    controller_found = 1;
    // The empty identity and unit type must show as n/a, while the self test of this family reads
    // None.
    set_controller(type_zrb, "ZR-B", "", "", 302, 'A', 8811);
    // A rate of 120 is stored, yet the baud rate and parameter lines must stay blank for a PS/2
    // connection.
    port_config = PortConfig{120, 0x60, 12, 0, 1, 96};
    show_status(window_);
    const std::string expected[15] = {
        "      Touch Screen Status",
        "",
        " Model .............. ZR-B",
        " Output Identity .... n/a",
        " Unit Type .......... n/a",
        " Firmware Version ... 3.0A \xE1",
        " Self Test .......... None",
        "",
        " Connection ......... PS/2",
        "",
        "",
        "",
        " Video Adapter ...... VGA",
        " Graphics Mode ...... 640x480",
        " Colors ............. 16",
    };
    expect_lines(expected);

    port_config = PortConfig{240, 0x2A8, 5, 0x1A, 1, -1};
    show_status(window_);
    EXPECT_EQ(line(9), padded(" Connection ......... Custom"));
    EXPECT_EQ(line(10), padded(" Baud Rate .......... 2400"));
    EXPECT_EQ(line(11), padded(" Parameters ......... E71"));
}

TEST(FirmwareLineTest, RevisionAndBetaSign) {
    struct Case {
        uint16_t firmware;
        uint8_t revision;
        const char* text;
    };
    // The last digit of the firmware number is dropped: 1234 gives 12.3. A nonzero revision is
    // printed followed by a space and the beta sign; a blank counts as a revision, hence the two
    // spaces after 1.5.
    const Case cases[] = {
        {210, 0, "Firmware Version ... 2.1"},
        {210, 'A', "Firmware Version ... 2.1A \xE1"},
        {150, ' ', "Firmware Version ... 1.5  \xE1"},
        {1234, 0, "Firmware Version ... 12.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_controller(type_qs3, "QS3", "", "", c.firmware, c.revision);
        char buffer[40];
        format_firmware_line(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(SelfTestTest, FromUnitType) {
    struct Case {
        const char* name;
        uint8_t type;
        uint16_t firmware;
        const char* unit;
        const char* text;
    };
    // The last two of eight characters are a hex byte of result bits. 0x40 alone is a pass, except
    // on a PX7 with firmware 200, where 201 already passes. Bits 2 and 4 are worded differently
    // for a PX7. In the last row 0x17 sets bits 0, 1, 2 and 4, and bit 0 wins.
    const Case cases[] = {
        {"six characters", type_qs3, 241, "QM3000", "n/a"},
        {"passed", type_qs3, 241, "QM300040", "OK"},
        {"RAM", type_qs3, 241, "QM300001", "RAM"},
        {"0x40 on early PX7", type_px7, 200, "PX700040", "NOVRAM"},
        {"0x40 on later PX7", type_px7, 201, "PX700040", "OK"},
        {"bit 3", type_qs3, 241, "QM300008", "NOVRAM"},
        {"bit 7", type_px7, 220, "PX700080", "NOVRAM"},
        {"bit 4 on PX7", type_px7, 220, "PX700010", "ASIC"},
        {"bit 4 elsewhere", type_ov620, 200, "MT620010", "H/W"},
        {"bit 2 on PX7", type_px7, 220, "PX700004", "AtoD"},
        {"bit 2 elsewhere", type_qs3, 241, "QM300004", "PWM"},
        {"bit 1", type_qs3, 241, "QM300002", "ROM"},
        {"RAM before the rest", type_qs3, 241, "QM300017", "RAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_controller(c.type, "", "", c.unit, c.firmware, 0);
        EXPECT_STREQ(self_test_text(), c.text);
    }
}

TEST(SelfTestTest, AskedWithOsWithoutUnitType) {
    struct Case {
        const char* name;
        std::string reply;
        const char* text;
    };
    // The character after 0x01 carries the same bits: '@' is 0x40 and passes, 'H' is 0x48 and adds
    // bit 3. Literals are split before A, D, B and 1 because a \x escape takes in every hex digit
    // that follows it.
    const Case cases[] = {
        {"passed", "\x01@\r", "OK"},
        {"RAM",
         "\x01"
         "A\r",
         "RAM"},
        {"NOVRAM", "\x01H\r", "NOVRAM"},
        {"ASIC", "\x01P\r", "ASIC"},
        {"AtoD",
         "\x01"
         "D\r",
         "AtoD"},
        {"ROM",
         "\x01"
         "B\r",
         "ROM"},
        {"refused",
         "\x01"
         "1\r",
         "n/a"},
        {"silent", "", "n/a"},
        {"too long", "\x01@@@@\r", "n/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row gives an empty reply queue and an empty record of received bytes,
        // so the check below sees this row's command alone.
        test::LinkRig rig;
        reply_timeout = 12;
        set_controller(type_qs, "QS", "A30195", "", 195, ' ');
        // The silent row queues an empty reply: the CR uses it up, but no byte is sent.
        rig.reply(c.reply);
        EXPECT_STREQ(self_test_text(), c.text);
        // Holds for the failing rows as well: the request goes out exactly once, without a retry.
        EXPECT_EQ(rig.received(), "\x01OS\r");
    }
}

TEST(SelfTestTest, NoneWithoutUnitTypeOutsideTheFamily) {
    test::LinkRig rig;
    set_controller(type_n8811, "N8811", "F10110", "", 110, ' ', family_n8811);
    EXPECT_STREQ(self_test_text(), "None");
    // Gives a wrongly sent command time to reach the peer; without this wait, bytes still on the
    // line would go unnoticed.
    rig.run_ticks(1);
    EXPECT_EQ(rig.received(), "");
}

class VideoTest : public UiTest {
  protected:
    VideoTest() : UiTest(false) {}
};

TEST_F(VideoTest, ProbeChoosesTheModeByAdapter) {
    struct Case {
        const char* name;
        int adapter;
        uint16_t requested;
        const char* adapter_text;
        uint16_t mode;
    };
    // A requested mode counts for SVGA only: 0x105 is kept there, while VGA turns 0x103 into 0x12
    // and EGA turns 0x101 into 0.
    const Case cases[] = {
        {"no graphics on the display", -1, 0, "UNKNOWN", 0},
        {"SVGA, default", 0x88, 0, "SVGA", 0x12},
        {"SVGA, requested mode", 0x88, 0x105, "SVGA", 0x105},
        {"VGA always gets 0x12", 0x08, 0x103, "VGA", 0x12},
        {"other adapter", 0x04, 0x101, "EGA", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_machine(true, true, c.adapter);
        // Neither value is an expected result, so rows that expect 0 show that the probe really
        // writes both variables.
        graphics_mode = 0x999;
        font_loaded = 1;
        graphics_probe(c.requested);
        EXPECT_STREQ(adapter_name(), c.adapter_text);
        EXPECT_EQ(graphics_mode, c.mode);
        EXPECT_EQ(font_loaded, 0);
    }
}

TEST(VideoNamesTest, AdapterNames) {
    struct Case {
        uint16_t code;
        const char* name;
    };
    // 0x42, 0x44 and 0x48 are the CGA, EGA and VGA codes plus 0x40, which puts an O before the
    // name. 0x80 means nothing without the VGA bit.
    const Case cases[] = {{0x88, "SVGA"}, {0x08, "VGA"},  {0x04, "EGA"},     {0x02, "CGA"},
                          {0x20, "HGC"},  {0x10, "MCGA"}, {0x01, "MDA"},     {0x42, "OCGA"},
                          {0x44, "OEGA"}, {0x48, "OVGA"}, {0x00, "UNKNOWN"}, {0x80, "UNKNOWN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        adapter_code = c.code;
        EXPECT_STREQ(adapter_name(), c.name);
    }
}

TEST(VideoNamesTest, ModeNames) {
    struct Case {
        uint16_t mode;
        const char* resolution;
        const char* colours;
    };
    // 0x106 lies between known modes, so a lookup by range instead of by exact value would fail
    // here.
    const Case cases[] = {
        {0x12, "640x480", "16"},     {0x101, "640x480", "256"}, {0x102, "800x600", "16"},
        {0x103, "800x600", "256"},   {0x104, "1024x768", "16"}, {0x105, "1024x768", "256"},
        {0x107, "1280x1024", "256"}, {0, "UNKNOWN", "UNKNOWN"}, {0x106, "UNKNOWN", "UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        set_graphics_mode(c.mode);
        EXPECT_STREQ(mode_resolution_name(), c.resolution);
        EXPECT_STREQ(mode_colours_name(), c.colours);
    }
}

} // namespace
