/*
 * Sends every received byte back over the same line and answers the UART's modem outputs on its
 * inputs, copying the UART's settings whenever they change.
 */
#include "pc/loopback.h"

namespace pc {

EchoEndpoint::EchoEndpoint(SerialLine& line) : line_(line) {
    line_.attach(LineSide::endpoint, this);
    // Later changes arrive as calls, so the state already in force has to be copied once here.
    line_.set_settings(LineSide::endpoint, line_.settings(LineSide::uart));
    peer_modem_changed(line_.modem_lines(LineSide::uart));
}

EchoEndpoint::~EchoEndpoint() {
    line_.attach(LineSide::endpoint, nullptr);
}

void EchoEndpoint::receive(const LineByte& byte) {
    // Faults are passed back too, so a byte that came with a parity error returns with wrong
    // parity.
    FrameFaults faults;
    faults.wrong_parity = byte.parity_error;
    faults.stop_low = byte.framing_error;
    faults.all_low = byte.break_condition;
    line_.send(LineSide::endpoint, byte.value, faults);
}

void EchoEndpoint::peer_settings_changed(const LineSettings& settings) {
    line_.set_settings(LineSide::endpoint, settings);
}

void EchoEndpoint::peer_modem_changed(uint8_t lines) {
    // RTS alone gives CTS alone; a dropped output drops its inputs, since the set is rebuilt from
    // zero.
    uint8_t in = 0;
    if (lines & modem_rts) in |= modem_cts;
    if (lines & modem_dtr) in |= modem_dsr | modem_dcd;
    line_.set_modem_lines(LineSide::endpoint, in);
}

} // namespace pc
