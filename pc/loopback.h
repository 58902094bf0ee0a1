// An endpoint for the far side of a serial line that needs no host device:
// an echo plug (everything sent comes straight back, the modem outputs
// looped onto the inputs).
#pragma once

#include <cstdint>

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

} // namespace pc
