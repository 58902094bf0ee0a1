// The real tty path end to end: orvical-sim serves a controller on a
// pseudo-terminal, the program is pointed at it as COM1 and finds and
// identifies it through the host's termios, on the real clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/command.h"

namespace {

class SimServer {
  public:
    explicit SimServer(const std::string& config) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(ORVICAL_SIM_BINARY, ORVICAL_SIM_BINARY, config.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        keep_open_ = in[1]; // the server runs until its standard input closes
        FILE* from = fdopen(out[0], "r");
        char line[256] = {};
        if (from && fgets(line, sizeof line, from)) path_ = line;
        while (!path_.empty() && (path_.back() == '\n' || path_.back() == '\r'))
            path_.pop_back();
        if (from) fclose(from);
    }
    ~SimServer() {
        if (keep_open_ >= 0) close(keep_open_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& path() const { return path_; }

  private:
    pid_t pid_ = -1;
    int keep_open_ = -1;
    std::string path_;
};

test::CommandResult run_orvical(const std::string& com1, const std::string& switches) {
    std::string command =
        "env ORVICAL_SIM=none ORVICAL_CLOCK=real ORVICAL_PS2=none ORVICAL_COM1='" + com1 + "'";
    for (int n = 2; n <= 8; ++n)
        command += " ORVICAL_COM" + std::to_string(n) + "=none";
    command += std::string(" '") + ORVICAL_BINARY + "' " + switches + " </dev/null";
    return test::run_command(command);
}

TEST(TtyPath, ProgramFindsAndIdentifiesTheControllerOnAPty) {
    struct Case {
        const char* sim;
        const char* found;
    } cases[] = {
        {"model=QS3,baud=9600", "QS3 Serial Touch Controller found on COM1 (9600 Baud N81)\n"},
        {"model=PX7,baud=9600",
         "PX7 Pen and Finger Touch Controller found on COM1 (9600 Baud N81)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        SimServer server(c.sim);
        ASSERT_EQ(server.path().rfind("/dev/", 0), 0u) << "orvical-sim printed no terminal path";
        test::CommandResult r = run_orvical(server.path(), "/F /Q");
        // Quiet mode tells the find on standard output; the frequency step
        // is not there yet, so the summary says the frequency was not set.
        EXPECT_EQ(r.out, std::string(c.found) + "COM1: Error setting frequency (status 0)\n");
        EXPECT_EQ(r.status, 0);
    }
}

} // namespace
