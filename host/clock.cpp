#include "host/clock.h"

#include <cerrno>
#include <chrono>
#include <poll.h>

namespace host {

namespace {
int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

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
        uint64_t now = now_us();
        int timeout_ms = -1;
        if (deadline_us != never_us) {
            if (now >= deadline_us) return false;
            // Round up so that we never wake before the deadline and spin.
            uint64_t left_ms = (deadline_us - now + 999) / 1000;
            timeout_ms = left_ms > 1000000 ? 1000000 : static_cast<int>(left_ms);
        }
        int n = ::poll(pfds.data(), pfds.size(), timeout_ms);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
        if (n < 0) return false; // a signal: let the caller look at its flags
    }
}

bool VirtualClock::wait_until(uint64_t deadline_us, const std::vector<int>&) {
    if (deadline_us != never_us && deadline_us > now_us_) now_us_ = deadline_us;
    return false;
}

} // namespace host
