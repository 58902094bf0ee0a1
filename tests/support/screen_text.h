// Reading the text screen in tests: rows and columns 1-based, as the
// program counts them.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace test {

// Characters of `row`, columns `first` to `last`, as code-page bytes.
std::string row_text(pc::Machine& machine, int row, int first = 1, int last = 80);
uint8_t char_at(pc::Machine& machine, int row, int col);
uint8_t attr_at(pc::Machine& machine, int row, int col);
// Whole screen, 25 lines joined with '\n', for failure messages.
std::string screen_dump(pc::Machine& machine);

} // namespace test
