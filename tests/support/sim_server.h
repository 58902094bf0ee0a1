// orvical-sim serving one controller on a pseudo-terminal of its own, for
// tests that point the built program at it as a real serial port.
#pragma once

#include <string>
#include <sys/types.h>

namespace test {

class SimServer {
  public:
    // Starts orvical-sim with `config` (as ORVICAL_SIM describes one
    // controller); path() is empty when it did not start.
    explicit SimServer(const std::string& config);
    ~SimServer(); // ends the server
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;
    // The terminal device the controller is on.
    const std::string& path() const { return path_; }

  private:
    pid_t pid_ = -1;
    int keep_open_ = -1;
    std::string path_;
};

// Sends `command` framed (SOH ... CR) to the controller on `path` at `baud`
// and returns every reply frame that comes within `seconds` of the last
// byte received, joined by '|'. Empty when the device cannot be opened.
std::string ask_on_tty(const std::string& path, unsigned baud, const std::string& command,
                       double seconds = 0.5);

} // namespace test
