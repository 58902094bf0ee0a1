/*
 * Checks how command line switches become port settings and run options, and what the program
 * prints and returns as a result. Most cases call the parser directly with a counting help printer
 * and compare the two global structures as text. The help screen cases instead run a small program
 * inside the machine, so that real output and the exit status can be checked. The globals, the
 * help counter and the current machine are shared, so a fresh run resets them together. Run
 * options are cleared by each parse but the port is not, which is why loops over port cases reset
 * it themselves.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "pc/machine.h"

namespace {

// Queued before each parse that is expected to stop at a "press any key" prompt.
constexpr uint16_t enter_key = 0x1C0D;

// Readable forms, so that a failing case shows every field at once.
std::string describe(const PortConfig& p) {
    char text[128];
    std::snprintf(text, sizeof text, "baud_div10=%u base=%03X irq=%u line_control=%02X fixed=%u",
                  p.baud_div10, p.base, p.irq, p.line_control, p.fixed);
    return text;
}

// The text follows the order of the initialisers in the cases below, so a printed difference can
// be matched to its column in the table.
std::string describe(const RunOptions& r) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "quiet=%u cal=%u freq=%u diag=%u ex=%u lin=%u video=%03X heron=%u egret=%u",
                  r.quiet, r.calibrate_only, r.frequency_only, r.diagnostics, r.extended_functions,
                  r.sensor_linearization, r.video_mode, r.heron_requested, r.egret_requested);
    return text;
}

unsigned help_calls = 0;
// Stands in for print_help in the direct parser tests: it prints nothing and waits for no key, so
// the output stays empty and the number of calls can be checked.
void count_help() {
    ++help_calls;
}

// Turns the parser's result round into an exit status: 1 for accepted becomes 0, and 0 for refused
// becomes 1.
int parse_then_exit_main(int argc, char** argv) {
    return parse_command_line(argc, argv, print_help) ? 0 : 1;
}

class OptionsTest : public ::testing::Test {
  protected:
    OptionsTest() { fresh_run(); }

    // A new machine (empty standard output and keyboard) and the port as
    // the program loads it.
    void fresh_run() {
        machine_.reset(); // only one machine is current at a time
        pc::MachineConfig cfg;
        // With virtual time a wait for a key does not hold up the test in real time.
        cfg.clock = std::make_shared<host::VirtualClock>();
        // The fixture keeps its own share of the output, so the text can be read while the machine
        // is also writing to it.
        output_ = std::make_shared<host::CapturedOutput>();
        cfg.output = output_;
        machine_ = std::make_unique<pc::Machine>(cfg);
        // These are globals that outlive the machine, so a new machine alone would not give a
        // clean start.
        port_config = PortConfig{};
        run_options = RunOptions{};
        help_calls = 0;
    }

    // Parses `args` as the switches after the program name.
    int parse(std::vector<const char*> args) {
        // The parser takes the first argument as the program name. Without this entry the first
        // switch of a case would be skipped.
        args.insert(args.begin(), "ORVICAL");
        return parse_command_line(static_cast<int>(args.size()), args.data(), count_help);
    }

    // Runs a program that only parses its switches, as start-up does, and
    // returns its exit status.
    int run(const std::vector<const char*>& args) {
        // The arguments must be writable here, so they are copied into strings. All strings are
        // added before any pointer is taken, because growing the vector moves them and would leave
        // earlier pointers dangling.
        std::vector<std::string> storage{"ORVICAL"};
        for (const char* a : args)
            storage.emplace_back(a);
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        return pc::run_program(*machine_, parse_then_exit_main, static_cast<int>(argv.size()),
                               argv.data());
    }

    const std::string& output() const { return output_->out_text(); }

    std::shared_ptr<host::CapturedOutput> output_;
    std::unique_ptr<pc::Machine> machine_;
};

// With no switches at all even the port defaults are not filled in; the port stays as a plain
// PortConfig. Compare the "/q" case below, where one switch is enough to apply them.
TEST_F(OptionsTest, NoArgumentsLeaveThePortUnsetAndPrintNothing) {
    EXPECT_EQ(parse({}), 1);
    EXPECT_EQ(describe(port_config), describe(PortConfig{}));
    EXPECT_EQ(help_calls, 0u);
    EXPECT_EQ(output(), "");
}

// baud_div10 is the rate divided by ten, so 9600 is 960. In line_control 8 data bits give 03 and 7
// give 02, two stop bits add 04 and even parity adds 18, all in hex: "/D7 /PE /S2" is 02 + 18 + 04
// = 1E. The rate 75136 passes because its low 16 bits are 75136 - 65536 = 9600. The last field is
// 1 as soon as a port switch was accepted, even one that repeats a default.
TEST_F(OptionsTest, AcceptedSwitchesSetThePort) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        PortConfig expected;
    };
    // Fields: baud_div10, base, irq, line_control, fixed.
    const Case cases[] = {
        {"quiet only applies defaults but stays unfixed", {"/q"}, {960, 0x3F8, 4, 0x03, 0}},
        {"COM2 with IRQ5", {"/C2", "/I5"}, {960, 0x2F8, 5, 0x03, 1}},
        {"explicit IRQ before COM wins", {"/I5", "/C2"}, {960, 0x2F8, 5, 0x03, 1}},
        {"explicit base before COM wins", {"/A2E8", "/C1"}, {960, 0x2E8, 4, 0x03, 1}},
        {"switch name compared without case", {"/c3"}, {960, 0x3E8, 5, 0x03, 1}},
        {"COM7 takes its IRQ from the table", {"/C7"}, {960, 0x3E0, 11, 0x03, 1}},
        {"mouse port", {"/M"}, {960, 0x60, 12, 0x03, 1}},
        {"base after mouse port keeps IRQ12", {"/M", "/A3F8"}, {960, 0x3F8, 12, 0x03, 1}},
        {"mouse port after base overwrites it", {"/A3F8", "/M"}, {960, 0x60, 12, 0x03, 1}},
        {"lowest base", {"/A200"}, {960, 0x200, 4, 0x03, 1}},
        {"highest base, lower-case hex", {"/a3f8"}, {960, 0x3F8, 4, 0x03, 1}},
        {"hex stops at a non-hex character", {"/A2F8h"}, {960, 0x2F8, 4, 0x03, 1}},
        {"IRQ2 is taken as IRQ9", {"/I2"}, {960, 0x3F8, 9, 0x03, 1}},
        {"IRQ15", {"/I15"}, {960, 0x3F8, 15, 0x03, 1}},
        {"9600 baud", {"/B9600"}, {960, 0x3F8, 4, 0x03, 1}},
        {"19200 baud", {"/B19200"}, {1920, 0x3F8, 4, 0x03, 1}},
        {"1200 baud after blanks", {"/B 1200"}, {120, 0x3F8, 4, 0x03, 1}},
        {"rate compared as 16 bits", {"/B75136"}, {960, 0x3F8, 4, 0x03, 1}},
        {"7 then 8 data bits are ORed", {"/D7", "/D8"}, {960, 0x3F8, 4, 0x03, 1}},
        {"7 data bits", {"/D7"}, {960, 0x3F8, 4, 0x02, 1}},
        {"odd then even parity gives even", {"/PO", "/PE"}, {960, 0x3F8, 4, 0x1B, 1}},
        {"parity letter without case", {"/pe"}, {960, 0x3F8, 4, 0x1B, 1}},
        {"no parity is still a port switch", {"/PN"}, {960, 0x3F8, 4, 0x03, 1}},
        {"two stop bits", {"/S2"}, {960, 0x3F8, 4, 0x07, 1}},
        {"7E2", {"/D7", "/PE", "/S2"}, {960, 0x3F8, 4, 0x1E, 1}},
        {"run switches do not fix the port",
         {"/L", "/Q", "/V2", "/EX", "/F", "/CAL", "/HERON"},
         {960, 0x3F8, 4, 0x03, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser keeps the port from one call to the next, so settings of the previous case
        // would otherwise show up in this one.
        port_config = PortConfig{};
        help_calls = 0;
        EXPECT_EQ(parse(c.args), 1);
        EXPECT_EQ(describe(port_config), describe(c.expected));
        EXPECT_EQ(help_calls, 0u);
    }
}

// Run options need no reset between cases, since each parse clears them. The video digit is
// translated, not stored: /V1 gives 12H, /V2 gives 101H and /V6 gives 105H, while /V0 puts back 0.
TEST_F(OptionsTest, AcceptedSwitchesSetTheRunOptions) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        RunOptions expected;
    };
    // Fields: quiet, calibrate, frequency, diagnostics, extended,
    // linearization, video mode, Heron, Egret.
    const Case cases[] = {
        {"quiet with a tail", {"/QUIET"}, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"calibrate without case", {"/cal"}, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"frequency and calibrate", {"/F", "/CAL"}, {0, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"diagnostics", {"//"}, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"extended and linearization", {"/EX", "/L"}, {0, 0, 0, 0, 1, 1, 0, 0, 0}},
        {"video mode 1", {"/V1"}, {0, 0, 0, 0, 0, 0, 0x12, 0, 0}},
        {"video mode 2", {"/V2"}, {0, 0, 0, 0, 0, 0, 0x101, 0, 0}},
        {"video mode 6", {"/V6"}, {0, 0, 0, 0, 0, 0, 0x105, 0, 0}},
        {"video mode 0 after 6", {"/V6", "/V0"}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Heron alone", {"/heron"}, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"Egret alone, twice", {"/EGRET", "/EGRET"}, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_->push_key(enter_key); // for the summary of "//"
        EXPECT_EQ(parse(c.args), 1);
        EXPECT_EQ(describe(run_options), describe(c.expected));
    }
}

// The second parse drops quiet and the video mode of the first, and leaves only linearization set.
// COM2's base 2F8H and the fixed mark survive it.
TEST_F(OptionsTest, EveryCallStartsFromClearedRunOptionsButKeepsThePort) {
    ASSERT_EQ(parse({"/Q", "/C2", "/V3"}), 1);
    ASSERT_EQ(parse({"/L"}), 1);
    EXPECT_EQ(describe(run_options), describe(RunOptions{0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(port_config.base, 0x2F8);
    EXPECT_EQ(port_config.fixed, 1);
}

// The cases sit close to accepted input: 1FF and 3F9 are one outside the base range, and "/A0x3F8"
// stops at the x and yields 0. /CAL and /HERON must match whole, unlike /Q, which takes a tail.
// "/?" after another switch counts as a bad switch, and /HERON and /EGRET exclude each other in
// either order.
TEST_F(OptionsTest, BadSwitchesCallTheHelpPrinterOnceAndFail) {
    const std::vector<std::vector<const char*>> cases = {
        {"/I1"},
        {"/I6"},
        {"/I8"},
        {"/I13"},
        {"/I14"},
        {"/I16"},
        {"/I"},
        {"/A1FF"},
        {"/A3F9"},
        {"/A0x3F8"},
        {"/A"},
        {"/B9601"},
        {"/B300"},
        {"/C0"},
        {"/C8"},
        {"/Cxyz"},
        {"/D6"},
        {"/D"},
        {"/P"},
        {"/Px"},
        {"/S0"},
        {"/S3"},
        {"/V7"},
        {"/V-1"},
        {"/X"},
        {"/E"},
        {"/CALX"},
        {"/HERONS"},
        {"CAL"},
        {""},
        {"/Q", "/?"},
        {"/HERON", "/EGRET"},
        {"/EGRET", "/HERON"},
        {"//", "/X"},
    };
    for (const auto& args : cases) {
        std::string name;
        for (const char* a : args)
            name += std::string(a) + " ";
        SCOPED_TRACE(name);
        // The count is per case; together with the check for 1 it proves that a failure does not
        // call the printer twice.
        help_calls = 0;
        EXPECT_EQ(parse(args), 0);
        EXPECT_EQ(help_calls, 1u);
    }
    // A bad switch ends the run before any summary is shown.
    EXPECT_EQ(output(), "");
}

// What was parsed before the failure stays in force: quiet is still set after the call returns 0.
// Callers must therefore go by the return value and not by the options.
TEST_F(OptionsTest, ParsingStopsAtTheFirstBadSwitch) {
    EXPECT_EQ(parse({"/Q", "/X", "/C2", "/F"}), 0);
    EXPECT_EQ(run_options.quiet, 1);
    EXPECT_EQ(run_options.frequency_only, 0);
    EXPECT_EQ(port_config.base, 0x3F8) << "COM2 came after the bad switch";
}

// The counter is not reset between the two calls, so it reads 1 and then 2.
TEST_F(OptionsTest, HelpRequestOnlyAsExactFirstArgument) {
    EXPECT_EQ(parse({"/?", "/F"}), 0);
    EXPECT_EQ(help_calls, 1u);
    EXPECT_EQ(run_options.frequency_only, 0) << "nothing after /? is parsed";

    EXPECT_EQ(parse({"/?"}), 0);
    EXPECT_EQ(help_calls, 2u);
}

// With a null printer a bad switch is still reported through the return value 0, and nothing is
// written in place of the help.
TEST_F(OptionsTest, MissingHelpPrinterIsAllowed) {
    const char* argv[] = {"ORVICAL", "/X"};
    EXPECT_EQ(parse_command_line(2, argv, nullptr), 0);
    EXPECT_EQ(output(), "");
}

// "//" itself does not count as an option, so the heading still says that defaults are in use. The
// text ends at the prompt with no newline, and the key press adds nothing to it.
TEST_F(OptionsTest, DefaultSummaryIsPrintedWhole) {
    machine_->push_key(enter_key);
    EXPECT_EQ(parse({"//"}), 1);
    EXPECT_EQ(output(), "\nNo command line options, defaults:\n"
                        "COM1, Base 3F8H, IRQ4, 9600 Baud N81\n"
                        "Requested Video mode 000H\n"
                        "Quiet mode OFF\n"
                        "Calibrate No\n"
                        "Extended Functions disabled\n"
                        "Sensor Linearization disabled\n"
                        "\nPress any key to continue");
    EXPECT_EQ(machine_->keys_buffered(), 0u) << "the summary waits for one key";
}

// The heading follows the port's fixed mark: a line full of run options still reads "No command
// line options". The port name comes from the base address, so base 2E8H shows as COM4 although
// /C1 was given, with IRQ4 from COM1. A base that belongs to no COM port is called custom. The
// newlines inside the expected text tie each match to a whole line.
TEST_F(OptionsTest, SummaryShowsTheOptionsInForce) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        std::vector<const char*> expected_lines;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"mouse port",
         {"/M", "//"},
         {"\nCommand line options entered:\n", "\nMouse Port, IRQ12\n"},
         {"Base"}},
        {"base of COM4 shows as COM4",
         {"/A2E8", "/C1", "//"},
         {"\nCOM4, Base 2E8H, IRQ4, 9600 Baud N81\n"},
         {}},
        {"custom base and line format",
         {"/A300", "/B19200", "/D7", "/PE", "/S2", "//"},
         {"\nCustom COM port, Base 300H, IRQ4, 19200 Baud E72\n"},
         {}},
        {"odd parity and 1200 baud",
         {"/B1200", "/PO", "//"},
         {"\nCOM1, Base 3F8H, IRQ4, 1200 Baud O81\n"},
         {}},
        {"run options",
         {"/V2", "/Q", "/CAL", "/EX", "/L", "/HERON", "//"},
         {"\nNo command line options, defaults:\n", "\nRequested Video mode 101H\n",
          "\nQuiet mode ON\n", "\nCalibrate Yes\n", "\nExtended Functions enabled\n",
          "\nSensor Linearization enabled\nSet QS3 to 'Heron' mode\n\nPress any key"},
         {"Egret"}},
        {"Egret", {"/EGRET", "//"}, {"\nSet QS3 to 'Egret' mode\n"}, {"Heron"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured output adds up within one machine. A new one keeps the text of an earlier case
        // from satisfying a search or breaking an absence check.
        fresh_run();
        machine_->push_key(enter_key);
        EXPECT_EQ(parse(c.args), 1);
        for (const char* line : c.expected_lines)
            EXPECT_NE(output().find(line), std::string::npos) << "missing: " << line << "\nin:\n"
                                                              << output();
        for (const char* text : c.absent)
            EXPECT_EQ(output().find(text), std::string::npos) << "unexpected: " << text;
    }
}

// Builds the exact bytes sent to standard output, including the prompt in the middle that is wiped
// again once the wait is over.
std::string expected_help_screen() {
    std::string prompt = "Press any key for more options...";
    std::string erase;
    // One backspace, blank, backspace per character wipes the prompt from the right. The prompt
    // has 33 characters, so 99 bytes follow it in the captured text.
    for (size_t i = 0; i < prompt.size(); ++i)
        erase += "\b \b";
    return std::string("\n") + "\x04 ORVICAL \x04\n" + "Touch Screen Configuration Utility\n" +
           "Version 7.3\n" + maker_notice + "\n" + "\n" +
           "Valid command line switches are shown below.  Default values are in\n"
           "parentheses () and the valid range of values is in brackets [].\n"
           "Port base address and IRQ number override COM port selection.\n\n"
           "   /Annnn = port base address [200 - 3F8]\n"
           "   /Bnnnn = baud rate         [1200, 2400, 4800, (9600), 19200]\n"
           "   /CAL   = Calibrate touch screen\n"
           "   /F     = Determine optimal frequency for the controller\n"
           "   /Cn    = COM port number   [(1) - 7]\n"
           "   /Dn    = data bits         [7, (8)]\n"
           "   /In    = IRQ number        [2, 3, (4), 5, 7, 9, 10, 11, 12, 15]\n"
           "   /M     = Mouse Port\n"
           "   /Pc    = parity            [(N) = NONE, E = EVEN, O = ODD]\n"
           "   /Sc    = stop bits         [(1), 2]\n"
           "\n" +
           prompt + erase +
           "   /Vn    = requested Video mode:\n"
           "            0 = default\n"
           "            1 =  640x480  16 colors\n"
           "            2 =  640x480 256 colors\n"
           "            3 =  800x600  16 colors\n"
           "            4 =  800x600 256 colors\n"
           "            5 = 1024x768  16 colors\n"
           "            6 = 1024x768 256 colors\n"
           "   /?     display this Help screen\n\n";
}

// "/?" first, "/?" later and an unknown switch must lead to the same screen and status, so a
// caller cannot tell a request for help from a mistake.
TEST_F(OptionsTest, HelpScreenEndsTheRunWithStatus1) {
    const std::vector<std::vector<const char*>> cases = {{"/?"}, {"/Q", "/?"}, {"/X"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        fresh_run();
        machine_->push_key(enter_key);
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(output(), expected_help_screen());
        EXPECT_EQ(machine_->keys_buffered(), 0u) << "the help screen waits for one key";
    }
}

// No key is queued here. The wait must end by itself, and the prompt must still be erased, because
// the expected text is the same as with a key.
TEST_F(OptionsTest, HelpScreenWithNobodyToPressAKeyStillEnds) {
    EXPECT_EQ(run({"/?"}), 1);
    EXPECT_EQ(output(), expected_help_screen());
}

// Status 0 comes from the small program's own return, which shows that the parser came back to it
// without printing anything.
TEST_F(OptionsTest, GoodSwitchesLetTheRunGoOn) {
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(output(), "");
    fresh_run();
    EXPECT_EQ(run({"/C2", "/F"}), 0);
    EXPECT_EQ(output(), "");
}

} // namespace
