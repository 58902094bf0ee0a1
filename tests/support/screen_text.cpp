/*
 * Reads the machine's live text screen at the moment of the call, with one helper turning a
 * 1-based row and column into the address of a cell.
 */
#include "tests/support/screen_text.h"

namespace test {

namespace {
const uint8_t* cell(pc::Machine& machine, int row, int col) {
    // A cell is two bytes, character then attribute, so row 2, column 1 starts at byte 160.
    // Positions are not range-checked.
    return machine.text_screen().cells + 2 * ((row - 1) * 80 + (col - 1));
}
} // namespace

std::string row_text(pc::Machine& machine, int row, int first, int last) {
    std::string text;
    for (int col = first; col <= last; ++col)
        text += char(cell(machine, row, col)[0]);
    return text;
}

uint8_t char_at(pc::Machine& machine, int row, int col) {
    return cell(machine, row, col)[0];
}
uint8_t attr_at(pc::Machine& machine, int row, int col) {
    return cell(machine, row, col)[1];
}

std::string screen_dump(pc::Machine& machine) {
    std::string text;
    for (int row = 1; row <= 25; ++row)
        text += row_text(machine, row) + "\n";
    return text;
}

} // namespace test
