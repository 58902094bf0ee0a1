// A simulated controller on a UART's line, driven through the UART's
// registers as a program would.
#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "host/headless.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/search.h"
#include "params/transport.h"
#include "pc/graphics.h"
#include "pc/pc.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_run.h"

namespace {

constexpr uint16_t com1 = 0x3F8;

void set_line(uint16_t divisor, uint8_t lcr) {
    pc::outp(com1 + 3, 0x80 | lcr);
    pc::outp(com1 + 0, uint8_t(divisor));
    pc::outp(com1 + 1, uint8_t(divisor >> 8));
    pc::outp(com1 + 3, lcr);
}

// Sends a command line and collects what comes back within `wait_us`.
std::string exchange(pc::Machine& m, const std::string& command, uint64_t wait_us) {
    std::string out = "\x01" + command + "\r";
    for (char c : out) {
        while (!(pc::inp(com1 + 5) & 0x20))
            pc::idle();
        pc::outp(com1, uint8_t(c));
    }
    std::string reply;
    uint64_t until = m.now_us() + wait_us;
    while (m.now_us() < until) {
        if (pc::inp(com1 + 5) & 0x01)
            reply += char(pc::inp(com1));
        else
            pc::idle();
    }
    return reply;
}

TEST(SimAttach, ProbeAnsweredAtMatchingSettingsOnly) {
    struct Case {
        const char* name;
        const char* sim;
        uint16_t divisor;
        uint8_t lcr;
        bool answered;
    } cases[] = {
        {"9600 8N1 both", "model=QS3,port=COM1,baud=9600,format=8N1", 12, 0x03, true},
        {"2400 7E1 both", "model=QS3,port=COM1,baud=2400,format=7E1", 48, 0x1A, true},
        {"rate mismatch", "model=QS3,port=COM1,baud=2400,format=8N1", 12, 0x03, false},
        {"7E1 controller, 8N1 UART", "model=QS3,port=COM1,baud=9600,format=7E1", 12, 0x03, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramRun run;
        run.attach_sim(c.sim);
        set_line(c.divisor, c.lcr);
        std::string reply = exchange(run.machine(), "Z", 200000);
        if (c.answered) {
            EXPECT_EQ(reply, "\x01"
                             "0\r");
            EXPECT_EQ(run.controller().commands(), std::vector<std::string>{"Z"});
        } else {
            EXPECT_NE(reply, "\x01"
                             "0\r");
            EXPECT_TRUE(run.controller().commands().empty() ||
                        run.controller().commands()[0] != "Z");
        }
    }
}

TEST(SimAttach, TouchFromATestReachesTheUartWhileTheProgramOnlyListens) {
    test::ProgramRun run;
    run.attach_sim("model=QS3,port=COM1");
    set_line(12, 0x03);
    // Nothing sent to the controller: only the touch gives it output.
    run.controller().touch(1024, 512, 1, run.machine().now_us());
    std::string bytes;
    uint64_t until = run.machine().now_us() + 100000;
    while (run.machine().now_us() < until) {
        if (pc::inp(com1 + 5) & 0x01)
            bytes += char(pc::inp(com1));
        else
            pc::idle();
    }
    // One sample and the lift-off, in Tablet format.
    EXPECT_EQ(bytes, std::string("\xC0\x00\x40\x00\x20"
                                 "\x80\x00\x40\x00\x20",
                                 10));
}

TEST(SimAttach, ProgramFindsAControllerThatIsTouchedDuringTheSearch) {
    run_options = RunOptions{};
    port_config = PortConfig{};
    controller_found = 0;
    originals_read = 0;
    reply_timeout = 15;
    controller_info = ControllerInfo{};
    working_block = original_block = original_pen_block = ParamBlock{&controller_info, 0, 0, {}};
    // A long touch, 20 ms after every pause of the dialogue (the search
    // waits half a second after reading the blocks), cut by each command.
    test::SimRig rig("model=PX7,port=COM1,touch=1000/1000/1000/20", false);
    find_touch_screen();
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(controller_info.type, 3);
    EXPECT_EQ(originals_read, 1);
    EXPECT_EQ(original_pen_block.data[24], 45);
    EXPECT_EQ(original_block.data[24], 30);
}

TEST(SimAttach, SensorsAreTheTouchScreenInFrontOfTheDisplay) {
    test::SimRig rig("model=QS3,port=COM1;model=QS,port=COM2", false, "",
                     std::make_shared<host::HeadlessDisplay>(host::Script{}));
    pc::Machine& m = rig.machine();
    EXPECT_TRUE(m.touch_screen());
    // Each graphics mode tells every sensor the picture's size.
    ASSERT_EQ(pc::graphics::set_video_mode(pc::graphics::mode_800x600x256), 1);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.controller(i).display().width, 800);
        EXPECT_EQ(rig.controller(i).display().height, 600);
    }
    // The pointer is a finger on all of them, held until lifted.
    m.touch(400, 300, true);
    EXPECT_TRUE(rig.controller(0).finger_is_down());
    EXPECT_TRUE(rig.controller(1).finger_is_down());
    m.touch(400, 300, false);
    EXPECT_FALSE(rig.controller(1).finger_is_down());
    pc::graphics::set_video_mode(pc::graphics::mode_text_colour);
}

TEST(SimAttach, NoSimulatedControllerNoTouchScreen) {
    test::ProgramRun run;
    EXPECT_FALSE(run.machine().touch_screen());
}

} // namespace
