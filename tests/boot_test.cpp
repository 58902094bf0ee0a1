// The installed program plugs in a simulated controller only when
// ORVICAL_SIM asks for one; otherwise it looks for real hardware alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/command.h"

namespace {

// Runs the built program unattended with no host device on any port.
test::CommandResult run_orvical(const std::string& sim_setting, const std::string& switches) {
    std::string command = "env -u ORVICAL_SIM " + sim_setting +
                          " ORVICAL_DISPLAY=headless ORVICAL_CLOCK=virtual ORVICAL_PS2=none";
    for (int n = 1; n <= 8; ++n)
        command += " ORVICAL_COM" + std::to_string(n) + "=none";
    command += std::string(" '") + ORVICAL_BINARY + "' " + switches + " </dev/null 2>/dev/null";
    return test::run_command(command);
}

TEST(Boot, SimulatedControllerOnlyWhenTheSettingAsksForIt) {
    struct Case {
        const char* setting;
        const char* out;
        int status;
    } cases[] = {
        {"", "Cannot find controller (status -1)\n", 255},
        {"ORVICAL_SIM=none", "Cannot find controller (status -1)\n", 255},
        {"ORVICAL_SIM=model=QS3,port=COM1",
         "QS3 Serial Touch Controller found on COM1 (9600 Baud N81)\n"
         "COM1: Frequency set to 41.9 kHz (status 9)\n",
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting[0] ? c.setting : "ORVICAL_SIM unset");
        test::CommandResult r = run_orvical(c.setting, "/F /Q");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define ORVICAL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVICAL_ASAN 1
#endif
#endif

// Bounds what a run may take, so that a script read without end fails
// rather than filling memory. The address sanitizer reserves far more
// address space than any limit would allow; there its allocator refuses a
// block over the bound instead.
std::string memory_bound() {
#ifdef ORVICAL_ASAN
    return "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=256\"; ";
#else
    return "ulimit -v 262144; ";
#endif
}

class ScriptSource : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/orvical-script-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the program on the script `setting` with standard input from
    // `input`, or from the output of the shell command `pipe` when one is
    // given; standard error is kept with standard output.
    test::CommandResult run(const std::string& setting, const std::string& pipe,
                            const std::string& input) {
        std::string command = "cd '" + dir + "' && " + memory_bound() +
                              (pipe.empty() ? "" : pipe + " | ") +
                              "env -u ORVICAL_SIM -u ORVICAL_DISPLAY -u ORVICAL_CLOCK HOME='" +
                              dir + "' ORVICAL_PS2=none";
        for (int n = 1; n <= 8; ++n)
            command += " ORVICAL_COM" + std::to_string(n) + "=none";
        command += " ORVICAL_SCRIPT='" + setting + "' '" + ORVICAL_BINARY + "'" +
                   (pipe.empty() ? " <" + input : "") + " 2>&1";
        return test::run_command(command);
    }

    std::string dir;
};

// Scripts come from regular files of at most 16 MiB, or from standard
// input with "-"; anything else is refused as a setting before the run, and
// is never read.
TEST_F(ScriptSource, RegularFilesAndStandardInputWithinTheBound) {
    {
        std::ofstream(dir + "/run.txt") << "sleep 100\ndump\n";
        std::ofstream(dir + "/bad.txt") << "sleep 100\nbogus\n";
    }
    // A comment line and a dump that make exactly 16 MiB are just within the
    // bound, one byte more is not; a sparse file is refused by its size
    // without being read.
    const std::string fill = "head -c 16777210 /dev/zero | tr '\\0' '#' > full.txt && "
                             "printf '\\ndump\\n' >> full.txt && "
                             "cp full.txt over.txt && printf '#' >> over.txt && "
                             "truncate -s 1G sparse.txt && mkfifo fifo && mkdir scripts && ";
    ASSERT_EQ(test::run_command("cd '" + dir + "' && " + fill + "echo ready").out, "ready\n");

    const char* screen = "Touch Screen Configuration Utility";
    struct Case {
        const char* setting;
        std::string pipe;  // a command whose output is standard input
        const char* input; // else a file on standard input
        int status;
        std::string out; // a piece of what the run writes
    } cases[] = {
        {"run.txt", "", "/dev/null", 0, screen},
        {"full.txt", "", "/dev/null", 0, screen},
        {"bad.txt", "", "/dev/null", 2,
         "orvical: ORVICAL_SCRIPT: bad.txt: line 2: unknown command \"bogus\"\n"},
        {"scripts", "", "/dev/null", 2, "orvical: ORVICAL_SCRIPT: scripts is a directory\n"},
        {"/dev/zero", "", "/dev/null", 2,
         "orvical: ORVICAL_SCRIPT: /dev/zero is not a regular file\n"},
        {"/dev/null", "", "/dev/null", 2,
         "orvical: ORVICAL_SCRIPT: /dev/null is not a regular file\n"},
        {"fifo", "", "/dev/null", 2, "orvical: ORVICAL_SCRIPT: fifo is not a regular file\n"},
        {"over.txt", "", "/dev/null", 2,
         "orvical: ORVICAL_SCRIPT: over.txt is larger than 16 MiB\n"},
        {"sparse.txt", "", "/dev/null", 2,
         "orvical: ORVICAL_SCRIPT: sparse.txt is larger than 16 MiB\n"},
        {"missing.txt", "", "/dev/null", 2,
         "orvical: ORVICAL_SCRIPT: missing.txt: No such file or directory\n"},
        // The whole of standard input is the script, and the keys come from
        // it alone.
        {"-", "", "run.txt", 0, screen},
        {"-", "", "full.txt", 0, screen},
        {"-", "printf 'bogus\\n'", "", 2,
         "orvical: ORVICAL_SCRIPT: standard input: line 1: unknown command \"bogus\"\n"},
        {"-", "cat over.txt", "", 2,
         "orvical: ORVICAL_SCRIPT: standard input is larger than 16 MiB\n"},
        {"-", "", "/dev/zero", 2,
         "orvical: ORVICAL_SCRIPT: standard input is larger than 16 MiB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " from " + (c.pipe.empty() ? c.input : c.pipe));
        test::CommandResult r = run(c.setting, c.pipe, c.input);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 2)
            EXPECT_EQ(r.out, c.out);
        else
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
}

} // namespace
