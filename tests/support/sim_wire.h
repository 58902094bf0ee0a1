// A host on a simulated controller's line, for the simulator's tests: it
// sends characters one character time apart and takes what comes back,
// moving a virtual clock as it goes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/config.h"
#include "sim/controller.h"

namespace test {

// The one controller `text` (an ORVICAL_SIM value) describes.
sim::ControllerConfig config_of(const std::string& text);

class Wire {
  public:
    explicit Wire(const std::string& config) : c(config_of(config)) {}

    sim::Controller c;
    uint64_t now = 1000;

    struct Char {
        uint64_t at_us;
        uint8_t byte;
    };

    // Sends `bytes`; those whose index is in `errors` arrive with a line error.
    // On the mouse port the host waits for each byte's acknowledgement,
    // which is kept in `acks`.
    void send_raw(const std::string& bytes, const std::set<size_t>& errors = {});
    std::vector<Char> acks; // on the mouse port: delay after the byte, and the answer
    void send(const std::string& command) { send_raw("\x01" + command + "\r"); }

    // Everything the controller sends until it falls silent.
    std::vector<Char> drain();
    // The next `count` characters it sends (fewer when it falls silent
    // first): for a stream that does not end.
    std::vector<Char> take(size_t count);
    // The reply frames (texts between SOH and CR) of everything sent.
    std::vector<std::string> frames();

    std::vector<std::string> ask(const std::string& command) {
        send(command);
        return frames();
    }
    // A command that has exactly one reply frame.
    std::string ask_one(const std::string& command);
    // "GP1" and friends: reply code, data line, closing code.
    std::string read_block(const std::string& command, const std::string& code);
    // "SP1" and friends: the command, its code, then the bare data line.
    // Returns the answer to the data.
    std::string write_block(const std::string& command, const std::string& data,
                            const std::string& code = "0");
};

} // namespace test
