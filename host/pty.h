// A pseudo-terminal this process serves (the simulator's own program): it
// keeps the master side, and whoever opens the slave side talks to it.
//
// A pty carries bytes and nothing else: the terminal is raw with 8 data
// bits and no parity. Its speed is only a setting, but it is the other
// side's setting that tells whether what it sends would arrive whole.
//
// Waiting follows the real clock and also ends on a stop signal (SIGTERM,
// SIGINT; none is lost between a check and the wait) or when standard
// input ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/fd_channel.h"

namespace host {

class PtyServer {
  public:
    PtyServer() = default;
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pair with the terminal at `baud`, and from then on takes
    // SIGTERM and SIGINT as a request to stop and ignores SIGPIPE. False
    // with `error` ("posix_openpt: ...", "no rate of 1000 baud").
    bool open(uint32_t baud, std::string& error);
    // The slave side's path, for the other program.
    const std::string& path() const { return path_; }
    uint64_t now_us() const { return clock_.now_us(); }

    // A stop signal arrived or standard input ended.
    bool stop_requested() const;
    // Until `deadline_us`, input from the terminal, a change on standard
    // input, or a stop signal.
    void wait(uint64_t deadline_us);

    void read_input(std::vector<uint8_t>& out) { master_.read_available(out); }
    // Writes what the terminal takes now; the rest goes with the next send.
    void send(const std::vector<uint8_t>& bytes) { master_.write(bytes.data(), bytes.size()); }
    bool output_pending() const { return master_.output_pending(); }

    // The rate the other side has set on the terminal, in baud; 0 when it
    // cannot be read or is none of the host's rates.
    uint32_t peer_baud() const;

  private:
    void look_at_stdin();

    RealClock clock_;
    FdChannel master_{FdChannel::EmptyRead::no_data};
    int slave_ = -1;
    std::string path_;
    bool watch_stdin_ = true;
    bool stdin_ended_ = false;
};

} // namespace host
