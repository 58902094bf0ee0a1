// The host side of the serial ports: the settings read from the
// environment, and the real tty path over a pseudo-terminal pair (bytes
// both ways through the UART model and the channel driver, a vanished
// device going silent, a break, a tty another program holds).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/fd_channel.h"
#include "host/serial_settings.h"
#include "host/serial_tty.h"
#include "link/channel.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/serial_ports.h"
#include "pc/uart_registers.h"
#include "tests/support/pty_pair.h"

namespace {

// The map is captured by value, so the returned function owns its strings and may outlive the
// argument. This is what lets a test pass a temporary map such as table_env({}). A name not in the
// map gives nullptr, as getenv does for an unset variable.
host::Getenv table_env(const std::map<std::string, std::string>& values) {
    return [values](const char* name) -> const char* {
        auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

// Starting point for tests that set a few variables. With every standard port turned off, the
// ports a test finds in the result are the ones it asked for itself, and their indexes can be
// predicted.
std::map<std::string, std::string> all_none() {
    std::map<std::string, std::string> v;
    for (int n = 1; n <= 8; ++n)
        v["ORVICAL_COM" + std::to_string(n)] = "none";
    v["ORVICAL_PS2"] = "none";
    return v;
}

// Hands over every key of the map, ORVICAL_COM* and ORVICAL_PS2 included, so the reader has to
// pick the ORVICAL_UART_* names out of a mixed list.
std::vector<std::string> names_of(const std::map<std::string, std::string>& v) {
    std::vector<std::string> names;
    for (auto& [k, value] : v)
        names.push_back(k);
    return names;
}

TEST(SerialSettings, Defaults) {
    host::SerialSettings s;
    std::string error;
    // The last argument is asked about a path. Answering true keeps the default PS/2 device, and
    // the second read below answers false and gets an empty name.
    ASSERT_TRUE(host::read_serial_settings(table_env({}), {}, s, error,
                                           [](const std::string&) { return true; }));
    ASSERT_EQ(s.uarts.size(), 8u);
    EXPECT_EQ(s.uarts[1].base, 0x2F8);
    EXPECT_EQ(s.uarts[1].irq, 3);
    EXPECT_EQ(s.uarts[1].device, "/dev/ttyS1");
    EXPECT_EQ(s.uarts[2].irq, 5);
    EXPECT_EQ(s.ps2_device, "/dev/serio_raw0");
    // Reads into the same struct again, so the device name left by the first read must be
    // overwritten, not merely left unset.
    ASSERT_TRUE(host::read_serial_settings(table_env({}), {}, s, error,
                                           [](const std::string&) { return false; }));
    EXPECT_EQ(s.ps2_device, "");
}

TEST(SerialSettings, GoodValues) {
    auto v = all_none();
    v["ORVICAL_COM2"] = "/dev/ttyUSB0,irq5";
    v["ORVICAL_COM3"] = "loopback";
    v["ORVICAL_UART_2a8"] = "/dev/pts/7";
    v["ORVICAL_UART_100"] = "none";
    v["ORVICAL_PS2"] = "/dev/serio_raw1";
    host::SerialSettings s;
    std::string error;
    ASSERT_TRUE(host::read_serial_settings(table_env(v), names_of(v), s, error)) << error;
    // A port set to none leaves no entry behind. COM1, COM4 to COM8 and the custom base 100 drop
    // out, so COM2 moves to index 0, COM3 to 1, and the custom UART follows the COM ports at 2.
    ASSERT_EQ(s.uarts.size(), 3u);
    EXPECT_EQ(s.uarts[0].base, 0x2F8);
    EXPECT_EQ(s.uarts[0].irq, 5);
    EXPECT_TRUE(s.uarts[1].loopback());
    // The base is read from the variable's own name, where lower-case hex digits are accepted:
    // ORVICAL_UART_2a8 gives 0x2A8.
    EXPECT_EQ(s.uarts[2].base, 0x2A8);
    EXPECT_EQ(s.uarts[2].irq, host::custom_uart_default_irq);
    EXPECT_EQ(s.ps2_device, "/dev/serio_raw1");
}

TEST(SerialSettings, BadValuesNameTheVariable) {
    struct Case {
        const char* variable;
        const char* value;
        const char* message;
    } cases[] = {
        {"ORVICAL_COM1", "ttyS0", "ORVICAL_COM1: expected a device path"},
        {"ORVICAL_COM2", "/dev/ttyS1,irq1", "ORVICAL_COM2: bad IRQ \"irq1\""},
        {"ORVICAL_COM2", "/dev/ttyS1,irq", "ORVICAL_COM2: bad IRQ"},
        {"ORVICAL_COM4", "none,irq5", "ORVICAL_COM4: an absent port takes no IRQ"},
        {"ORVICAL_UART_3F8", "/dev/ttyS9",
         "ORVICAL_UART_3F8: base 3F8 is already set by ORVICAL_COM1"},
        {"ORVICAL_UART_2E9", "/dev/ttyS9", "ORVICAL_UART_2E9: \"2E9\" is not a UART base address"},
        {"ORVICAL_UART_XYZ", "/dev/ttyS9", "ORVICAL_UART_XYZ: \"XYZ\" is not a UART base address"},
        {"ORVICAL_PS2", "/dev/serio_raw0,irq12", "ORVICAL_PS2: unexpected"},
        {"ORVICAL_PS2", "loopback", "ORVICAL_PS2: expected a device path or none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable + std::string("=") + c.value);
        auto v = all_none();
        // The clash needs a second port on the same base. all_none() has turned COM1 off, so it is
        // given a device here to occupy 3F8 before the custom UART claims it.
        if (std::string(c.variable) == "ORVICAL_UART_3F8") v["ORVICAL_COM1"] = "/dev/ttyS0";
        v[c.variable] = c.value;
        host::SerialSettings s;
        std::string error;
        EXPECT_FALSE(host::read_serial_settings(table_env(v), names_of(v), s, error));
        // Only the start of the error is compared. A row may therefore stop early, as
        // "ORVICAL_COM2: bad IRQ" does, and leave the rest of the wording open.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

using Pty = test::MasterPty;

// Joins a machine on the real clock, its serial ports and channel 0 of the driver, for tests whose
// bytes cross a kernel pseudo-terminal. A test adds a UART on the pty's slave side, opens the
// channel on the same base and IRQ, and then acts as the remote device through the master side.
class TtyPath : public ::testing::Test {
  protected:
    TtyPath() {
        pc::MachineConfig config;
        config.clock = std::make_shared<host::RealClock>();
        config.output = std::make_shared<host::CapturedOutput>();
        machine_ = std::make_unique<pc::Machine>(config);
        ports_ = std::make_unique<pc::SerialPorts>(*machine_);
    }
    ~TtyPath() override {
        // The order matters: the channel is closed while its UART still exists, then the ports go,
        // and the machine they were built on goes last. This also runs after a test that has
        // closed the channel itself or stopped at a failed assertion.
        channel_close(0);
        ports_.reset();
        machine_.reset();
    }
    // Real time is only a guard against a hang: every loop ends as soon
    // as the data is through.
    static bool before_guard(std::chrono::steady_clock::time_point start) {
        // Ten seconds is far beyond the real need: 100 frames of 10 bits take about 104 ms at 9600
        // baud. A loop that runs into the guard just ends, and the comparison after it reports
        // what is missing.
        return std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
    }

    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<pc::SerialPorts> ports_;
};

TEST_F(TtyPath, BytesBothWaysWithoutLoss) {
    struct Case {
        // The rate in tens of baud, the unit channel_open takes: 960 stands for 9600.
        uint16_t baud_div10;
    } cases[] = {{960}, {1920}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud_div10 * 10);
        Pty pty;
        ASSERT_FALSE(pty.slave.empty());
        // Each rate gets a new set of ports, so base 3F8 is not shared with the UART and the pty
        // of the pass before.
        ports_ = std::make_unique<pc::SerialPorts>(*machine_);
        ports_->add_host_uart(host::UartPortSetting{0x3F8, 4, pty.slave, "TEST"});
        // add_host_uart is not checked through a result. A device that fails to open shows up as a
        // diagnostic, so an empty list is the sign of success.
        ASSERT_TRUE(ports_->diagnostics().empty()) << ports_->diagnostics()[0];
        ASSERT_EQ(channel_open(0, &channel_area.block, 0x3F8, 4, c.baud_div10, 0x03,
                               channel_rx_size, channel_tx_size),
                  0);

        // 37 is odd, so the 100 values are all different. 0x00 comes at i = 0 and 0xFF at i = 83,
        // since 83 * 37 = 3071 = 11 * 256 + 255.
        std::string out;
        for (int i = 0; i < 100; ++i)
            out.push_back(char((i * 37) & 0xFF)); // includes 0xFF and 0x00
        for (char ch : out)
            ASSERT_EQ(channel_write(uint8_t(ch), 0), 1);
        std::string at_master;
        auto start = std::chrono::steady_clock::now();
        while (at_master.size() < out.size() && before_guard(start)) {
            // The master does not block, so a read with nothing waiting gives -1 and the loop
            // turns again. Bytes may arrive in pieces of any size, hence the append.
            pc::idle();
            char buf[256];
            ssize_t n = ::read(pty.master, buf, sizeof buf);
            if (n > 0) at_master.append(buf, size_t(n));
        }
        EXPECT_EQ(at_master, out);

        // This pattern also reaches the bytes a terminal may treat specially on input: 0xFF at i =
        // 24, 0x00 at i = 53, and XON and XOFF (0x11, 0x13) at i = 34 and 92. A tty not in raw
        // mode could swallow or change some of them, and the comparison would show it.
        std::string in;
        for (int i = 0; i < 100; ++i)
            in.push_back(char((i * 53 + 7) & 0xFF));
        ASSERT_EQ(::write(pty.master, in.data(), in.size()), ssize_t(in.size()));
        start = std::chrono::steady_clock::now();
        while (channel_rx_count(0) < int16_t(in.size()) && before_guard(start)) {
        }
        std::string got;
        // A negative result means the buffer is empty. The 16-bit type keeps that apart from data:
        // 0xFF arrives as 255, not as -1.
        for (int16_t b; (b = channel_read(0)) >= 0;)
            got.push_back(char(b));
        EXPECT_EQ(got, in);
        EXPECT_EQ(channel_area.block.line_errors, 0);
        // Channel 0 has to be free before the next pass opens it at another rate.
        channel_close(0);
    }
}

TEST_F(TtyPath, VanishedDeviceGoesSilent) {
    // Held by pointer so that the master side can be closed in the middle of the test, while the
    // UART still has the slave open.
    auto pty = std::make_unique<Pty>();
    ports_->add_host_uart(host::UartPortSetting{0x2F8, 3, pty->slave, "TEST"});
    ASSERT_EQ(
        channel_open(0, &channel_area.block, 0x2F8, 3, 960, 0x03, channel_rx_size, channel_tx_size),
        0);
    pty.reset(); // the master side goes away
    // Gives the UART something to send to a device that is no longer there. The caller sees no
    // failure; the loss is reported through the diagnostics.
    channel_write('x', 0);
    auto start = std::chrono::steady_clock::now();
    while (ports_->diagnostics().empty() && before_guard(start))
        pc::idle();
    ASSERT_EQ(ports_->diagnostics().size(), 1u);
    EXPECT_NE(ports_->diagnostics()[0].find("the line is silent"), std::string::npos);
    // The hangup must not turn into received data, neither a zero byte nor a burst of errors read
    // as bytes.
    EXPECT_EQ(channel_rx_count(0), 0);
}

TEST_F(TtyPath, DeviceThatCannotBeOpenedLeavesThePortAbsent) {
    ports_->add_host_uart(host::UartPortSetting{0x3E8, 5, "/nonexistent/ttyS9", "ORVICAL_COM3"});
    ASSERT_EQ(ports_->diagnostics().size(), 1u);
    EXPECT_EQ(ports_->diagnostics()[0],
              "COM3 (3E8h): /nonexistent/ttyS9: No such file or directory; the port is absent");
    // With no chip at the address, a read of the line status register gives all ones, as on an
    // empty PC bus.
    EXPECT_EQ(pc::inp(0x3E8 + pc::uart_reg::reg_lsr), 0xFF);
    // Opening the channel on the absent port returns 0, just as it does for the working ports
    // above. The result therefore does not tell a caller that the port is missing.
    EXPECT_EQ(
        channel_open(0, &channel_area.block, 0x3E8, 5, 960, 0x03, channel_rx_size, channel_tx_size),
        0);
}

// Passes every call to the system and notes the breaks asked of a device
// (a pty takes a break without a sign, so the test looks at the request).
class BreakRecorder final : public host::FdIo {
  public:
    std::vector<bool> breaks;
    // Notes the request before passing it on, and returns the system's own answer, so the port
    // behaves as it would without the recorder.
    int set_break(int fd, bool on) override {
        breaks.push_back(on);
        return FdIo::set_break(fd, on);
    }
};

// Drives the chip by its registers alone, without the channel driver, and compares the exact
// sequence of break requests. The three rows cover a normal release, a release forced by closing
// the port, and a break that must not leave the chip.
TEST(TtyBreak, BreakInTheLineControlRegisterIsHeldOnTheTty) {
    using namespace pc::uart_reg;
    constexpr uint16_t base = 0x3F8, lcr = base + reg_lcr, mcr = base + reg_mcr;
    constexpr uint8_t format_8n1 = lcr_word_8, set_break = lcr_break, loopback = mcr_loopback;
    struct Case {
        const char* name;
        bool loopback;
        bool close_while_held;
    } cases[] = {
        {"set and cleared", false, false},
        {"held when the port closes", false, true},
        {"in loopback the break stays in the chip", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Machine machine(pc::MachineConfig{});
        // Declared before the ports, so it outlives them and can still note the release they ask
        // for while being destroyed.
        BreakRecorder io;
        auto ports = std::make_unique<pc::SerialPorts>(machine, io);
        Pty pty;
        ASSERT_FALSE(pty.slave.empty());
        ports->add_host_uart(host::UartPortSetting{base, 4, pty.slave, "TEST"});
        ASSERT_TRUE(ports->diagnostics().empty()) << ports->diagnostics()[0];
        // Loopback has to be on before the break bit is written, or the break would already have
        // gone out to the tty.
        if (c.loopback) pc::outp(mcr, loopback);

        pc::outp(lcr, format_8n1 | set_break);
        for (int i = 0; i < 10; ++i)
            pc::idle(); // the wire has been low for a whole frame and more
        // One request for the whole break, however many frame times it lasts. A second true here
        // would mean it is being repeated.
        EXPECT_EQ(io.breaks, c.loopback ? std::vector<bool>{} : std::vector<bool>{true});
        char buffer[16];
        EXPECT_EQ(::read(pty.master, buffer, sizeof buffer), -1)
            << "the break reached the tty as a byte";
        // Destroying the ports must release the break, or the device could be left with its line
        // held low. No register write asks for it here, so the false can only come from the
        // teardown.
        if (c.close_while_held) {
            ports.reset();
            EXPECT_EQ(io.breaks, (std::vector<bool>{true, false}));
            continue;
        }
        pc::outp(lcr, format_8n1);
        // Checked with no idle step in between: the release goes to the tty within the register
        // write itself.
        EXPECT_EQ(io.breaks, c.loopback ? std::vector<bool>{} : (std::vector<bool>{true, false}));
        // In loopback the 'A' sent below would stay in the chip, and the master would have nothing
        // to read.
        if (c.loopback) continue;
        // After the break the line is idle for a while, as a driver leaves
        // it, so that the next start bit is an edge a receiver can see.
        pc::idle();
        pc::outp(base, 'A');
        for (int i = 0; i < 10; ++i)
            pc::idle();
        // Exactly one byte also shows that the end of the break left no stray zero in front of the
        // 'A'.
        EXPECT_EQ(::read(pty.master, buffer, sizeof buffer), 1);
        EXPECT_EQ(buffer[0], 'A');
    }
}

// Opens `path` as a SerialTty and returns the error; as root, from a child
// that has given up root, since root may open a terminal held exclusively.
std::string open_error(const std::string& path) {
    auto attempt = [&path] {
        host::SerialTty tty;
        std::string error;
        return tty.open(path, error) ? std::string("opened") : error;
    };
    if (::geteuid() != 0) return attempt();
    constexpr uid_t nobody = 65534;
    // Gives the terminal to the user the child will become. Otherwise ordinary file permissions
    // could refuse the open first and hide the error under test. A group of -1 leaves the group as
    // it is.
    if (::chown(path.c_str(), nobody, static_cast<gid_t>(-1)) != 0) return "cannot chown";
    // The child has its own copy of memory, so its error text can only come back through a pipe.
    int result[2];
    if (::pipe(result) != 0) return "cannot pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        // Root is given up only in the child, as the test process could not get it back. The child
        // then leaves by _exit, which skips the exit handlers and buffered output it inherited
        // from the test runner.
        std::string error = ::setuid(nobody) == 0 ? attempt() : "cannot setuid";
        [[maybe_unused]] ssize_t n = ::write(result[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(result[1]);
    std::string error;
    char buffer[256];
    // Reads until end of file, which comes once the child has exited. That works only because the
    // parent has closed its own copy of the write end; with it open, this loop would never finish.
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, size_t(n));
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return error;
}

TEST(SerialTty, TerminalHeldByAnotherProgramIsInUse) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // The other program opens the terminal for itself alone, without flock.
    int held = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    // TIOCEXCL makes later opens fail with EBUSY unless the caller is privileged. No lock is
    // taken, so a check for locks alone would miss this holder. The descriptor must stay open
    // until open_error has returned.
    ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
    EXPECT_EQ(open_error(pty.slave), pty.slave + ": in use by another program");
    ::close(held);
}

} // namespace
