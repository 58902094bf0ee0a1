// Line settings of a simulated controller's serial port: data rate and the
// character format (data bits, parity, stop bits), with the conversions the
// controller and its configuration need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

enum class Parity : uint8_t { none, odd, even };

struct LineSettings {
    uint32_t baud = 9600;
    uint8_t data_bits = 8;
    Parity parity = Parity::none;
    uint8_t stop_bits = 1;

    bool operator==(const LineSettings&) const = default;

    uint16_t baud_div10() const { return static_cast<uint16_t>(baud / 10); }
    // Bits of one character on the wire: start, data, parity, stop.
    unsigned frame_bits() const {
        return 1u + data_bits + (parity == Parity::none ? 0u : 1u) + stop_bits;
    }
    // Duration of one character, rounded up to whole microseconds.
    uint64_t frame_us() const { return (uint64_t{frame_bits()} * 1000000 + baud - 1) / baud; }
    // The character format as UART line-control bits 0-4 (8N1 = 0x03,
    // 7E1 = 0x1A, 8O1 = 0x0B).
    uint8_t line_control() const;
};

// "8N1", "7E2", ...: data bits, parity letter, stop bits.
std::string format_name(const LineSettings& line);

// Accepts the nine formats a controller can be set to, written data bits
// first ("8N1", "7e1") or parity first as the program shows them ("N81",
// "E71"). Leaves the rate alone. False for anything else.
bool parse_line_format(std::string_view text, LineSettings& line);

// The rates a controller can be set to, in the order of its baud-rate
// codes 1 to 5.
inline constexpr uint32_t baud_by_code[5] = {19200, 9600, 4800, 2400, 1200};
// Code 1-5 of a rate, or 0 when the controller has no code for it.
uint8_t baud_code(uint32_t baud);

// The line format as the controller's parameter block stores it in the
// upper nibble of a byte: bits 4-5 parity (0 none, 1 even, 3 odd), bit 6
// eight data bits, bit 7 two stop bits (0x40 = N81, 0x10 = E71).
uint8_t format_nibble(const LineSettings& line);
// Applies such a nibble (the byte's upper four bits); false and no change
// for the unused parity value 2.
bool apply_format_nibble(uint8_t byte, LineSettings& line);

} // namespace sim
