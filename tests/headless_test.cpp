#include "host/headless.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "host/png_image.h"
#include "host/script.h"
#include "tests/support/graphics_rig.h"

namespace {

using host::HeadlessDisplay;
using host::Script;
using host::StepKind;

// A key is one 16-bit word as the PC BIOS gives it, scan code in the high byte and ASCII code in
// the low one: 0x011B is scan code 01 with character 1B.
constexpr uint16_t esc = 0x011B, enter = 0x1C0D, tab = 0x0F09, backspace = 0x0E08;

struct ScriptFailed {
    std::string message;
};

// Stands in for the PC: a keyboard buffer the test empties by hand, a
// screen the test writes, and a count of the program's mouse reads.
class FakeSink : public host::InputSink {
  public:
    struct Mouse {
        int x, y;
        bool left;
        bool operator==(const Mouse&) const = default;
    };
    std::vector<uint16_t> keys; // every key handed over, in order
    size_t waiting = 0;         // of those, not yet taken by the "program"
    std::vector<Mouse> mouse_events;
    uint64_t reads = 0;
    std::array<uint8_t, 4000> cells{};
    host::GraphicsFrame frame; // width 0: a text mode

    // The list keeps the whole history for comparing, while the count is what the display sees. A
    // test that does not clear the count holds back the script's next key.
    void key(uint16_t k) override {
        keys.push_back(k);
        ++waiting;
    }
    void mouse(int x, int y, bool left) override { mouse_events.push_back({x, y, left}); }
    host::TextScreen screen() const override {
        host::TextScreen s;
        s.cells = cells.data();
        return s;
    }
    host::GraphicsFrame graphics_frame() const override { return frame; }
    uint64_t mouse_reads() const override { return reads; }
    size_t keys_waiting() const override { return waiting; }
    [[noreturn]] void fail(const std::string& message) override { throw ScriptFailed{message}; }

    // Writes code page 437 bytes at a 1-based cell.
    void put(int row, int col, std::string_view text) {
        // Row 25, column 70 starts at byte (24 * 80 + 69) * 2 = 3978. Nothing is checked here:
        // text past column 80 runs on into the next row, and the caller must keep the whole text
        // within the 2000 cells.
        for (size_t i = 0; i < text.size(); ++i)
            cells[((row - 1) * 80 + col - 1 + i) * 2] = static_cast<uint8_t>(text[i]);
    }
};

// Uses EXPECT because ASSERT returns without a value and does not compile in a function with a
// result. A bad script fails the test but still hands back the Script as it stands.
Script parse(std::string_view text) {
    Script s;
    std::string error;
    EXPECT_TRUE(host::parse_script(text, s, error)) << error;
    return s;
}

constexpr uint64_t ms = 1000; // in microseconds

// --- parsing ----------------------------------------------------------------

TEST(ScriptParse, GoodLines) {
    struct Case {
        const char* line;
        StepKind kind;
        std::vector<uint16_t> keys;
        uint64_t ms = 0;
        int row = 0, col = 0;
        std::string screen_text = {};
    };
    // Fields left out of a row must come back zero or empty. A wait without a time gets 10000 ms.
    // Typed text gives one word per character, and the capital H keeps the scan code 23 of its
    // key: 0x2348. Text to wait for is turned from UTF-8 into code page 437, so the six bytes of
    // the two box characters become C9 CD.
    const Case cases[] = {
        {"key Esc", StepKind::keys, {esc}},
        {"  key\tTab  ", StepKind::keys, {tab}},
        {"key alt+x", StepKind::keys, {0x2D00}},
        {"key a", StepKind::keys, {0x1E61}},
        {"key 0x2C00", StepKind::keys, {0x2C00}},
        {"key 0xab", StepKind::keys, {0x00AB}},
        {"text \"Hi 5\"", StepKind::keys, {0x2348, 0x1769, 0x3920, 0x0635}},
        {R"(text "a\"b\\")", StepKind::keys, {0x1E61, 0x2822, 0x3062, 0x2B5C}},
        {"text \"\"", StepKind::keys, {}},
        {"wait \"Main menu\"", StepKind::wait, {}, 10000, 0, 0, "Main menu"},
        {"wait \"x\" 250", StepKind::wait, {}, 250, 0, 0, "x"},
        {"wait \"\xE2\x95\x94\xE2\x95\x90\"", StepKind::wait, {}, 10000, 0, 0, "\xC9\xCD"},
        {"sleep 0", StepKind::sleep, {}, 0},
        {"sleep 1500", StepKind::sleep, {}, 1500},
        {"click 1 1", StepKind::click, {}, 0, 1, 1},
        {"click 25 80", StepKind::click, {}, 0, 25, 80},
        {"move 13 40", StepKind::move, {}, 0, 13, 40},
        {"dump", StepKind::dump, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Script s;
        std::string error;
        ASSERT_TRUE(host::parse_script(c.line, s, error)) << error;
        ASSERT_EQ(s.steps.size(), 1u);
        const host::ScriptStep& step = s.steps[0];
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.line, 1);
        EXPECT_EQ(step.keys, c.keys);
        EXPECT_EQ(step.ms, c.ms);
        EXPECT_EQ(step.row, c.row);
        EXPECT_EQ(step.col, c.col);
        EXPECT_EQ(step.screen_text, c.screen_text);
    }
}

TEST(ScriptParse, CommentsBlankLinesAndCrLfKeepLineNumbers) {
    Script s = parse("# start\r\n\r\n   \nkey Esc\r\n  # indented comment\nsleep 5");
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.steps[0].line, 4);
    EXPECT_EQ(s.steps[1].line, 6);
    EXPECT_EQ(s.steps[1].ms, 5u);
}

TEST(ScriptParse, BadLinesNameTheirLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Messages are compared whole, so a change of wording fails here. A key code of zero or of
    // five hex digits is refused, and the long row of nines is past the 64-bit range and must not
    // wrap. E2 82 AC is the euro sign, valid UTF-8 but absent from code page 437; a lone C3 is a
    // cut-off sequence.
    const Case cases[] = {
        {"jump 3", "line 1: unknown command \"jump\""},
        {"key Esc\nkey Foo", "line 2: unknown key \"Foo\""},
        {"key", "line 1: key: expected a key name"},
        {"key Esc Enter", "line 1: key: unexpected \"Enter\""},
        {"key F11", "line 1: unknown key \"F11\""},
        {"key Alt+!", "line 1: unknown key \"Alt+!\""},
        {"key Ctrl+1", "line 1: unknown key \"Ctrl+1\""},
        {"key 0x", "line 1: unknown key \"0x\""},
        {"key 0x0000", "line 1: unknown key \"0x0000\""},
        {"key 0x12345", "line 1: unknown key \"0x12345\""},
        {"key 0xZZ", "line 1: unknown key \"0xZZ\""},
        {"text abc", "line 1: text: expected text in double quotes"},
        {"text \"abc", "line 1: text: missing closing quote"},
        {"text \"a\\n\"", "line 1: text: only \\\" and \\\\ may follow a backslash"},
        {"text \"caf\xC3\xA9\"", "line 1: text: only printable ASCII characters can be typed"},
        {"text \"a\" b", "line 1: text: unexpected \"b\""},
        {"wait \"\"", "line 1: wait: the text is empty"},
        {"wait \"a\" soon", "line 1: wait: the time-out must be a number of milliseconds"},
        {"wait \"a\" -5", "line 1: wait: the time-out must be a number of milliseconds"},
        {"wait \"\xE2\x82\xAC\"", "line 1: wait: the text has characters the screen cannot show"},
        {"wait \"\xC3\"", "line 1: wait: the text has characters the screen cannot show"},
        {"sleep", "line 1: sleep: expected a number of milliseconds"},
        {"sleep 1.5", "line 1: sleep: expected a number of milliseconds"},
        {"sleep 99999999999999999999", "line 1: sleep: expected a number of milliseconds"},
        {"click 0 1", "line 1: click: expected ROW (1-25) and COL (1-80)"},
        {"click 26 1", "line 1: click: expected ROW (1-25) and COL (1-80)"},
        {"move 1 81", "line 1: move: expected ROW (1-25) and COL (1-80)"},
        {"move 1", "line 1: move: expected ROW (1-25) and COL (1-80)"},
        {"touch 10 10", "line 1: touch: expected X Y [X2 Y2] MS"},
        {"touch 1 2 3 4", "line 1: touch: expected X Y [X2 Y2] MS"},
        {"touch 10 x 100", "line 1: touch: expected numbers: X Y [X2 Y2] MS"},
        {"touch 4096 0 100", "line 1: touch: a pixel is 0 to 4095"},
        {"dump now", "line 1: dump: unexpected \"now\""},
        {"Key Esc", "line 1: unknown command \"Key\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Script s;
        std::string error;
        EXPECT_FALSE(host::parse_script(c.script, s, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScriptParse, ShotTakesOneFileName) {
    struct Case {
        const char* line;
        const char* path;  // null: refused
        const char* error; // when refused
    };
    // A name with a blank in it needs quotes, as a second bare word is refused. An empty quoted
    // name counts as no name.
    const Case cases[] = {
        {"shot bars.png", "bars.png", nullptr},
        {"shot \"/tmp/a b.png\"", "/tmp/a b.png", nullptr},
        {"shot", nullptr, "line 1: shot: expected a file name"},
        {"shot \"\"", nullptr, "line 1: shot: expected a file name"},
        {"shot a.png b.png", nullptr, "line 1: shot: unexpected \"b.png\""},
        {"shot \"a.png", nullptr, "line 1: shot: missing closing quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Script s;
        std::string error;
        const bool ok = host::parse_script(c.line, s, error);
        // A row with a path must parse and a row without one must not. On a mismatch the ASSERT
        // returns before a null path or error is compared.
        ASSERT_EQ(ok, c.path != nullptr) << error;
        if (ok) {
            EXPECT_EQ(s.steps[0].kind, StepKind::shot);
            EXPECT_EQ(s.steps[0].path, c.path);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// --- running a script ---------------------------------------------------------

TEST(HeadlessScript, ShotWaitsForGraphicsAndTheKeysAndWritesThePicture) {
    test::TempDir dir;
    HeadlessDisplay d(parse("key Esc\nshot " + dir.file("s.png") + "\nkey Enter"));
    FakeSink sink;
    d.read_input(0, sink);
    uint8_t pixels[6] = {0, 1, 2, 15, 14, 0};
    uint8_t palette[256 * 3] = {};
    // Palette levels run from 0 to 63 in the frame and from 0 to 255 in the PNG, so this 63 must
    // come back as 255.
    palette[15 * 3] = 63;
    palette[14 * 3 + 1] = 21;
    sink.frame = host::GraphicsFrame{3, 2, pixels, palette, 1};
    // Graphics are up now, but Escape has not been taken, so the shot must hold. Otherwise the
    // picture could show the program before it acted on the key.
    d.read_input(1 * ms, sink);
    EXPECT_EQ(sink.keys.size(), 1u);
    EXPECT_NE(access(dir.file("s.png").c_str(), F_OK), 0) << "shot before the Escape was taken";
    sink.waiting = 0;
    d.read_input(2 * ms, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{esc, enter}));
    host::PngImage image;
    std::string error;
    ASSERT_TRUE(host::read_png(dir.file("s.png"), image, error)) << error;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.indices, std::vector<uint8_t>(pixels, pixels + 6));
    ASSERT_EQ(image.palette.size(), 256u * 3);
    EXPECT_EQ(image.palette[15 * 3], 255);
    EXPECT_EQ(image.palette[14 * 3 + 1], host::level_8bit(21));
    EXPECT_EQ(image.palette[1], 0);
}

TEST(HeadlessScript, ShotFailsInTextModeAfterItsTimeOutAndOnAFileItCannotWrite) {
    {
        HeadlessDisplay d(parse("shot x.png"));
        FakeSink sink;
        // The time-out starts with the call that first reaches the shot, here at 0, so 9999 ms is
        // still in time and 10000 ms is not.
        d.read_input(0, sink);
        d.read_input(9999 * ms, sink);
        try {
            d.read_input(10000 * ms, sink);
            FAIL() << "no time-out";
        } catch (const ScriptFailed& f) {
            // With position 0, rfind can match at the start alone, which makes this a test for a
            // prefix and leaves the rest of the message open.
            EXPECT_EQ(
                f.message.rfind(
                    "script line 1: the screen did not show a graphics mode for the shot\n", 0),
                0u)
                << f.message;
        }
    }
    HeadlessDisplay d(parse("shot /nonexistent/dir/x.png"));
    FakeSink sink;
    uint8_t pixel = 0, palette[256 * 3] = {};
    sink.frame = host::GraphicsFrame{1, 1, &pixel, palette, 1};
    try {
        d.read_input(0, sink);
        FAIL() << "wrote where it cannot";
    } catch (const ScriptFailed& f) {
        EXPECT_EQ(f.message.rfind("script line 1: shot: /nonexistent/dir/x.png: ", 0), 0u)
            << f.message;
    }
}

TEST(HeadlessScript, KeysAreHandedOverOneAtATime) {
    HeadlessDisplay d(parse("key Esc\ntext \"ab\"\nkey Enter"));
    FakeSink sink;
    d.read_input(0, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{esc}));
    d.read_input(0, sink); // not taken yet: nothing more
    EXPECT_EQ(sink.keys.size(), 1u);
    std::vector<uint16_t> expected{esc, 0x1E61, 0x3062, enter};
    // Clearing the count plays the program taking the key. Each round may then add just one key,
    // even between the two letters of a single text step.
    for (size_t n = 2; n <= expected.size(); ++n) {
        EXPECT_FALSE(d.input_exhausted());
        sink.waiting = 0;
        d.read_input(0, sink);
        ASSERT_EQ(sink.keys.size(), n);
    }
    EXPECT_EQ(sink.keys, expected);
    EXPECT_TRUE(d.input_exhausted()); // handed over, though not yet taken
}

TEST(HeadlessScript, WaitGoesOnOnceTheTextShows) {
    HeadlessDisplay d(parse("wait \"Ready\"\nkey Enter"));
    FakeSink sink;
    sink.put(25, 70, "Rea");
    d.read_input(0, sink);
    EXPECT_TRUE(sink.keys.empty());
    EXPECT_EQ(d.next_input_deadline_us(), 10000 * ms);
    sink.put(25, 70, "Ready");
    d.read_input(5 * ms, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{enter}));
}

TEST(HeadlessScript, WaitDoesNotMatchAcrossRows) {
    HeadlessDisplay d(parse("wait \"ab\" 100"));
    FakeSink sink;
    // Row 1 column 80 and row 2 column 1 are neighbours in memory, cells 79 and 80, so a search
    // over the screen as one run of text would find a match here.
    sink.put(1, 80, "a");
    sink.put(2, 1, "b");
    d.read_input(0, sink);
    EXPECT_THROW(d.read_input(100 * ms, sink), ScriptFailed);
}

TEST(HeadlessScript, WaitMatchesBoxCharactersWrittenInUtf8) {
    // A time-out of 0 leaves a single look: the text has to match in the first call, before the
    // time-out is judged.
    HeadlessDisplay d(parse("wait \"\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x9D\" 0"));
    FakeSink sink;
    sink.put(12, 30, "\xC8\xCD\xBC");
    d.read_input(0, sink);
    EXPECT_TRUE(d.input_exhausted());
}

TEST(HeadlessScript, WaitTimesOutWithLineAndScreen) {
    HeadlessDisplay d(parse("key Esc\nwait \"Done\" 2000"));
    FakeSink sink;
    sink.put(3, 5, "Working");
    d.read_input(1000 * ms, sink); // the key goes, and the time-out counts from here
    // 1000 ms plus the step's own 2000. The wait began although Escape still sits untaken in the
    // sink; unlike a shot, it does not need the keys gone.
    EXPECT_EQ(d.next_input_deadline_us(), 3000 * ms);
    d.read_input(2999 * ms, sink);
    try {
        d.read_input(3000 * ms, sink);
        FAIL() << "no time-out";
    } catch (const ScriptFailed& f) {
        EXPECT_EQ(f.message.rfind("script line 2: timed out waiting for \"Done\"\n", 0), 0u)
            << f.message;
        // The message also carries the screen: rows 1 and 2 are empty lines, and the text in
        // column 5 of row 3 is indented by four blanks.
        EXPECT_NE(f.message.find("\n\n    Working\n"), std::string::npos) << f.message;
    }
}

TEST(HeadlessScript, SleepLetsClockTimePass) {
    HeadlessDisplay d(parse("sleep 250\nsleep 0\nkey Esc"));
    FakeSink sink;
    EXPECT_EQ(d.next_input_deadline_us(), 0u); // not begun: wants a call now
    d.read_input(40 * ms, sink);
    EXPECT_EQ(d.next_input_deadline_us(), 290 * ms);
    d.read_input(289 * ms, sink);
    EXPECT_TRUE(sink.keys.empty());
    // One call ends the first sleep, passes through the sleep of 0 and hands over Escape. With no
    // step left there is no deadline, shown as UINT64_MAX.
    d.read_input(290 * ms, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{esc}));
    EXPECT_EQ(d.next_input_deadline_us(), UINT64_MAX);
}

TEST(HeadlessScript, ClickHoldsThePressUntilTheProgramHasReadIt) {
    HeadlessDisplay d(parse("click 3 10\nkey Esc"));
    FakeSink sink;
    // Starts away from zero, so a display that compares the count with a fixed number, not with
    // its value at the press, fails.
    sink.reads = 7;
    // Positions are pixels in cells of 8 by 8: column 10 gives (10 - 1) * 8 = 72 and row 3 gives
    // (3 - 1) * 8 = 16.
    const FakeSink::Mouse down{72, 16, true}, up{72, 16, false};
    d.read_input(0, sink);
    EXPECT_EQ(sink.mouse_events, (std::vector<FakeSink::Mouse>{down}));
    EXPECT_EQ(d.next_input_deadline_us(), 10000 * ms) << "the click's time-out";
    sink.reads = 8;
    d.read_input(0, sink);
    EXPECT_EQ(sink.mouse_events.size(), 1u); // one read is not enough
    // Two reads after the press, from 7 to 9, bring the release; one more after that, from 9 to
    // 10, lets the script go on.
    sink.reads = 9;
    d.read_input(0, sink);
    EXPECT_EQ(sink.mouse_events, (std::vector<FakeSink::Mouse>{down, up}));
    d.read_input(0, sink);
    EXPECT_TRUE(sink.keys.empty()); // the release has not been read yet
    EXPECT_FALSE(d.input_exhausted());
    sink.reads = 10;
    d.read_input(0, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{esc}));
}

TEST(HeadlessScript, ClickNobodyReadsFailsAfterItsTimeOut) {
    HeadlessDisplay d(parse("click 3 10\nkey Esc"));
    FakeSink sink;
    d.read_input(0, sink);
    d.read_input(10000 * ms - 1, sink);
    EXPECT_THROW(d.read_input(10000 * ms, sink), ScriptFailed);
}

TEST(HeadlessScript, MoveAndDump) {
    std::ostringstream log;
    HeadlessDisplay d(parse("move 25 80\ndump"), log);
    FakeSink sink;
    sink.put(1, 1, "\xC9\xCD\xBB Menu");
    d.read_input(0, sink);
    // A move waits for no mouse read, so the dump follows in the same call although the read count
    // stays 0.
    EXPECT_EQ(sink.mouse_events, (std::vector<FakeSink::Mouse>{{632, 192, false}}));
    std::string expected = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Menu\n" + std::string(24, '\n');
    EXPECT_EQ(log.str(), expected);
    EXPECT_TRUE(d.input_exhausted());
}

TEST(HeadlessDisplay, DumpShowsTheLastRefresh) {
    HeadlessDisplay d;
    std::string blank(25, '\n');
    EXPECT_EQ(d.dump(), blank);
    std::array<uint8_t, 4000> cells{};
    const char* row3 = "  x\x10 ";
    for (int i = 0; row3[i]; ++i)
        cells[(2 * 80 + i) * 2] = static_cast<uint8_t>(row3[i]);
    // The last cell of row 3, so the blanks to be cut reach from column 80 back to the triangle.
    cells[(2 * 80 + 79) * 2] = 0xFF; // shown blank, and dropped at the end
    host::TextScreen s;
    s.cells = cells.data();
    std::string error;
    EXPECT_TRUE(d.open(error));
    d.refresh(s);
    EXPECT_EQ(d.dump(), "\n\n  x\xE2\x96\xBA\n" + std::string(22, '\n'));
    EXPECT_TRUE(d.input_exhausted()); // no input at all
}

// --- piped input ----------------------------------------------------------------

class Pipe {
  public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    // The test owns both ends. A pipe declared before its display is destroyed after it, so the
    // descriptor stays open for as long as the display lives.
    ~Pipe() {
        close_write();
        ::close(fds_[0]);
    }
    int read_end() const { return fds_[0]; }
    void write(std::string_view bytes) {
        EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void close_write() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        // Marks the end as closed; otherwise the destructor would close the number again, by then
        // perhaps given to another file.
        fds_[1] = -1;
    }

  private:
    int fds_[2] = {-1, -1};
};

// Runs the display until the pipe is drained, the "program" taking each key.
std::vector<uint16_t> drain(HeadlessDisplay& d, FakeSink& sink) {
    // While the write end is open the stream cannot end, so the loop runs its full 100 rounds. The
    // limit also keeps a display that does not finish from hanging the test. The result holds all
    // keys since the sink was made, not just those of this call.
    for (int i = 0; i < 100 && !d.input_exhausted(); ++i) {
        d.read_input(0, sink);
        sink.waiting = 0;
    }
    return sink.keys;
}

TEST(HeadlessStream, BytesBecomeKeysOneAtATime) {
    Pipe p;
    HeadlessDisplay d(p.read_end(), false);
    FakeSink sink;
    EXPECT_EQ(d.input_fds(), std::vector<int>{p.read_end()});
    d.read_input(0, sink); // nothing written yet: no key, no block
    EXPECT_TRUE(sink.keys.empty());
    EXPECT_FALSE(d.input_exhausted());

    // CR LF makes one Enter and the lone LF another. 7F becomes Backspace, 01 becomes Ctrl+A as
    // 0x1E01, and 80 lies outside ASCII and gives no key, so ten bytes give eight keys.
    p.write("q1\r\n\n\x1b\x7f\t\x01\x80");
    d.read_input(0, sink);
    d.read_input(0, sink); // the first is still waiting
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{0x1071}));
    EXPECT_TRUE(d.input_fds().empty()); // keys in hand: no need to wake on the pipe
    p.close_write();
    EXPECT_EQ(drain(d, sink),
              (std::vector<uint16_t>{0x1071, 0x0231, enter, enter, esc, backspace, tab, 0x1E01}));
    EXPECT_TRUE(d.input_exhausted());
    EXPECT_TRUE(d.input_fds().empty());
}

TEST(HeadlessStream, CrLfSplitAcrossReadsIsOneEnter) {
    Pipe p;
    HeadlessDisplay d(p.read_end(), false);
    FakeSink sink;
    p.write("a\r");
    // The CR is read and the pipe then runs dry, so the display has to remember it in order to
    // drop the LF that opens the next write.
    drain(d, sink);
    p.write("\nb");
    p.close_write();
    EXPECT_EQ(drain(d, sink), (std::vector<uint16_t>{0x1E61, enter, 0x3062}));
}

TEST(HeadlessStream, BlockingStreamReadsToEndOfFile) {
    Pipe p;
    p.write("x");
    p.close_write();
    // With true a read may wait for bytes, which cannot hang here because the pipe is filled and
    // closed beforehand.
    HeadlessDisplay d(p.read_end(), true);
    FakeSink sink;
    d.read_input(0, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{0x2D78}));
    sink.waiting = 0;
    d.read_input(0, sink); // end of file
    EXPECT_TRUE(d.input_exhausted());
}

// The last key handed over and the pipe closed behind it: the end is seen
// while the program has still to take the key, and the pipe leaves the
// descriptors a wait watches (at its end it stays readable, so watching it
// would wake every wait at once).
TEST(HeadlessStream, EndOfStreamIsSeenWhileTheLastKeyWaits) {
    Pipe p;
    p.write("\x1b");
    p.close_write();
    HeadlessDisplay d(p.read_end(), false);
    FakeSink sink;
    d.read_input(0, sink);
    ASSERT_EQ(sink.keys, (std::vector<uint16_t>{esc}));
    d.read_input(0, sink); // a wait woken by the readable end of the pipe
    EXPECT_TRUE(d.input_fds().empty());
    EXPECT_EQ(sink.keys.size(), 1u);
    // This speaks of the display's own input; the key still lies untaken in the sink.
    EXPECT_TRUE(d.input_exhausted());
}

TEST(HeadlessStream, EmptyFileIsExhaustedAtOnce) {
    // Reading /dev/null gives end of file at once, so the display meets a stream without a single
    // byte.
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    HeadlessDisplay d(fd, false);
    FakeSink sink;
    d.read_input(0, sink);
    EXPECT_TRUE(sink.keys.empty());
    EXPECT_TRUE(d.input_exhausted());
    ::close(fd);
}

} // namespace
