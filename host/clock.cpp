#include "host/clock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace host {

namespace {
int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A wait the machine cannot go on from: a poll that fails for any reason
// but a signal is a fault in the descriptors or in the kernel, not a
// time-out, and taking it for one would make every wait return at once.
[[noreturn]] void poll_failed(int error) {
    std::string line = "orvical: waiting on the host descriptors failed: ";
    line += std::strerror(error);
    line += "\n";
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    (void)n;
    std::abort(); // the terminal display restores the terminal on SIGABRT
}
} // namespace

int64_t wait_left_ns(uint64_t deadline_us, int64_t now_ns) {
    if (deadline_us == never_us) return -1;
    const uint64_t now_us = now_ns < 0 ? 0 : static_cast<uint64_t>(now_ns) / 1000;
    if (deadline_us <= now_us) return 0;
    if (deadline_us - now_us > longest_wait_us) return static_cast<int64_t>(longest_wait_us) * 1000;
    return static_cast<int64_t>(deadline_us) * 1000 - now_ns;
}

RealClock::RealClock() : origin_ns_(steady_ns()) {}

uint64_t RealClock::now_us() const {
    return static_cast<uint64_t>((steady_ns() - origin_ns_) / 1000);
}

bool RealClock::wait_until(uint64_t deadline_us, const std::vector<int>& fds) {
    std::vector<pollfd> pfds;
    pfds.reserve(fds.size());
    for (int fd : fds)
        if (fd >= 0) pfds.push_back(pollfd{fd, POLLIN, 0});
    for (;;) {
        const int64_t left_ns = wait_left_ns(deadline_us, steady_ns() - origin_ns_);
        if (left_ns == 0) return false;
        timespec timeout{};
        timespec* limit = nullptr;
        if (left_ns > 0) {
            timeout.tv_sec = static_cast<time_t>(left_ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(left_ns % 1000000000);
            limit = &timeout;
        }
        // The kernel never ends the wait before its time-out; should it come
        // back early all the same, the loop waits out the rest.
        const int n = ::ppoll(pfds.data(), pfds.size(), limit, nullptr);
        if (n > 0) return true;
        if (n < 0) {
            if (errno == EINTR) return false; // a signal: let the caller look at its flags
            poll_failed(errno);
        }
    }
}

bool VirtualClock::wait_until(uint64_t deadline_us, const std::vector<int>&) {
    if (deadline_us != never_us && deadline_us > now_us_) now_us_ = deadline_us;
    return false;
}

} // namespace host
