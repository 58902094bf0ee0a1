// The program's start-up paths, run whole on the headless display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "common/run_options.h"
#include "common/state.h"
#include "link/channel.h"
#include "params/transport.h"
#include "pc/dos.h"
#include "pc/serial_ports.h"
#include "pc/uart16550.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"
#include "ui/screen.h"

namespace {

TEST(Startup, FrequencyPathWithoutControllerEndsWith255AndSummary) {
    test::ProgramRun run;
    EXPECT_EQ(run.run({"/F"}), 255);
    EXPECT_EQ(run.out(), "Cannot find controller (status -1)\n");
}

TEST(Startup, FrequencyPathWinsOverCalibrate) {
    test::ProgramRun run;
    EXPECT_EQ(run.run({"/F", "/CAL"}), 255);
    EXPECT_EQ(run.out(), "Cannot find controller (status -1)\n");
}

TEST(Startup, BadSwitchPrintsHelpAndTouchesNothing) {
    test::ProgramRun run;
    pc::FarPtr user_tick = run.machine().vector(0x1C);
    EXPECT_EQ(run.run({"/X"}), 1);
    EXPECT_EQ(run.out().rfind("\n\x04 ORVICAL \x04\n", 0), 0u) << run.out();
    EXPECT_EQ(run.machine().vector(0x1C), user_tick);
    EXPECT_FALSE(run.machine().display_open()) << "the screen was not touched";
    EXPECT_EQ(run.out().find("Cannot find"), std::string::npos);
}

TEST(Startup, InteractivePathShowsTitleAndStatusWindowAndEscapeEnds) {
    test::ProgramRun run("wait \"Find Touch Screen Error\" 60000\nkey Enter\nkey Esc\n");
    run.capture_at("a menu choice");
    pc::FarPtr user_tick = run.machine().vector(0x1C);
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured());

    EXPECT_EQ(run.snapshot_row(8, 15, 25), "\x04 ORVICAL \x04");
    EXPECT_EQ(run.snapshot_row(9, 3, 36), "Touch Screen Configuration Utility");
    EXPECT_EQ(run.snapshot_row(10, 15, 25), "Version 7.3");
    std::string notice = maker_notice;
    int notice_col = 40 - int(notice.size()) / 2;
    EXPECT_EQ(run.snapshot_row(23, notice_col, notice_col + int(notice.size()) - 1), notice);

    // Work area and status line colours, the status window with its frame.
    EXPECT_EQ(run.snapshot_attr(2, 1), 0x1F);
    EXPECT_EQ(run.snapshot_attr(24, 80), 0x1F);
    EXPECT_EQ(run.snapshot_attr(25, 1), 0x70);
    EXPECT_EQ(run.snapshot_char(4, 45), 218);
    EXPECT_EQ(run.snapshot_char(20, 77), 217);
    EXPECT_EQ(run.snapshot_attr(12, 60), 0x71);
    // Its shadow in 0x07 over the work area: columns 78-79 from its second
    // row down, and row 21 from its third column on (w window, s shadow,
    // . work area).
    auto attr_map = [&run](int row, int first, int last) {
        std::string map;
        for (int col = first; col <= last; ++col) {
            const uint8_t a = run.snapshot_attr(row, col);
            map += a == 0x71 ? 'w' : a == shadow_attr ? 's' : a == 0x1F ? '.' : '?';
        }
        return map;
    };
    std::string right_band, want_right;
    for (int row = 3; row <= 22; ++row) {
        right_band += attr_map(row, 76, 80) + "|";
        want_right += row == 3 || row == 22 ? ".....|"
                      : row == 4            ? "ww...|"
                      : row == 21           ? "ssss.|"
                                            : "wwss.|";
    }
    EXPECT_EQ(right_band, want_right);
    EXPECT_EQ(attr_map(21, 44, 80), "..." + std::string(33, 's') + ".");

    // Shut-down gives back the DOS screen and the user tick.
    EXPECT_EQ(run.machine().vector(0x1C), user_tick);
    EXPECT_EQ(run.machine().text_screen().cells[2 * (7 * 80 + 16)], ' ');
    EXPECT_EQ(run.machine().text_screen().cells[2 * (1 * 80) + 1], 0x07);
    EXPECT_EQ(run.out(), "");
}

// The program as started with the controller's port already open, as a
// search leaves it.
int main_with_channel_open(int argc, char** argv) {
    if (channel_open(0, &channel_area.block, 0x3F8, 4, 960, 0x03, channel_rx_size,
                     channel_tx_size) != 0)
        return 99;
    return orvical_main(argc, argv);
}

TEST(Startup, ShutDownGivesBackTheSerialPort) {
    test::ProgramRun run;
    run.ports().add_uart(0x3F8, 4);
    const pc::FarPtr irq4_vector = run.machine().vector(0x0C);
    std::vector<std::string> strings{"orvical"};
    std::vector<char*> argv{strings[0].data(), nullptr};
    EXPECT_EQ(pc::run_program(run.machine(), main_with_channel_open, 1, argv.data()), 0);
    EXPECT_EQ(channel_table[0], nullptr) << "channel 0 left open";
    EXPECT_EQ(run.machine().vector(0x0C), irq4_vector);
}

TEST(Startup, BindsTheParameterImagesToTheControllerRecord) {
    test::ProgramRun run;
    for (ParamBlock* b : {&working_block, &original_block, &original_pen_block}) {
        b->controller = nullptr;
        b->state = block_valid | block_changed;
    }
    EXPECT_EQ(run.run({}), 0);
    for (ParamBlock* b : {&working_block, &original_block, &original_pen_block}) {
        EXPECT_EQ(b->controller, &controller_info);
        EXPECT_EQ(b->state, 0);
    }
}

TEST(Startup, InteractivePathEndsUnattendedWithoutHanging) {
    test::ProgramRun run; // no input: the menu gets Escape
    EXPECT_EQ(run.run({}), 0);
}

TEST(Startup, ExitSummaryLabels) {
    struct Case {
        const char* name;
        int16_t port_index;
        uint16_t base, irq;
        uint16_t found;
        int16_t result;
        const char* expected;
    } cases[] = {
        {"not found", 0, 0x3F8, 4, 0, -1, "Cannot find controller (status -1)\n"},
        {"custom base", -1, 0x2A8, 5, 1, 2,
         "Custom com port(BaseAddress:2a8 Irq:5)  Frequency set to 45.5 kHz (status 3)\n"},
        {"COM2 error", 1, 0x2F8, 3, 1, -1, "COM2: Error setting frequency (status 0)\n"},
    };
    pc::MachineConfig config;
    auto output = std::make_shared<host::CapturedOutput>();
    config.output = output;
    pc::Machine machine(config);
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_options.frequency_only = 1;
        port_config.port_index = c.port_index;
        port_config.base = c.base;
        port_config.irq = c.irq;
        controller_found = c.found;
        frequency_result = c.result;
        std::snprintf(chosen_label, sizeof chosen_label, "45.5");
        exit_summary();
        EXPECT_EQ(output->out_text().substr(seen), c.expected);
        seen = output->out_text().size();
    }
    run_options.frequency_only = 0;
    exit_summary();
    EXPECT_EQ(output->out_text().size(), seen) << "prints only on the frequency path";
}

} // namespace

namespace {

TEST(Startup, DiagnosticsShowFreeMemoryOnRow3) {
    // The option summary takes a key first, then the main loop starts.
    test::ProgramRun run("key Enter\nkey Esc\n");
    run.capture_at("a menu choice");
    EXPECT_EQ(run.run({"//"}), 0);
    ASSERT_TRUE(run.captured());
    char expected[48];
    std::snprintf(expected, sizeof expected, "(%u max avail mem)",
                  unsigned(run.snapshot_heap_free()));
    EXPECT_EQ(run.snapshot_row(3, 2, 1 + int(std::strlen(expected))), expected);
    EXPECT_LT(run.snapshot_heap_free(), run.machine().heap().largest_free())
        << "the windows' memory is not counted";
}

} // namespace

namespace {

TEST(Startup, FrequencyPathFindsAnAttachedController) {
    test::ProgramRun run;
    run.attach_sim("model=QS3,port=COM2");
    int status = run.run({"/F"});
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(port_config.port_index, 1);
    // The simulated QS3 is quietest at 41.9 kHz, row 8 of its list.
    EXPECT_EQ(run.out(), "COM2: Frequency set to 41.9 kHz (status 9)\n");
    EXPECT_EQ(status, 9);
    EXPECT_NE(run.controller().commands().size(), 0u);
    EXPECT_EQ(run.controller().commands().front(), "Z");
}

} // namespace

namespace {

// The frequency path colours the work area and the status line before it
// searches; the calibrate path leaves the work area as the interface start-up
// left it and both attributes at 0, so its status messages come in 0. Both
// show the search's spinner on row 25, which is where the screen is looked
// at.
TEST(Startup, OnlyTheFrequencyPathColoursTheScreen) {
    struct Case {
        const char* name;
        const char* path_switch;
        uint8_t work_area, status_line; // attributes on the screen
        uint16_t screen_attr;           // as the program keeps it
    } cases[] = {
        {"/F colours", "/F", 0x1F, 0x70, 0x1F},
        {"/CAL does not", "/CAL", 0x07, 0x00, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::fresh_program_state();
        test::ProgramRun run;
        test::ScreenWatch watch(run.machine(), test::ScreenWatch::row_shows(25, "Polling"));
        run.run({c.path_switch});
        ASSERT_TRUE(watch.seen()) << "no search spinner";
        for (int row : {2, 13, 24})
            for (int col : {1, 40, 80}) {
                SCOPED_TRACE(testing::Message() << row << "," << col);
                EXPECT_EQ(watch.attr(row, col), c.work_area);
            }
        EXPECT_EQ(watch.attr(25, 1), c.status_line);
        EXPECT_EQ(watch.attr(25, 80), c.status_line);
        EXPECT_EQ(screen_attr, c.screen_attr);
        EXPECT_EQ(status_line_attr, c.status_line);
    }
}

TEST(Startup, InteractivePathHidesTheMousePointer) {
    test::fresh_program_state();
    test::ProgramRun run("wait \"Find Touch Screen Error\" 60000\nkey Enter\nkey Esc\n");
    test::ScreenWatch watch(run.machine(), test::ScreenWatch::waiting_for("a menu choice"));
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(watch.seen());
    ASSERT_TRUE(run.machine().mouse().present);
    // The interface start-up shows the pointer (counter 0); the interactive
    // path hides it once, and every drawing call pairs its hide and show.
    EXPECT_EQ(watch.mouse_show_counter(), -1) << "the pointer is drawn in the menu";
}

// With // the main loop writes the free-memory line on every turn. The test
// draws over row 3 while the first menu pass waits, as any other screen
// would; the second pass must show the line again, with the figure of then.
TEST(Startup, DiagnosticsRewriteTheFreeMemoryLineOnEveryTurn) {
    test::fresh_program_state();
    // A controller on COM1, given by /C1: the option summary takes a key,
    // the one polling line another. In the menu, q (no menu key) turns the
    // loop once more and Escape ends it.
    test::ProgramRun run("key Enter\nkey x\nwait \"found on COM1\" 60000\n"
                         "sleep 500\nkey q\nsleep 500\nkey Esc\n");
    run.attach_sim("model=QS3,port=COM1");
    pc::Machine& machine = run.machine();
    int menu_polls = 0;
    size_t heap_free = 0;
    test::on_every_poll(machine, [&] {
        if (!machine.question() || std::strcmp(machine.question(), "a menu choice") != 0) return;
        if (menu_polls++ == 0) {
            uint8_t* row3 = machine.video(0xB800) + 2 * 160;
            for (int col = 0; col < 80; ++col)
                row3[2 * col] = '#';
        }
        heap_free = machine.heap().largest_free();
    });
    test::ScreenWatch last_menu(machine, test::ScreenWatch::waiting_for("a menu choice"),
                                test::ScreenWatch::Keep::last);
    EXPECT_EQ(run.run({"//", "/C1"}), 0);
    ASSERT_TRUE(last_menu.seen());
    EXPECT_EQ(machine.invented_answers(), 0u) << "the script went differently";
    EXPECT_GT(menu_polls, 1);

    char expected[48];
    std::snprintf(expected, sizeof expected, "(%u max avail mem)", unsigned(heap_free));
    EXPECT_EQ(last_menu.text(3, 2, 1 + int(std::strlen(expected))), expected) << last_menu.dump();
    EXPECT_EQ(last_menu.ch(3, 1), '#') << "text only, from column 2";
}

} // namespace

namespace {

// Shut-down gives the serial port back while the timer hook is still in
// place: the last register write of the channel's close happens before the
// user tick vector is restored.
TEST(Startup, ShutDownClosesTheChannelBeforeTheTimerHookGoesOut) {
    test::fresh_program_state();
    test::ProgramRun run;
    run.attach_sim("model=QS3,port=COM1");
    pc::Machine& machine = run.machine();
    pc::Uart16550* uart = run.ports().uart_at(0x3F8);
    ASSERT_NE(uart, nullptr);
    const pc::FarPtr user_tick = machine.vector(0x1C);
    struct Write {
        unsigned reg;
        uint8_t value;
        bool hooked;
    };
    std::vector<Write> writes;
    // Sits over the UART's ports and passes every access on to it.
    machine.ports().map(
        0x3F8, 0x3FF, [uart](uint16_t port) { return uart->read(port - 0x3F8u); },
        [&](uint16_t port, uint8_t value) {
            writes.push_back({port - 0x3F8u, value, machine.vector(0x1C) != user_tick});
            uart->write(port - 0x3F8u, value);
        });

    EXPECT_EQ(run.run({"/F"}), 9);
    ASSERT_EQ(controller_found, 1) << "the search went differently";
    ASSERT_FALSE(writes.empty());
    // The close ends by putting back the modem control register.
    EXPECT_EQ(writes.back().reg, 4u);
    EXPECT_TRUE(writes.back().hooked) << "the timer hook went out before the port was closed";
    EXPECT_EQ(machine.vector(0x1C), user_tick);
    EXPECT_EQ(channel_table[0], nullptr);
}

} // namespace
