// The decoder of a terminal's error-marked input: each kind of mark, and
// each mark cut by the end of a read at every place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tty_marks.h"

namespace {

using host::TtyByte;

constexpr TtyByte plain(uint8_t v) {
    return TtyByte{v, false, false};
}
constexpr TtyByte bad(uint8_t v) {
    return TtyByte{v, true, false};
}
// A break carries the value 0 and its own flag; the error flag stays clear.
constexpr TtyByte brk() {
    return TtyByte{0, false, true};
}

struct Case {
    const char* name;
    std::vector<uint8_t> in;
    std::vector<TtyByte> out;
};

// 0xFF opens a mark. A second 0xFF makes it one plain 0xFF; 0x00 and a byte flag that byte as bad,
// except that a second 0x00 means a break. Any other byte after 0xFF ends the mark, and both come
// out plain.
const Case cases[] = {
    {"plain bytes", {0x41, 0x00, 0x7F, 0xFE}, {plain(0x41), plain(0x00), plain(0x7F), plain(0xFE)}},
    {"escaped 0xFF", {0xFF, 0xFF}, {plain(0xFF)}},
    {"two escaped 0xFF", {0xFF, 0xFF, 0xFF, 0xFF}, {plain(0xFF), plain(0xFF)}},
    {"byte with an error", {0xFF, 0x00, 0x41}, {bad(0x41)}},
    {"0xFF with an error", {0xFF, 0x00, 0xFF}, {bad(0xFF)}},
    {"break", {0xFF, 0x00, 0x00}, {brk()}},
    {"0xFF not starting a mark", {0xFF, 0x41}, {plain(0xFF), plain(0x41)}},
    {"marks among plain bytes",
     {0x31, 0xFF, 0x00, 0x00, 0x32, 0xFF, 0xFF, 0xFF, 0x00, 0x33, 0x34},
     {plain(0x31), brk(), plain(0x32), plain(0xFF), bad(0x33), plain(0x34)}},
};

// Puts value and flags into text so that a failed comparison is readable: bad(0x41) gives "65e ",
// a break "0b ".
std::string describe(const std::vector<TtyByte>& bytes) {
    std::string s;
    for (const TtyByte& b : bytes)
        s += std::to_string(b.value) + (b.error ? "e" : "") + (b.break_condition ? "b" : "") + " ";
    return s;
}

TEST(TtyMarks, EachKindOfMarkInOneRead) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::TtyMarkDecoder d;
        std::vector<TtyByte> out;
        d.decode(c.in.data(), c.in.size(), out);
        EXPECT_EQ(describe(out), describe(c.out));
        // Every case ends on a complete mark, so nothing may be held back.
        EXPECT_FALSE(d.in_mark());
    }
}

TEST(TtyMarks, ReadEndingAnywhereInAMarkGivesTheSameBytes) {
    // The cuts include 0 and the full length, so an empty read comes first or last. With 0xFF 0x00
    // 0x41 cut after 1, the first call gives nothing and the second gives bad(0x41).
    for (const Case& c : cases)
        for (size_t cut = 0; cut <= c.in.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut after " + std::to_string(cut));
            host::TtyMarkDecoder d;
            std::vector<TtyByte> out;
            d.decode(c.in.data(), cut, out);
            d.decode(c.in.data() + cut, c.in.size() - cut, out);
            EXPECT_EQ(describe(out), describe(c.out));
        }
}

TEST(TtyMarks, UnfinishedMarkWaitsAndResetForgetsIt) {
    // The two places where a mark can stop: after 0xFF, and after 0xFF 0x00.
    struct Prefix {
        std::vector<uint8_t> bytes;
    } prefixes[] = {{{0xFF}}, {{0xFF, 0x00}}};
    for (const Prefix& p : prefixes) {
        SCOPED_TRACE(p.bytes.size());
        host::TtyMarkDecoder d;
        std::vector<TtyByte> out;
        d.decode(p.bytes.data(), p.bytes.size(), out);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(d.in_mark());
        d.reset();
        // 0x00 is the telling byte: without the reset it would carry on the first prefix and turn
        // the second into a break.
        const uint8_t next = 0x00;
        d.decode(&next, 1, out);
        EXPECT_EQ(describe(out), describe({plain(0x00)}));
    }
}

} // namespace
