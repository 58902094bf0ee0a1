// Time source of the process, in microseconds since the machine started.
//
// The real clock follows the steady clock and waits by blocking in ppoll(2)
// on the host descriptors the devices listen to, to the nanosecond, so that a
// byte time of half a millisecond is waited as such; the virtual clock
// advances only when the PC has nothing else to do, jumping straight to the
// next event.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

inline constexpr uint64_t never_us = UINT64_MAX;
// The longest single wait; a later deadline is waited for in several.
inline constexpr uint64_t longest_wait_us = 1000000000;

// How long a wait for `deadline_us` still has to go when the clock reads
// `now_ns`: 0 once the deadline is reached, -1 for no deadline, else the
// nanoseconds left, exactly: not rounded up (a byte time would be waited as
// a whole millisecond) nor down (the wait would end early and spin). More
// than longest_wait_us left gives longest_wait_us; the caller waits again.
int64_t wait_left_ns(uint64_t deadline_us, int64_t now_ns);

class Clock {
  public:
    virtual ~Clock() = default;
    virtual bool is_virtual() const = 0;
    virtual uint64_t now_us() const = 0;
    // Waits until `deadline_us` or until one of `fds` is readable, whichever
    // comes first. Returns true when a descriptor became readable. The
    // virtual clock never blocks: it moves to the deadline at once (and
    // reports no readiness, since a virtual run never waits on the host).
    // The real clock returns false at once when a signal comes, and ends
    // the process with a message on standard error when the wait fails in
    // any other way.
    virtual bool wait_until(uint64_t deadline_us, const std::vector<int>& fds) = 0;
};

class RealClock final : public Clock {
  public:
    RealClock();
    bool is_virtual() const override { return false; }
    uint64_t now_us() const override;
    bool wait_until(uint64_t deadline_us, const std::vector<int>& fds) override;

  private:
    int64_t origin_ns_;
};

class VirtualClock final : public Clock {
  public:
    bool is_virtual() const override { return true; }
    uint64_t now_us() const override { return now_us_; }
    bool wait_until(uint64_t deadline_us, const std::vector<int>& fds) override;

  private:
    uint64_t now_us_ = 0;
};

} // namespace host
