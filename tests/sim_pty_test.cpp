// orvical-sim serving one controller on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

// Reads one reply frame, giving up only after a generous bound (the
// controller answers within milliseconds).
std::string read_frame(int fd) {
    std::string text;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at its deadline again. A timeout and a
        // failed read are both simply retried.
        if (poll(&p, 1, 100) <= 0) continue;
        char ch;
        if (read(fd, &ch, 1) != 1) continue;
        // SOH drops whatever came before it, so the result is the text between SOH and CR without
        // either.
        if (ch == '\x01')
            text.clear();
        else if (ch == '\r')
            return text;
        else
            text.push_back(ch);
    }
    ADD_FAILURE() << "no reply frame";
    return text;
}

void set_speed(int fd, speed_t speed) {
    termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode keeps the terminal layer from echoing, waiting for whole lines or turning CR into
    // newline, which would hide the end of a frame from read_frame.
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

TEST(SimPty, ServesTheControllerAtItsRate) {
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // The child must not keep the write end of its own standard input, or the parent's close
        // at the end would never reach it as end of file.
        close(to_child[1]);
        close(from_child[0]);
        execl(ORVICAL_SIM_BINARY, ORVICAL_SIM_BINARY, "model=QS3V,baud=19200", nullptr);
        _exit(127);
    }
    close(to_child[0]);
    // With this copy closed, the read below ends if the child dies before printing its path.
    close(from_child[1]);
    std::string path;
    char ch;
    while (read(from_child[0], &ch, 1) == 1 && ch != '\n')
        path.push_back(ch);
    ASSERT_FALSE(path.empty());
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;

    // The speed matches the baud=19200 given to the child and is set before the first command.
    set_speed(fd, B19200);
    ASSERT_EQ(write(fd, "\x01OI\r", 4), 4);
    EXPECT_EQ(read_frame(fd), "Q30260");
    ASSERT_EQ(write(fd, "\x01Z\r", 3), 3);
    EXPECT_EQ(read_frame(fd), "0");

    // Standard input ending ends the server.
    close(to_child[1]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fd);
    close(from_child[0]);
}

} // namespace
