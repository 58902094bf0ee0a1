/*
 * Plays the endpoint side of a serial line: it attaches itself on construction, gets bytes and
 * setting changes through callbacks, and detaches on destruction. It holds the line by reference,
 * so the line must outlive it.
 */
#include "tests/support/scripted_peer.h"

namespace pc {

// Without settings the peer starts with the UART's current ones and copies each later change,
// until set_settings ends the following for good.
ScriptedPeer::ScriptedPeer(SerialLine& line, Now now_us, std::optional<LineSettings> settings)
    : line_(line), now_us_(std::move(now_us)), follow_(!settings) {
    line_.attach(LineSide::endpoint, this);
    line_.set_settings(LineSide::endpoint, settings ? *settings : line_.settings(LineSide::uart));
    line_.set_modem_lines(LineSide::endpoint, modem_cts | modem_dsr | modem_dcd);
}

ScriptedPeer::~ScriptedPeer() {
    line_.attach(LineSide::endpoint, nullptr);
}

void ScriptedPeer::set_settings(const LineSettings& s) {
    follow_ = false;
    line_.set_settings(LineSide::endpoint, s);
}

uint64_t ScriptedPeer::send(const std::string& bytes, FrameFaults faults) {
    // This start value is the answer for an empty string: the time the transmitter is free.
    uint64_t end = line_.transmitter_free_us(LineSide::endpoint);
    for (char c : bytes)
        end = line_.send(LineSide::endpoint, static_cast<uint8_t>(c), faults);
    return end;
}

uint64_t ScriptedPeer::send_byte(uint8_t byte, FrameFaults faults) {
    return line_.send(LineSide::endpoint, byte, faults);
}

std::string ScriptedPeer::text() const {
    std::string s;
    for (const Received& r : received_)
        s.push_back(static_cast<char>(r.byte.value));
    return s;
}

void ScriptedPeer::receive(const LineByte& byte) {
    // The byte is stored before the responder runs, so text() called from the responder already
    // includes it.
    received_.push_back(Received{byte, now_us_()});
    if (responder_) responder_(byte, *this);
}

void ScriptedPeer::peer_settings_changed(const LineSettings& settings) {
    if (follow_) line_.set_settings(LineSide::endpoint, settings);
}

} // namespace pc
