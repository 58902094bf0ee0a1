// The simulator's pseudo-terminal: bytes both ways, the other side's rate
// as it sets it, a rate the host does not have, and a stop signal.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "host/pty.h"

namespace {

// The other program: opens the slave side.
struct OtherSide {
    int fd = -1;
    explicit OtherSide(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~OtherSide() {
        if (fd >= 0) ::close(fd);
    }
    bool set_speed(speed_t speed) {
        termios t;
        if (tcgetattr(fd, &t) != 0) return false;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        return tcsetattr(fd, TCSANOW, &t) == 0;
    }
};

TEST(PtyServer, BytesBothWays) {
    host::PtyServer pty;
    std::string error;
    ASSERT_TRUE(pty.open(9600, error)) << error;
    OtherSide other(pty.path());
    ASSERT_GE(other.fd, 0) << pty.path();

    const std::string in("Q\xFF\x00\r", 4);
    ASSERT_EQ(::write(other.fd, in.data(), in.size()), ssize_t(in.size()));
    std::vector<uint8_t> got;
    // The deadline only guards against a hang: the wait ends on the input.
    for (int i = 0; i < 10 && got.size() < in.size(); ++i) {
        pty.wait(pty.now_us() + 1000000);
        pty.read_input(got);
    }
    EXPECT_EQ(std::string(got.begin(), got.end()), in);

    pty.send({'o', 0xFF, 'k'});
    EXPECT_FALSE(pty.output_pending());
    char buffer[16];
    EXPECT_EQ(::read(other.fd, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "o\xFFk");
}

TEST(PtyServer, PeerRateIsWhatTheOtherSideSet) {
    host::PtyServer pty;
    std::string error;
    ASSERT_TRUE(pty.open(19200, error)) << error;
    EXPECT_EQ(pty.peer_baud(), 19200u);
    OtherSide other(pty.path());
    struct Case {
        speed_t speed;
        uint32_t baud;
    } cases[] = {{B1200, 1200}, {B4800, 4800}, {B38400, 38400}, {B9600, 9600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_TRUE(other.set_speed(c.speed));
        EXPECT_EQ(pty.peer_baud(), c.baud);
    }
}

TEST(PtyServer, RateTheHostDoesNotHaveIsAnError) {
    host::PtyServer pty;
    std::string error;
    EXPECT_FALSE(pty.open(1000, error));
    EXPECT_EQ(error, "the host has no rate of 1000 baud");
}

TEST(PtyServer, StopSignalEndsTheServing) {
    host::PtyServer pty;
    std::string error;
    ASSERT_TRUE(pty.open(9600, error)) << error;
    EXPECT_FALSE(pty.stop_requested());
    std::raise(SIGTERM);
    EXPECT_TRUE(pty.stop_requested());
    pty.wait(host::never_us); // returns at once
}

} // namespace
