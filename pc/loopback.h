// Endpoints for the far side of a serial line that need no host device:
// an echo plug (everything sent comes straight back, the modem outputs
// looped onto the inputs) and a scriptable peer for tests that records what
// arrives and sends what it is told.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/serial_line.h"

namespace pc {

// A loopback plug: TX to RX, RTS to CTS, DTR to DSR and DCD. It runs at
// whatever rate and format the UART is set to.
class EchoEndpoint final : public LinePeer {
  public:
    explicit EchoEndpoint(SerialLine& line);
    ~EchoEndpoint() override;
    EchoEndpoint(const EchoEndpoint&) = delete;
    EchoEndpoint& operator=(const EchoEndpoint&) = delete;

    void receive(const LineByte& byte) override;
    void peer_settings_changed(const LineSettings& settings) override;
    void peer_modem_changed(uint8_t lines) override;

  private:
    SerialLine& line_;
};

// A device with its own rate and format (or, with no settings given, the
// UART's), for tests: every decoded byte is kept with its arrival time and
// handed to an optional responder.
class ScriptedPeer final : public LinePeer {
  public:
    struct Received {
        LineByte byte;
        uint64_t at_us;
    };
    using Responder = std::function<void(const LineByte&, ScriptedPeer&)>;
    using Now = std::function<uint64_t()>;

    ScriptedPeer(SerialLine& line, Now now_us, std::optional<LineSettings> settings = std::nullopt);
    ~ScriptedPeer() override;
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    void set_responder(Responder r) { responder_ = std::move(r); }
    void set_settings(const LineSettings& s);
    // Queues bytes on the line; returns when the last one ends.
    uint64_t send(const std::string& bytes, FrameFaults faults = {});
    uint64_t send_byte(uint8_t byte, FrameFaults faults = {});

    const std::vector<Received>& received() const { return received_; }
    // The values received so far as a string (errors not shown).
    std::string text() const;
    void clear() { received_.clear(); }

    void receive(const LineByte& byte) override;
    void peer_settings_changed(const LineSettings& settings) override;

  private:
    SerialLine& line_;
    Now now_us_;
    bool follow_;
    Responder responder_;
    std::vector<Received> received_;
};

} // namespace pc
