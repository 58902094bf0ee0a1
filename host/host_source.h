// Something of the host the machine looks after besides its display (a
// serial endpoint): descriptors to wait on, a poll run after every wait and
// on service, and a deadline by which it wants to be polled again.
#pragma once

#include <cstdint>
#include <vector>

#include "host/clock.h"

namespace host {

class HostSource {
  public:
    virtual ~HostSource() = default;
    // Appends the descriptors to wait on for input (none by default).
    virtual void fds(std::vector<int>& /*fds*/) {}
    virtual void poll() = 0;
    // When to poll again at the latest; never_us when only input matters.
    virtual uint64_t deadline_us() { return never_us; }
};

} // namespace host
