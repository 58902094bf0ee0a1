#include "sim/line.h"

#include <cctype>

namespace sim {

namespace {

char parity_letter(Parity p) {
    switch (p) {
    case Parity::none:
        return 'N';
    case Parity::odd:
        return 'O';
    case Parity::even:
        return 'E';
    }
    return '?';
}

bool parity_from_letter(char c, Parity& p) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'N':
        p = Parity::none;
        return true;
    case 'O':
        p = Parity::odd;
        return true;
    case 'E':
        p = Parity::even;
        return true;
    default:
        return false;
    }
}

// The formats a controller can be set to; a host's search tries the same
// nine.
struct Format {
    uint8_t data_bits;
    Parity parity;
    uint8_t stop_bits;
};
constexpr Format formats[] = {
    {8, Parity::none, 1}, {7, Parity::none, 2}, {8, Parity::none, 2},
    {7, Parity::even, 1}, {7, Parity::even, 2}, {8, Parity::even, 1},
    {7, Parity::odd, 1},  {7, Parity::odd, 2},  {8, Parity::odd, 1},
};

} // namespace

uint8_t LineSettings::line_control() const {
    uint8_t lcr = static_cast<uint8_t>((data_bits - 5) & 0x03);
    if (stop_bits == 2) lcr |= 0x04;
    if (parity != Parity::none) lcr |= 0x08;
    if (parity == Parity::even) lcr |= 0x10;
    return lcr;
}

std::string format_name(const LineSettings& line) {
    std::string s;
    s += static_cast<char>('0' + line.data_bits);
    s += parity_letter(line.parity);
    s += static_cast<char>('0' + line.stop_bits);
    return s;
}

bool parse_line_format(std::string_view text, LineSettings& line) {
    if (text.size() != 3) return false;
    // Either "8N1" or "N81".
    char data, letter, stop;
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        data = text[0];
        letter = text[1];
        stop = text[2];
    } else {
        letter = text[0];
        data = text[1];
        stop = text[2];
    }
    Parity parity;
    if (!parity_from_letter(letter, parity)) return false;
    for (const Format& f : formats)
        if (data == '0' + f.data_bits && parity == f.parity && stop == '0' + f.stop_bits) {
            line.data_bits = f.data_bits;
            line.parity = f.parity;
            line.stop_bits = f.stop_bits;
            return true;
        }
    return false;
}

uint8_t baud_code(uint32_t baud) {
    for (uint8_t i = 0; i < 5; ++i)
        if (baud_by_code[i] == baud) return static_cast<uint8_t>(i + 1);
    return 0;
}

uint8_t format_nibble(const LineSettings& line) {
    uint8_t v = 0;
    if (line.parity == Parity::even) v |= 0x10;
    if (line.parity == Parity::odd) v |= 0x30;
    if (line.data_bits == 8) v |= 0x40;
    if (line.stop_bits == 2) v |= 0x80;
    return v;
}

bool apply_format_nibble(uint8_t byte, LineSettings& line) {
    Parity parity;
    switch ((byte >> 4) & 0x03) {
    case 0:
        parity = Parity::none;
        break;
    case 1:
        parity = Parity::even;
        break;
    case 3:
        parity = Parity::odd;
        break;
    default:
        return false;
    }
    line.parity = parity;
    line.data_bits = (byte & 0x40) ? 8 : 7;
    line.stop_bits = (byte & 0x80) ? 2 : 1;
    return true;
}

} // namespace sim
