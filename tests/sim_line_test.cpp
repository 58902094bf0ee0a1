// The simulated controller's line settings: the formats it can be set to,
// their names, UART line-control bits and block-1 nibbles.
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "link/search.h"
#include "sim/line.h"

namespace {

using sim::LineSettings;

// Every spelling of data bits, parity and stop bits in either order; the
// ones accepted are the formats the program's controller search tries, no
// more and no fewer, each read back under its own name and block nibble.
TEST(SimLineFormats, ExactlyTheNineTheSearchTries) {
    const std::set<uint8_t> searched(std::begin(line_control_table), std::end(line_control_table));
    ASSERT_EQ(searched.size(), 9u);
    std::set<uint8_t> accepted;
    for (char data : std::string_view("5678"))
        for (char parity : std::string_view("NOEMS"))
            for (char stop : std::string_view("0123"))
                for (const std::string& text :
                     {std::string{data, parity, stop}, std::string{parity, data, stop}}) {
                    SCOPED_TRACE(text);
                    LineSettings line;
                    line.baud = 2400;
                    if (!sim::parse_line_format(text, line)) continue;
                    EXPECT_EQ(sim::format_name(line), (std::string{data, parity, stop}));
                    EXPECT_EQ(line.baud, 2400u); // the rate is left alone
                    LineSettings back;
                    back.baud = 2400;
                    EXPECT_TRUE(sim::apply_format_nibble(sim::format_nibble(line), back));
                    EXPECT_EQ(back, line);
                    accepted.insert(line.line_control());
                }
    EXPECT_EQ(accepted, searched);
}

} // namespace
