// A device on the far side of a serial line, for tests: it runs at its own
// rate and format (or, with no settings given, follows the UART's), keeps
// every byte it decodes with its arrival time, hands each one to an
// optional responder, and sends what it is told.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/serial_line.h"

namespace pc {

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
