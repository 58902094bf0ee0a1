// Time source of the process, in microseconds since the machine started.
//
// The real clock follows the steady clock and waits by blocking in poll(2) on
// the host descriptors the devices listen to; the virtual clock advances only
// when the PC has nothing else to do, jumping straight to the next event.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

inline constexpr uint64_t never_us = UINT64_MAX;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual bool is_virtual() const = 0;
    virtual uint64_t now_us() const = 0;
    // Waits until `deadline_us` or until one of `fds` is readable, whichever
    // comes first. Returns true when a descriptor became readable. The
    // virtual clock never blocks: it moves to the deadline at once (and
    // reports no readiness, since a virtual run never waits on the host).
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
