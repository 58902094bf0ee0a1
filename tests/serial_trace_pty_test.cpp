// What a technician sees of a real serial line: the line trace of a search
// and identification against orvical-sim on a pseudo-terminal (the
// program's trace and the simulator's own, the same setting for both), and
// the message for a port whose device this user may not open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/command.h"
#include "tests/support/sim_server.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment that leaves only COM1, on `device`.
std::string only_com1(const std::string& device) {
    std::string env = "ORVICAL_SIM=none ORVICAL_PS2=none ORVICAL_COM1='" + device + "'";
    for (int n = 2; n <= 8; ++n)
        env += " ORVICAL_COM" + std::to_string(n) + "=none";
    return env;
}

// Lines of `trace` that show `text` (the printable column) going `dir`.
bool has_frame(const std::string& trace, const std::string& port, const std::string& dir,
               const std::string& text) {
    std::istringstream lines(trace);
    for (std::string l; std::getline(lines, l);) {
        std::istringstream f(l);
        std::string time, p, d;
        f >> time >> p >> d;
        if (p == port && d == dir && l.find("|" + text + "|") != std::string::npos) return true;
    }
    return false;
}

TEST(SerialTracePty, SearchAndIdentificationTracedOnBothSides) {
    char dir_template[] = "/tmp/orvical-trace.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string program_trace = dir + "/program.txt", sim_trace = dir + "/sim.txt";
    std::string device;
    {
        setenv("ORVICAL_TRACE", sim_trace.c_str(), 1);
        test::SimServer server("model=QS3,baud=9600");
        unsetenv("ORVICAL_TRACE");
        device = server.path();
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << "orvical-sim printed no terminal path";
        std::ofstream(dir + "/script") << "wait \"found on COM1\" 30000\nkey Esc\n";
        test::CommandResult r = test::run_command(
            "env " + only_com1(device) + " ORVICAL_CLOCK=real ORVICAL_TRACE='" + program_trace +
            "' ORVICAL_SCRIPT='" + dir + "/script' '" + ORVICAL_BINARY + "' </dev/null");
        EXPECT_EQ(r.status, 0) << r.out;
    }
    const std::string program = read_file(program_trace), sim = read_file(sim_trace);
    // The probe and its answer, the reset, the identity.
    EXPECT_TRUE(has_frame(program, "COM1", "->", ".Z.")) << program;
    EXPECT_TRUE(has_frame(program, "COM1", "<-", ".0.")) << program;
    EXPECT_TRUE(has_frame(program, "COM1", "->", ".R.")) << program;
    EXPECT_TRUE(has_frame(program, "COM1", "->", ".OI.")) << program;
    EXPECT_TRUE(has_frame(program, "COM1", "<-", ".Q30241.")) << program;
    EXPECT_TRUE(has_frame(program, "COM1", "<-", ".QS3 Serial.")) << program;
    // The simulator saw the same, from its side of the line.
    EXPECT_TRUE(has_frame(sim, device, "->", ".R.")) << sim;
    EXPECT_TRUE(has_frame(sim, device, "->", ".OI.")) << sim;
    EXPECT_TRUE(has_frame(sim, device, "<-", ".Q30241.")) << sim;
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A pseudo-terminal stands for a serial device the user may not open: its
// slave loses every permission, and the program runs as a user other than
// its owner (nobody, when the test runs as root, since root may open it
// anyway).
TEST(SerialTracePty, PermissionDeniedNamesTheDeviceAndItsGroup) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    const std::string device = name;
    ASSERT_EQ(chmod(name, 0), 0);
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    const group* g = getgrgid(st.st_gid);
    const std::string owner = g ? g->gr_name : std::to_string(st.st_gid);

    const std::string command = "env " + only_com1(device) + " ORVICAL_DISPLAY=headless '" +
                                ORVICAL_BINARY + "' </dev/null >/dev/null";
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    }
    close(err[1]);
    std::string stderr_text;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
        stderr_text.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "cannot become another user";
    if (WEXITSTATUS(status) == 126 || stderr_text.find("Permission denied") != std::string::npos)
        GTEST_SKIP() << "the program cannot be run by another user here: " << stderr_text;
    EXPECT_NE(stderr_text.find("orvical: COM1 (3F8h): " + device +
                               ": permission denied; the device belongs to group " + owner +
                               ": add your user to it (sudo usermod -aG " + owner +
                               " $USER) and log in again\n"),
              std::string::npos)
        << stderr_text;
}

} // namespace
