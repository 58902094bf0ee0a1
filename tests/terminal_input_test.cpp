// Terminal input decoding: keys, the ESC time-out, mouse reports.
#include "host/term_input.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/bios_keys.h"

namespace host {
// This sits in namespace host so that GoogleTest finds it by argument-dependent lookup; a failed
// comparison of event vectors then prints "key 4800" or "mouse 72,32 down" in place of raw bytes.
// The stream goes back to decimal after the key, so whatever is printed next is unaffected.
void PrintTo(const TermEvent& e, std::ostream* os) {
    if (e.type == TermEvent::Type::key)
        *os << "key " << std::hex << e.key << std::dec;
    else
        *os << "mouse " << e.x_px << "," << e.y_px << (e.left ? " down" : " up");
}
} // namespace host

namespace {

using host::TermEvent;
using host::TermInput;

// Taken from the decoder itself, so the boundary cases below move with it when its value changes.
constexpr uint64_t timeout = TermInput::escape_timeout_us;

TermEvent k(uint16_t key) {
    return TermEvent::key_event(key);
}
TermEvent m(int x, int y, bool left) {
    return TermEvent::mouse_event(x, y, left);
}

// Everything arrives at once; then the time-out passes.
std::vector<TermEvent> decode_all(const std::string& bytes) {
    // The flush comes at exactly arrival plus time-out, the first moment at which a waiting ESC is
    // given up, so nothing may be pending afterwards. The check is EXPECT because ASSERT can't be
    // used in a function that returns a value.
    TermInput in;
    in.feed(bytes, 1000);
    in.flush_expired(1000 + timeout);
    EXPECT_FALSE(in.pending());
    return in.take_events();
}

// An empty `expected` means that the bytes must vanish without producing any event.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<TermEvent> expected;
};

// Each case is decoded by a new decoder, so no half-read sequence or mouse button state carries
// over from the case before.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_all(c.bytes), c.expected);
    }
}

// A byte that starts no sequence is the key the keyboard table gives for it,
// at once: the same key as when the byte is piped in or typed by a script.
TEST(TerminalInput, SingleBytesGiveTheKeysOfTheKeyboardTable) {
    // Stops below 0x80 because higher bytes belong to UTF-8 sequences, which have their own cases
    // below.
    for (int b = 0; b < 0x80; ++b) {
        if (b == 0x1B) continue; // starts a sequence; the escape cases below
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        TermInput decoder;
        char c = static_cast<char>(b);
        // The explicit length of 1 lets byte 0 through; read as a C string it would be empty. No
        // flush follows, so the key has to be there without waiting for the time-out.
        decoder.feed(std::string_view(&c, 1), 0);
        std::vector<TermEvent> events = decoder.take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].key, host::bios_key_for_char(static_cast<uint8_t>(b)));
    }
}

TEST(TerminalInput, EscapeSequencesGiveExtendedKeys) {
    // A key has its scan code in the high byte and its character in the low byte, so keys without
    // a character end in 00: cursor up is 0x4800. Some literals are split after \x1b because a
    // following hex digit, such as the f or the 1, would otherwise be read as part of the escape.
    run_cases({
        {"CSI cursor keys",
         "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F",
         {k(0x4800), k(0x5000), k(0x4D00), k(0x4B00), k(0x4700), k(0x4F00)}},
        {"SS3 cursor and function keys",
         "\x1bOA\x1bOD\x1bOH\x1bOF\x1bOP\x1bOQ\x1bOR\x1bOS",
         {k(0x4800), k(0x4B00), k(0x4700), k(0x4F00), k(0x3B00), k(0x3C00), k(0x3D00), k(0x3E00)}},
        {"CSI n ~ editing keys",
         "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
         {k(0x4700), k(0x5200), k(0x5300), k(0x4F00), k(0x4900), k(0x5100), k(0x4700), k(0x4F00)}},
        {"CSI n ~ function keys",
         "\x1b[11~\x1b[14~\x1b[15~\x1b[17~\x1b[20~\x1b[21~",
         {k(0x3B00), k(0x3E00), k(0x3F00), k(0x4000), k(0x4300), k(0x4400)}},
        {"modifiers are ignored",
         "\x1b[1;5A\x1b[1;2P\x1b[3;5~\x1bO5D",
         {k(0x4800), k(0x3B00), k(0x5300), k(0x4B00)}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[E", {k(0x3B00), k(0x3F00)}},
        {"shift tab", "\x1b[Z", {k(0x0F00)}},
        {"alt letters",
         "\x1b"
         "f\x1bX\x1bq",
         {k(0x2100), k(0x2D00), k(0x1000)}},
        {"alt digits",
         "\x1b"
         "1\x1b"
         "9\x1b"
         "0",
         {k(0x7800), k(0x8000), k(0x8100)}},
        {"lone escape", "\x1b", {k(0x011B)}},
        {"escape before escape or enter stands alone",
         "\x1b\x1b\x1b\r",
         {k(0x011B), k(0x011B), k(0x011B), k(0x1C0D)}},
        {"escape before an alt-style sequence", "\x1b\x1b[A", {k(0x011B), k(0x4800)}},
    });
}

TEST(TerminalInput, UnknownAndBrokenSequencesDoNotTypeGarbage) {
    // The plain letter that ends many of these cases shows where decoding resumes: after the 100
    // digits and their ~, only the a may come out, as 0x1E61. The ten-digit number doesn't fit in
    // 32 bits and must not wrap round to a known key. A byte that breaks a sequence isn't lost:
    // \x01 still gives 0x1E01, and an ESC starts the next sequence.
    run_cases({
        {"unknown CSI and private modes dropped", "\x1b[I\x1b[?25h\x1b[2A\x1b[1 qx", {k(0x2D78)}},
        {"unknown tilde number dropped", "\x1b[99~\x1b[9999999999~y", {k(0x1579)}},
        {"broken CSI: the breaking byte is read again", "\x1b[1;\x01", {k(0x1E01)}},
        {"broken CSI followed by a sequence", "\x1b[1\x1b[B", {k(0x5000)}},
        {"over-long CSI dropped whole", "\x1b[" + std::string(100, '1') + "~a", {k(0x1E61)}},
        {"broken SS3", "\x1bO\x02", {k(0x3002)}},
        {"unknown SS3 final", "\x1bOzb", {k(0x3062)}},
        {"timed-out incomplete CSI dropped", "\x1b[1;", {}},
    });
}

TEST(TerminalInput, Utf8MapsBackToCodePage437) {
    // These keys have no scan code, only the code page 437 character: C3 A9 is U+00E9, which is
    // 0x82 there, hence 0x0082. The overlong forms C0 AF and E0 80 AF would both spell a slash if
    // they were decoded carelessly, so none may appear before the b.
    run_cases({
        {"Latin-1 and Greek letters",
         "\xc3\xa9\xc3\xbc\xc3\x9f\xce\xa9",
         {k(0x0082), k(0x0081), k(0x00E1), k(0x00EA)}},
        {"box drawing and symbols",
         "\xe2\x95\x94\xe2\x96\x88\xc2\xb0",
         {k(0x00C9), k(0x00DB), k(0x00F8)}},
        {"characters the code page lacks are dropped",
         "\xe2\x82\xac\xf0\x9f\x98\x80z",
         {k(0x2C7A)}},
        {"a broken sequence re-reads the byte that broke it",
         "\xc3"
         "a",
         {k(0x1E61)}},
        {"invalid and overlong forms dropped",
         "\xff\xc0\xaf\xe0\x80\xaf"
         "b",
         {k(0x3062)}},
        {"surrogates dropped",
         "\xed\xa0\x80"
         "c",
         {k(0x2E63)}},
        {"incomplete at the time-out dropped", "\xe2\x95", {}},
    });
}

TEST(TerminalInput, LoneEscapeWaitsExactlyForItsTimeout) {
    TermInput in;
    // UINT64_MAX means that nothing is waiting, so a caller has no deadline to wake up for.
    EXPECT_EQ(in.deadline_us(), UINT64_MAX);
    in.feed("\x1b", 10'000);
    EXPECT_EQ(in.deadline_us(), 10'000 + timeout);
    // One microsecond early, the ESC must still be held back, since a sequence could yet follow
    // it.
    in.flush_expired(10'000 + timeout - 1);
    EXPECT_TRUE(in.take_events().empty());
    in.flush_expired(10'000 + timeout);
    EXPECT_EQ(in.take_events(), std::vector<TermEvent>{k(0x011B)});
    EXPECT_EQ(in.deadline_us(), UINT64_MAX);
}

TEST(TerminalInput, BytesAfterEscapeJoinOrNotByArrivalTime) {
    // `first` arrives at time 0 and `second` at `second_at`, so timeout - 1 is the last moment at
    // which the two still join.
    struct Timed {
        const char* name;
        std::string first;
        std::string second;
        uint64_t second_at;
        std::vector<TermEvent> expected;
    };
    // With "[A" at timeout - 1 the bytes make cursor up, 0x4800. At timeout the ESC has already
    // become the Escape key, and the same two bytes are typed text: 0x1A5B and 0x1E41.
    const std::vector<Timed> cases = {
        {"sequence split across reads", "\x1b", "[A", timeout - 1, {k(0x4800)}},
        {"late bytes: escape, then typed text",
         "\x1b",
         "[A",
         timeout,
         {k(0x011B), k(0x1A5B), k(0x1E41)}},
        {"alt letter just in time", "\x1b", "x", timeout - 1, {k(0x2D00)}},
        {"escape then a late letter", "\x1b", "x", timeout, {k(0x011B), k(0x2D78)}},
        {"time-out counts from the first byte",
         "\x1b[",
         "1~",
         timeout,
         {k(0x1A00), k(0x0231), k(0x297E)}},
        {"split UTF-8", "\xc3", "\xa9", 1, {k(0x0082)}},
        {"split mouse report", "\x1b[<0;2", ";3M", 10, {m(8, 16, true)}},
    };
    for (const Timed& c : cases) {
        SCOPED_TRACE(c.name);
        TermInput in;
        in.feed(c.first, 0);
        // There is no flush between the two feeds, so feed itself has to expire the old bytes
        // before it takes the new ones.
        in.feed(c.second, c.second_at);
        in.flush_expired(c.second_at + timeout);
        EXPECT_EQ(in.take_events(), c.expected);
    }
}

TEST(TerminalInput, TimedOutIntroducersAreAltKeys) {
    // [ and O normally introduce longer sequences, but Alt with either key sends the same two
    // bytes. Only the bare introducer turns into a key at the time-out; once parameters have
    // followed, as in ESC [ 1 ;, the sequence is dropped.
    run_cases({
        {"ESC [", "\x1b[", {k(0x1A00)}},
        {"ESC O", "\x1bO", {k(0x1800)}},
    });
}

TEST(TerminalInput, MouseReportsGiveCellPixels) {
    // Reports count columns and rows from 1 and cells are 8 pixels each way, so 10;5 gives (10 -
    // 1) * 8 = 72 and (5 - 1) * 8 = 32, while 200;60 is held to column 79 and row 24, or 632,192.
    // In the button number 32 marks motion, and 4 and 16 are modifiers. The old form adds 32 to
    // each value: 0x23 0x22 is column 3, row 2.
    run_cases({
        {"press at the top left", "\x1b[<0;1;1M", {m(0, 0, true)}},
        {"press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", {m(72, 32, true), m(72, 32, false)}},
        {"drag with the left button",
         "\x1b[<0;1;1M\x1b[<32;3;2M\x1b[<0;3;2m",
         {m(0, 0, true), m(16, 8, true), m(16, 8, false)}},
        {"motion without a button keeps the button state", "\x1b[<35;4;4M", {m(24, 24, false)}},
        {"modifier bits are masked", "\x1b[<16;2;2M\x1b[<4;2;2m", {m(8, 8, true), m(8, 8, false)}},
        {"wheel and other buttons ignored",
         "\x1b[<64;5;5M\x1b[<65;5;5M\x1b[<2;5;5M\x1b[<1;5;5m"
         "\x1b[<34;6;6M\x1b[<128;5;5M",
         {}},
        {"beyond 80 x 25 clamps to the last cell", "\x1b[<0;200;60M", {m(632, 192, true)}},
        {"malformed reports ignored", "\x1b[<0;0;5M\x1b[<0;5M\x1b[<0;5;5;5M\x1b[<;5;5M", {}},
        {"old form: press, release",
         "\x1b[M\x20\x23\x22\x1b[M\x23\x23\x22",
         {m(16, 8, true), m(16, 8, false)}},
    });
}

} // namespace
