// The simulated controller, driven byte by byte on a virtual time line: what
// a host sees of each model, the parameter blocks, line settings, pacing,
// line errors, the mouse port, and the configuration text.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/config.h"
#include "sim/controller.h"

namespace {

using sim::Controller;
using sim::ControllerConfig;
using sim::LineSettings;
using sim::Model;

// Parses text that must describe exactly one controller. Both checks only record a failure and let
// the test go on, so a failed parse returns a default ControllerConfig instead of reading an
// element that is not there.
ControllerConfig config_of(const std::string& text) {
    std::vector<ControllerConfig> configs;
    std::string error;
    EXPECT_TRUE(sim::parse_config(text, configs, error)) << text << ": " << error;
    EXPECT_EQ(configs.size(), 1u) << text;
    return configs.empty() ? ControllerConfig{} : configs[0];
}

// A host on the controller's line: it sends characters one character time
// apart and takes what comes back, moving the virtual clock as it goes.
class Wire {
  public:
    explicit Wire(const std::string& config) : c(config_of(config)) {}

    // Public, so a test can look at the blocks, the log and the line settings directly as well as
    // through the replies.
    Controller c;
    // Virtual microseconds. Only send_raw() and drain() move this clock, so no test here waits for
    // real time to pass.
    uint64_t now = 1000;

    // One character with its time. drain() stores the absolute time in at_us, while the entries of
    // `acks` store a delay counted from the byte they answer.
    struct Char {
        uint64_t at_us;
        uint8_t byte;
    };

    // Sends `bytes`; those whose index is in `errors` arrive with a line error.
    // On the mouse port the host waits for each byte's acknowledgement,
    // which is kept in `acks`.
    void send_raw(const std::string& bytes, const std::set<size_t>& errors = {}) {
        // Positions in `errors` count from the first byte of this call, so with a framed command 0
        // is the SOH and 1 is the first letter.
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The clock moves before the byte is handed over, because a byte has arrived only when
            // its whole character time is over. The time is asked for again at each byte since the
            // line settings may change between them.
            now += c.char_us(now);
            c.receive(static_cast<uint8_t>(bytes[i]), errors.count(i) != 0, now);
            if (c.on_mouse_port()) {
                uint8_t b;
                uint64_t sent_at = now;
                // Jumps straight to the controller's next output, which must be the
                // acknowledgement. If nothing is pending, the ASSERT below records the failure and
                // leaves send_raw(), so the remaining bytes are not sent.
                now = c.next_output_time_us();
                ASSERT_TRUE(c.next_output(now, b));
                acks.push_back({now - sent_at, b});
                // One microsecond short of the acknowledgement's full character time, as in
                // drain(). The next byte adds its own whole character time on top.
                now += sim::aux_char_us - 1;
            }
        }
    }
    std::vector<Char> acks; // on the mouse port: delay after the byte, and the answer
    void send(const std::string& command) { send_raw("\x01" + command + "\r"); }

    // Everything the controller sends until it falls silent.
    std::vector<Char> drain() {
        // Ends when next_output_time_us() is no_output_us. That is also the case while XOFF holds
        // a reply back, so an empty result does not prove that no reply is waiting.
        std::vector<Char> out;
        while (c.next_output_time_us() != sim::no_output_us) {
            // The next output may already be overdue when a test has moved on, and the maximum
            // keeps the clock from running backwards.
            now = std::max(now, c.next_output_time_us());
            uint8_t b;
            EXPECT_TRUE(c.next_output(now, b));
            out.push_back({now, b});
            // Stopping one microsecond early lets the next turn take the controller's own due time
            // instead of one set here. The pacing tests compare these times exactly, and a clock
            // that overshot would hide the real spacing.
            now += c.char_us(now) - 1;
        }
        // Makes up the microsecond held back in the loop, so that the last character is wholly
        // over before the host sends again.
        now += 1;
        return out;
    }

    // The reply frames (texts between SOH and CR) of everything sent.
    std::vector<std::string> frames() {
        // Drains the controller and cuts the characters into frames. Bytes in the wrong place are
        // recorded as failures but parsing goes on, so the caller still gets the frames that could
        // be read.
        std::vector<std::string> texts;
        std::string current;
        bool open = false;
        for (const Char& ch : drain()) {
            if (ch.byte == sim::soh) {
                EXPECT_FALSE(open) << "SOH inside a frame";
                open = true;
                current.clear();
            } else if (ch.byte == sim::cr) {
                EXPECT_TRUE(open) << "CR outside a frame";
                texts.push_back(current);
                open = false;
            } else {
                EXPECT_TRUE(open) << "byte " << int{ch.byte} << " outside a frame";
                current.push_back(static_cast<char>(ch.byte));
            }
        }
        EXPECT_FALSE(open) << "unterminated frame";
        return texts;
    }

    // Sends one framed command and collects all that comes back. Output still pending from an
    // earlier command would be counted in, so that has to be drained first.
    std::vector<std::string> ask(const std::string& command) {
        send(command);
        return frames();
    }
    // For commands answered by a single status or text. With another number of frames the failure
    // is recorded, and the first frame, or an empty string, is returned.
    std::string ask_one(const std::string& command) {
        auto f = ask(command);
        EXPECT_EQ(f.size(), 1u) << command;
        return f.empty() ? std::string() : f[0];
    }
    // "GP1" and friends: reply code, data line, closing code.
    std::string read_block(const std::string& command, const std::string& code) {
        auto f = ask(command);
        EXPECT_EQ(f.size(), 3u) << command;
        // The three frames are indexed below, so any other count has to return here, with an empty
        // data line.
        if (f.size() != 3) return {};
        EXPECT_EQ(f[0], code) << command;
        EXPECT_EQ(f[2], "0") << command;
        return f[1];
    }
    // "SP1" and friends: the command, its code, then the bare data line.
    // Returns the answer to the data.
    std::string write_block(const std::string& command, const std::string& data,
                            const std::string& code = "0") {
        // The command's own answer is drained before the data goes out, and the data line carries
        // no SOH. SP1 answers with the default code "0", while the coefficient blocks SP2 and SP4
        // answer "A".
        EXPECT_EQ(ask_one(command), code) << command;
        send_raw(data + "\r");
        auto f = frames();
        EXPECT_EQ(f.size(), 1u) << command;
        return f.empty() ? std::string() : f[0];
    }
};

// What a host concludes from the identity answers, by the rules it applies
// to them.
struct Identity {
    // Index into model_names, and the number the test table expects. 0 means that no rule matched.
    int type = 0;
    // Bit 0 is set by a 'V' in the unit type and bit 1 by an 'R', looked for only behind the code
    // "QM".
    int flags = 0;
    // The version times 100, so 2.41 is 241. It stays 0 when "OI" is refused, since there is then
    // no version to read.
    int firmware = 0;
    // The letter from the version, a blank for a version below 2.00 without a letter, or 0 for a
    // later one without a letter.
    char revision = 0;
    std::string unit_type;
    std::string name;
};

// Indexed by Identity::type, so the order must match the numbers that identify() assigns, from 0
// to 14.
const char* const model_names[] = {"UNKNOWN", "QS3",      "QS",    "PX7",   "K0",
                                   "K1",      "K4",       "QS3V",  "N8811", "N8810",
                                   "N8840",   "DEEPPANE", "OV620", "ZR-B",  "ZR-B PX8"};

// Asks "GF", then "OI", and picks the further questions by the answer: a refused "OI" leads to one
// "Z", another first letter than 'F' to "UT" and perhaps "UV". The "GF" answer is kept, because it
// later tells types 13 and 14 from models with the same unit type code. "NM" comes last, as its
// fallback needs the type.
Identity identify(Wire& w) {
    Identity id;
    auto gf = w.ask("GF");
    std::string gf_answer = gf.empty() ? "" : gf[0];
    if (gf_answer == "0") {
        EXPECT_EQ(gf.size(), 2u) << "GF accepted without a second status";
    }
    // The literal is split because E is a hexadecimal digit: written in one piece, "\x03E" would
    // be the single character 0x3E.
    w.ask("\x03"
          "E");
    auto oi = w.ask("OI");
    // Without an "OI" answer nothing can be concluded, so the type stays 0 and the name stays
    // empty.
    if (oi.empty()) return id;
    const std::string r = oi[0];
    EXPECT_LE(r.size(), 10u) << "OI reply longer than a host reads";
    if (r[0] == '1') {
        // Two types refuse "OI", and the line right after it tells them apart: type 9 leaves this
        // "Z" unanswered, type 10 answers it. No other command may come between the two.
        id.type = w.ask("Z").empty() ? 9 : 10;
    } else {
        // The version sits in characters 2 to 5, and the padding makes up four characters when the
        // reply is short. "Q30260" gives "0260", which the loop below reads as 260.
        std::string f = (r + "    ").substr(2, 4);
        // A letter in the last place is the revision and stands where the second decimal would be.
        // Text such as "021A" becomes "0210", that is 210 with revision 'A'.
        if (std::isalpha(static_cast<unsigned char>(f[3]))) {
            id.revision = f[3];
            f[3] = '0';
        }
        // A letter in front of the digits is stepped over, and so are blanks after it. The digits
        // then end at the first character that is not one.
        size_t i = std::isalpha(static_cast<unsigned char>(f[0])) ? 1 : 0;
        while (i < 4 && f[i] == ' ')
            ++i;
        for (; i < 4 && std::isdigit(static_cast<unsigned char>(f[i])); ++i)
            id.firmware = id.firmware * 10 + (f[i] - '0');
        // Less than 100 means the version came with one decimal only, so 12 becomes 120. This has
        // to precede the next line, which compares with 200.
        if (id.firmware < 100) id.firmware *= 10;
        if (id.firmware < 200 && id.revision == 0) id.revision = ' ';
        if (r[0] == 'F') {
            id.type = 8;
        } else {
            auto ut = w.ask("UT");
            if (!ut.empty()) {
                std::string u = ut[0];
                // "1" is a refusal, and the unit type is then asked for with "UV". If that is
                // refused too, the text is emptied below and no unit type rule applies.
                if (!u.empty() && u[0] == '1') {
                    auto uv = w.ask("UV");
                    u = uv.empty() ? "" : uv[0];
                }
                if (!u.empty() && u[0] == '1') u.clear();
                EXPECT_LE(u.size(), 10u) << "unit type longer than a host reads";
                id.unit_type = u;
                std::string code = u.substr(0, 2);
                if (code == "QM") {
                    for (char ch : u.substr(2)) {
                        if (ch == 'V') id.flags |= 1;
                        if (ch == 'R') id.flags |= 2;
                    }
                    // An accepted "GF" outranks the 'V' flag: it gives 13 whatever letters follow
                    // the code. Without it, 'V' decides between 7 and 1.
                    id.type = gf_answer == "0" ? 13 : (id.flags & 1) ? 7 : 1;
                } else if (code == "PX") {
                    id.type = gf_answer == "0" ? 14 : 3;
                } else if (code == "MT") {
                    id.type = 12;
                } else if (code == "DP") {
                    id.type = 11;
                }
            }
            // Only for units that the unit type did not settle: the second character of the "OI"
            // reply picks the type, so a reply starting "A4" gives 6.
            if (id.type == 0 && r[0] == 'A') {
                if (r[1] == '3' || r[1] == 'A') id.type = 2;
                if (r[1] == '4') id.type = 6;
                if (r[1] == '2') id.type = 5;
                if (r[1] == '1') id.type = 4;
            }
        }
    }
    // A refusal is one character long, so requiring two keeps it from being taken for a name.
    // Names are cut to 40 characters, and without one the table supplies the name.
    auto nm = w.ask("NM");
    if (!nm.empty() && nm[0].size() >= 2 && nm[0] != "1")
        id.name = nm[0].substr(0, 40);
    else
        id.name = model_names[id.type];
    return id;
}

// --- identity ----------------------------------------------------------------

TEST(SimIdentity, EveryModelIsIdentifiedAsItself) {
    struct Case {
        const char* config;
        int type;
        int firmware;
        char revision;
        int flags;
    };
    // Types 9 and 10 expect firmware 0 and revision 0 because they refuse "OI". Type 0 still
    // expects 100, as that model does give a version.
    const Case cases[] = {
        {"model=UNKNOWN", 0, 100, ' ', 0},
        {"model=QS3", 1, 241, 0, 0},
        {"model=QS", 2, 195, ' ', 0},
        {"model=PX7", 3, 220, 0, 0},
        {"model=K0", 4, 120, ' ', 0},
        {"model=K1", 5, 150, ' ', 0},
        {"model=K4", 6, 205, 0, 0},
        {"model=QS3V", 7, 260, 0, 1},
        {"model=N8811", 8, 110, ' ', 0},
        {"model=N8810", 9, 0, 0, 0},
        {"model=N8840", 10, 0, 0, 0},
        {"model=DEEPPANE", 11, 310, 0, 0},
        {"model=OV620", 12, 200, 0, 0},
        {"model=ZR-B", 13, 302, 0, 2},
        {"model=ZR-B PX8", 14, 305, 0, 0},
        // Firmware as configured, with and without a revision letter, in
        // both ways of writing the version.
        {"model=QS3,firmware=2.1A", 1, 210, 'A', 0},
        {"model=K0,firmware=2.3", 4, 230, 0, 0},
        {"model=K1,firmware=1.55", 5, 155, ' ', 0},
        {"model=zr-b_px8,firmware=12.34", 14, 1234, 0, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        // The host probes first.
        EXPECT_EQ(w.ask_one("Z"), "0");
        EXPECT_EQ(w.ask_one("R"), "0");
        Identity id = identify(w);
        EXPECT_EQ(id.type, tc.type);
        EXPECT_EQ(id.firmware, tc.firmware);
        EXPECT_EQ(id.revision, tc.revision);
        EXPECT_EQ(id.flags, tc.flags);
        EXPECT_FALSE(id.name.empty());
        EXPECT_LE(id.name.size(), 40u);
    }
}

TEST(SimIdentity, NamesAndUnitTypes) {
    // Old units refuse "NM" (the host then shows its own name for the type);
    // one name is longer than the 40 characters a host keeps.
    Wire qs("model=QS");
    EXPECT_EQ(qs.ask_one("NM"), "1");
    Wire deep("model=DEEPPANE");
    EXPECT_GT(deep.ask_one("NM").size(), 40u);
    // DEEPPANE has no "UT", only "UV".
    EXPECT_EQ(deep.ask_one("UT"), "1");
    EXPECT_EQ(deep.ask_one("UV").substr(0, 2), "DP");
    // A unit type with 'V' is the variant, and only that one.
    EXPECT_EQ(Wire("model=QS3V").ask_one("UT").find('V'), 2u);
    // The search starts at position 2, so letters of the two-letter code itself cannot count as
    // variant letters.
    EXPECT_EQ(Wire("model=QS3").ask_one("UT").find_first_of("VR", 2), std::string::npos);
}

TEST(SimIdentity, N8810IsSilentOnlyToTheLineAfterOI) {
    Wire w("model=N8810");
    EXPECT_EQ(w.ask_one("Z"), "0");
    EXPECT_EQ(w.ask_one("OI"), "1");
    // The silent line is used up by this one probe. identify() relies on the same behaviour to
    // reach type 9.
    EXPECT_TRUE(w.ask("Z").empty());
    // Later probes (a host checking that the controller still answers) work.
    EXPECT_EQ(w.ask_one("Z"), "0");
    EXPECT_EQ(w.ask_one("R"), "0");
}

TEST(SimIdentity, SelfTestCode) {
    struct Case {
        const char* config;
        const char* command;
        std::string reply_end; // last two characters of the unit type, or the "OS" reply
    };
    // "UT" carries the code as two characters, each '0' plus a digit's value. "OS" carries it as a
    // single character: 0x40 is '@' and 0x48 is 'H'. The last row is a model that refuses "OS".
    const Case cases[] = {
        {"model=QS3", "UT", "40"},
        {"model=QS3,selftest=41", "UT", "41"},
        {"model=PX7,selftest=5A", "UT", "5:"},   // '0' + 10: what a host decodes as 0x5A
        {"model=PX7,firmware=2.00", "UT", "00"}, // an early PX7 reports no NOVRAM fault
        {"model=QS", "OS", "@"},
        {"model=K4,selftest=48", "OS", "H"},
        {"model=N8840", "OS", "1"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        std::string r = w.ask_one(tc.command);
        // Must stop the test when the reply is too short, since the unsigned subtraction below
        // would wrap round and substr() would throw.
        ASSERT_GE(r.size(), tc.reply_end.size());
        EXPECT_EQ(r.substr(r.size() - tc.reply_end.size()), tc.reply_end);
    }
}

// --- parameter blocks ------------------------------------------------------

TEST(SimBlocks, Block1ReadBackUnchangedAfterWritingItBack) {
    struct Case {
        const char* config;
        const char* code;
        size_t chars;
    };
    // `chars` is the length of the data line at two digits a byte, so 52 stands for 26 bytes and
    // 80 for 40. The code is the block letter, which the "block" setting can change on a QS.
    const Case cases[] = {
        {"model=QS3", "A", 52},
        {"model=QS3V", "A", 52},
        {"model=OV620", "A", 52},
        {"model=ZR-B", "A", 52},
        {"model=PX7", "A", 80},
        {"model=ZR-B PX8", "A", 80},
        {"model=QS", "E", 76},
        {"model=QS,block=B", "B", 76},
        {"model=QS,block=A", "A", 48},
        {"model=K4", "E", 76},
        {"model=QS,block=C", "C", 76},
        {"model=DEEPPANE", "D", 52},
        {"model=QS3V,format=7O2,baud=2400", "A", 52},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        auto before = w.c.block1();
        // Block 1 also holds the line settings, so writing it back could change the line. The row
        // with 7O2 at 2400 checks this away from the defaults.
        LineSettings line_before = w.c.line_settings(w.now);
        std::string data = w.read_block("GP1", tc.code);
        EXPECT_EQ(data.size(), tc.chars);
        for (char ch : data)
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch)) && !std::islower(ch));
        EXPECT_EQ(w.write_block("SP1", data), "0");
        EXPECT_EQ(w.c.log().back().text, data);
        EXPECT_EQ(w.read_block("GP1", tc.code), data);
        EXPECT_EQ(w.c.block1(), before);
        EXPECT_EQ(w.c.line_settings(w.now), line_before);
    }
}

TEST(SimBlocks, ModelsWithoutBlocksRefuse) {
    for (const char* model : {"K0", "K1", "N8811", "N8810", "N8840", "UNKNOWN"}) {
        SCOPED_TRACE(model);
        Wire w(std::string("model=") + model);
        EXPECT_EQ(w.ask_one("GP1"), "1");
        EXPECT_EQ(w.ask_one("SP1"), "1");
        EXPECT_EQ(w.ask_one("GP2"), "1");
        EXPECT_EQ(w.ask_one("SP4"), "1");
    }
}

TEST(SimBlocks, WordOrderOnTheWire) {
    // The word at position 12 set to 0x1234 through the line: high byte
    // first on a QS3, low byte first on a QS.
    struct Case {
        const char* config;
        const char* code;
        const char* chars;
    };
    for (const Case& tc : {Case{"model=QS3", "A", "1234"}, Case{"model=QS", "E", "3412"}}) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        std::string data = w.read_block("GP1", tc.code);
        // Two digits a byte put byte 12 at character 24, and a word takes four characters.
        data.replace(24, 4, tc.chars);
        w.write_block("SP1", data);
        // The stored block has the low byte first on both models. Only the order on the line
        // differs, which is why "1234" and "3412" end up as the same two bytes.
        EXPECT_EQ(w.c.block1()[12], 0x34);
        EXPECT_EQ(w.c.block1()[13], 0x12);
    }
    // A byte position sits where its index says on both.
    Wire w("model=QS3");
    std::string data = w.read_block("GP1", "A");
    data.replace(32, 2, "9C"); // byte 16, the touchdown threshold
    w.write_block("SP1", data);
    EXPECT_EQ(w.c.block1()[16], 0x9C);
}

TEST(SimBlocks, BadBlockDataIsRefusedAndKeepsTheBlock) {
    Wire w("model=QS3");
    std::string data = w.read_block("GP1", "A");
    auto before = w.c.block1();
    struct Case {
        const char* name;
        std::string line;
    };
    std::string lower = data;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // If the block held no digit from A to F, the lower-case line would equal the valid one and be
    // accepted, so the case would test nothing.
    ASSERT_NE(lower, data);
    // The short and long lines are off by one whole byte, and the others keep the right length, so
    // each row has a single reason to be refused.
    const Case cases[] = {
        {"short", data.substr(2)},
        {"long", data + "00"},
        {"not hex", "G" + data.substr(1)},
        {"lower-case digits", lower},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each bad line needs its own "SP1", which puts the controller back to expecting data.
        EXPECT_EQ(w.ask_one("SP1"), "0");
        w.send_raw(tc.line + "\r");
        EXPECT_EQ(w.frames(), std::vector<std::string>{"1"});
        EXPECT_EQ(w.c.block1(), before);
    }
    // A command in place of the data line abandons the write.
    EXPECT_EQ(w.ask_one("SP1"), "0");
    EXPECT_EQ(w.ask_one("Z"), "0");
    // The write was given up, so this line counts as ordinary input without an SOH and gets no
    // answer at all, not even a refusal.
    w.send_raw(data + "\r");
    EXPECT_TRUE(w.frames().empty());
}

TEST(SimBlocks, CoefficientBlocksRoundTrip) {
    Wire w("model=QS3,seed=7");
    std::string b2 = w.read_block("GP2", "A");
    std::string b4 = w.read_block("GP4", "A");
    // 100 digits are 50 bytes and 120 are 60. Block 4 is the longer one because of what follows
    // its coefficients.
    ASSERT_EQ(b2.size(), 100u);
    ASSERT_EQ(b4.size(), 120u);
    // The cable carries an identification after its coefficients.
    EXPECT_NE(w.c.block4()[51], 0x00);
    EXPECT_NE(w.c.block4()[51], 0xFF);
    EXPECT_EQ(w.write_block("SP2", b2, "A"), "0");
    EXPECT_EQ(w.write_block("SP4", b4, "A"), "0");
    EXPECT_EQ(w.read_block("GP2", "A"), b2);
    EXPECT_EQ(w.read_block("GP4", "A"), b4);
    // New coefficients stay.
    std::string changed(100, '0');
    changed.replace(0, 2, "F6");
    w.write_block("SP2", changed, "A");
    EXPECT_EQ(w.c.block2()[0], 0xF6);
    EXPECT_EQ(w.read_block("GP2", "A"), changed);
    // Seeds make different sensors.
    EXPECT_NE(Wire("model=QS3,seed=8").read_block("GP4", "A"), b4);
}

TEST(SimBlocks, PenAndFingerSetsAreSeparate) {
    Wire w("model=PX7");
    std::string both = w.read_block("GP1", "A");
    EXPECT_EQ(w.ask_one("FO"), "0");
    std::string finger = w.read_block("GP1", "A");
    // Finger-only shows in bit 6 of byte 4.
    EXPECT_EQ(finger.substr(8, 2), "45");
    EXPECT_EQ(both.substr(8, 2), "05");
    EXPECT_EQ(w.write_block("SP1", finger), "0");
    // The finger-only bit is shown in the reply but not stored: data holding 0x45 was written
    // back, and the block keeps 0x05.
    EXPECT_EQ(w.c.block1(sim::Sensing::finger)[4], 0x05);

    EXPECT_EQ(w.ask_one("PO"), "0");
    std::string pen = w.read_block("GP1", "A");
    pen.replace(48, 2, "50"); // byte 24, touchdown threshold
    w.write_block("SP1", pen);
    EXPECT_EQ(w.c.block1(sim::Sensing::pen)[24], 0x50);
    // The pen write must leave the finger set's threshold at 30. The comparison with `both`
    // further down checks the same for the combined set.
    EXPECT_EQ(w.c.block1(sim::Sensing::finger)[24], 30);
    // A reset keeps pen-only operation; "PF" ends it.
    EXPECT_EQ(w.ask_one("R"), "0");
    EXPECT_EQ(w.read_block("GP1", "A"), pen);
    EXPECT_EQ(w.ask_one("PF"), "0");
    EXPECT_EQ(w.read_block("GP1", "A"), both);
    // Models without pen operation refuse the choice.
    EXPECT_EQ(Wire("model=QS3").ask_one("PO"), "1");
}

// --- line settings -----------------------------------------------------------

TEST(SimLine, BlockWriteChangesLineSettingsAfterItsAnswer) {
    Wire w("model=QS3V,baud=9600,format=8N1");
    std::string data = w.read_block("GP1", "A");
    data.replace(20, 2, "14"); // byte 10: E71 at rate code 4 (2400)
    EXPECT_EQ(w.ask_one("SP1"), "0");
    // Sent by hand instead of with write_block(), because the test needs the arrival time of each
    // character: SOH, the code and CR.
    w.send_raw(data + "\r");
    auto acks = w.drain();
    ASSERT_EQ(acks.size(), 3u);
    const uint64_t at_9600 = LineSettings{}.frame_us();
    // The answer goes at the old settings; the new ones hold from its end.
    EXPECT_EQ(acks[2].at_us - acks[1].at_us, at_9600);
    // at_us is when a character starts, so the line changes one frame time after the CR's start.
    // The next lines check both sides of that moment: still 9600 at the CR's start, 2400 at its
    // end.
    EXPECT_EQ(w.c.line_change_time_us(), acks[2].at_us + at_9600);
    EXPECT_EQ(w.c.line_settings(acks[2].at_us).baud, 9600u);
    LineSettings after = w.c.line_settings(acks[2].at_us + at_9600);
    EXPECT_EQ(after.baud, 2400u);
    EXPECT_EQ(sim::format_name(after), "7E1");
    EXPECT_EQ(w.c.block1()[10], 0x14);
}

TEST(SimLine, LineFormatCommandAndFactoryDefaults) {
    Wire w("model=QS,baud=2400,format=7E1");
    // Byte 26 on a QS has the format in its upper digit and the rate in its lower one. "PN81"
    // therefore turns 0x14 into 0x44 with the rate kept, and the factory settings give 0x42.
    EXPECT_EQ(w.c.block1()[26], 0x14);
    EXPECT_EQ(w.ask_one("PN81"), "0");
    EXPECT_EQ(sim::format_name(w.c.line_settings(w.now)), "8N1");
    EXPECT_EQ(w.c.line_settings(w.now).baud, 2400u);
    EXPECT_EQ(w.c.block1()[26], 0x44);
    EXPECT_EQ(w.ask_one("PX99"), "1");

    std::string data = w.read_block("GP1", "E");
    // Character 36 is byte 18, which the check after "RD" expects back at its factory value of 40.
    data.replace(36, 2, "99"); // touchdown threshold
    w.write_block("SP1", data);
    EXPECT_EQ(w.ask_one("RD"), "0");
    // Factory settings: 9600 8N1 and the factory thresholds.
    EXPECT_EQ(w.c.line_settings(w.now), LineSettings{});
    EXPECT_EQ(w.c.block1()[18], 40);
    EXPECT_EQ(w.c.block1()[26], 0x42);
}

TEST(SimLine, RepliesArePacedAtTheLineRate) {
    struct Case {
        const char* config;
        uint64_t char_us;
    };
    // Bits per character divided by the rate, rounded. 8N1 has 10 bits, so 9600 gives 1042
    // microseconds; 8E1 and 7O2 both have 11, which gives 9167 at 1200 and 573 at 19200.
    const Case cases[] = {
        {"baud=9600", 1042},
        {"baud=1200,format=8E1", 9167},
        {"baud=19200,format=7O2", 573},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        w.send("NM");
        // Must be taken before drain() moves the clock: it is the moment the CR arrived, from
        // which the reply delay counts.
        uint64_t cr_at = w.now;
        auto chars = w.drain();
        ASSERT_GT(chars.size(), 3u);
        EXPECT_EQ(chars[0].at_us, cr_at + sim::reply_delay_us);
        for (size_t i = 1; i < chars.size(); ++i)
            EXPECT_EQ(chars[i].at_us - chars[i - 1].at_us, tc.char_us);
    }
    // Nothing is handed out before its time.
    Wire w("baud=9600");
    w.send("Z");
    uint8_t b;
    // One microsecond early must yield nothing and leave the reply queued, since the next line
    // fetches its first character at the exact time.
    EXPECT_FALSE(w.c.next_output(w.now + sim::reply_delay_us - 1, b));
    EXPECT_TRUE(w.c.next_output(w.now + sim::reply_delay_us, b));
    EXPECT_EQ(b, sim::soh);
}

TEST(SimLine, GarbageAndLineErrorsGetNoAnswer) {
    struct Case {
        const char* name;
        std::string bytes;
        std::set<size_t> errors;
        std::vector<std::string> reply;
    };
    // An empty reply list means silence, which differs from the refusal "1" that an intact but
    // unknown command gets. The wrong-rate bytes are the SOH, 'Z' and CR of a probe with bit 7
    // set.
    const Case cases[] = {
        {"clean probe", "\x01Z\r", {}, {"0"}},
        {"parity error in the text", "\x01Z\r", {1}, {}},
        {"error on the SOH", "\x01Z\r", {0}, {}},
        {"error on the CR", "\x01Z\r", {2}, {}},
        {"no SOH", "Z\r", {}, {}},
        {"wrong-rate bytes", "\x81\xDA\x8D", {}, {}},
        {"high bits inside a frame", "\x01\xDA\r", {}, {}},
        {"garbage before a good frame", "x\x7F\x01Z\r", {}, {"0"}},
        {"SOH restarts a spoilt line", "\x01Q\x01Z\r", {1}, {"0"}},
        {"unknown command", "\x01QQ\r", {}, {"1"}},
        {"overlong line", "\x01" + std::string(200, 'A') + "\r", {}, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Wire w("model=QS3");
        w.send_raw(tc.bytes, tc.errors);
        EXPECT_EQ(w.frames(), tc.reply);
        // The controller still answers the next good command.
        EXPECT_EQ(w.ask_one("Z"), "0");
    }
}

TEST(SimLine, CommandLogKeepsTheLinesTakenInOrder) {
    Wire w("model=QS");
    w.ask("FT");
    w.send_raw("\x01Z\r", {1});
    w.ask("MS");
    w.ask("MT");
    EXPECT_EQ(w.ask_one("SP1"), "0");
    w.send_raw("00\r");
    w.frames();
    // The "Z" with the line error is missing because it was never taken, while the data line "00"
    // is logged although it is too short for a block.
    EXPECT_EQ(w.c.commands(), (std::vector<std::string>{"FT", "MS", "MT", "SP1", "00"}));
    EXPECT_TRUE(w.c.log()[0].framed);
    // Entry 4 is the data line, which came without an SOH.
    EXPECT_FALSE(w.c.log()[4].framed);
    EXPECT_LT(w.c.log()[0].at_us, w.c.log()[1].at_us);
}

TEST(SimLine, ReportCommandsShowInBlock1) {
    Wire qs("model=QS");
    EXPECT_EQ(qs.ask_one("FB"), "0");
    EXPECT_EQ(qs.ask_one("MP"), "0");
    // On a QS the report format and the report mode have a byte each, 25 and 24. The QS3V below
    // packs both into byte 19.
    EXPECT_EQ(qs.c.block1()[25], 0x04);
    EXPECT_EQ(qs.c.block1()[24], 0x02);
    Wire v("model=QS3V");
    EXPECT_EQ(v.ask_one("FH"), "0");
    EXPECT_EQ(v.ask_one("MDU"), "0");
    // The format is shifted up by two bits and the mode sits below it: format 2 and mode 1 give 9.
    // The mask leaves out the upper three bits, which this test does not set.
    EXPECT_EQ(v.c.block1()[19] & 0x1F, 2 << 2 | 1);
    // Writing the old bytes back restores the format.
    std::string data = v.read_block("GP1", "A");
    // Character 38 is byte 19. Zero there stands for the tablet format in stream mode, so a block
    // write alone undoes both commands.
    data.replace(38, 2, "00");
    v.write_block("SP1", data);
    EXPECT_EQ(v.c.report_format(), sim::ReportFormat::tablet);
    EXPECT_EQ(v.c.report_mode(), sim::ReportMode::stream);
}

// --- mouse port ------------------------------------------------------------

TEST(SimMousePort, EveryByteIsAcknowledgedBeforeTheReply) {
    Wire w("model=ZR-B,port=PS2");
    w.send_raw("\x11"); // XON as the host opens its channel
    w.send("Z");
    // Four acknowledgements: one for the XON and three for SOH, 'Z' and CR.
    ASSERT_EQ(w.acks.size(), 4u);
    for (const auto& ack : w.acks) {
        EXPECT_EQ(ack.byte, sim::aux_ack);
        EXPECT_EQ(ack.at_us, sim::aux_ack_delay_us);
    }
    EXPECT_EQ(w.frames(), std::vector<std::string>{"0"});

    // A byte with an error asks for a resend and is not taken; the host's
    // resend completes the command.
    w.acks.clear();
    // The 'O' is the damaged byte and 'Z' is its resend. As the 'O' is dropped, the controller
    // sees SOH, 'Z' and CR.
    w.send_raw("\x01OZ\r", {1});
    ASSERT_EQ(w.acks.size(), 4u);
    EXPECT_EQ(w.acks[1].byte, sim::aux_resend);
    EXPECT_EQ(w.acks[2].byte, sim::aux_ack);
    EXPECT_EQ(w.frames(), std::vector<std::string>{"0"});
}

TEST(SimMousePort, XoffHoldsRepliesButNotAcknowledgements) {
    Wire w("model=QS3,port=PS2");
    w.send_raw("\x13"); // XOFF
    w.send("Z");
    // `acks` keeps growing over the test: the XOFF and the three bytes of the probe make four, and
    // the XON below is the fifth.
    EXPECT_EQ(w.acks.size(), 4u);
    EXPECT_TRUE(w.drain().empty());
    w.send_raw("\x11");
    EXPECT_EQ(w.acks.size(), 5u);
    EXPECT_EQ(w.frames(), std::vector<std::string>{"0"});
    // Line format commands do not touch the mouse port's settings.
    LineSettings before = w.c.line_settings(w.now);
    // The command is still accepted with "0"; it just has no effect on the settings.
    EXPECT_EQ(w.ask_one("PE71"), "0");
    EXPECT_EQ(w.c.line_settings(w.now), before);
}

// --- configuration -----------------------------------------------------------

TEST(SimConfig, ParsesControllersAndTheirSettings) {
    std::vector<ControllerConfig> out;
    std::string error;
    ASSERT_TRUE(sim::parse_config(
        "model=QS3,port=COM2,baud=9600,format=8N1,firmware=2.10,seed=1;model=ZR-B,port=PS2", out,
        error))
        << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].model, Model::qs3);
    EXPECT_EQ(out[0].port, (sim::PortPlace{sim::PortKind::com, 0x2F8, 3, 2}));
    EXPECT_EQ(out[0].firmware, 210);
    EXPECT_EQ(out[1].model, Model::zrb);
    EXPECT_EQ(out[1].port, (sim::PortPlace{sim::PortKind::ps2, 0x60, 12, 0}));

    struct Case {
        const char* text;
        sim::PortPlace port;
        uint32_t baud;
        const char* format;
    };
    // A row names only what it sets, and an empty PortPlace stands for the default port. "E71" and
    // "7E1" are the same format, and a base address that belongs to a COM port gets its number
    // even when the irq is given separately.
    const Case cases[] = {
        {"", {}, 9600, "8N1"},
        {"  model = qs3v , port = com8 ", {sim::PortKind::com, 0x3F0, 15, 8}, 9600, "8N1"},
        {"base=2E8:irq=5", {sim::PortKind::com, 0x2E8, 5, 4}, 9600, "8N1"},
        {"port=0x2A0,irq=10,baud=19200,format=E71",
         {sim::PortKind::custom, 0x2A0, 10, 0},
         19200,
         "7E1"},
        {"port=3E8h,format=8o1,baud=1200", {sim::PortKind::com, 0x3E8, 5, 3}, 1200, "8O1"},
        {"format=7n2;", {}, 9600, "7N2"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        ASSERT_TRUE(sim::parse_config(tc.text, out, error)) << error;
        // Empty text is valid and describes no controller, so the rest of its row is not compared.
        if (std::string(tc.text).empty()) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].port, tc.port);
        EXPECT_EQ(out[0].line.baud, tc.baud);
        EXPECT_EQ(sim::format_name(out[0].line), tc.format);
    }
}

TEST(SimConfig, ErrorsNameTheControllerAndTheProblem) {
    struct Case {
        const char* text;
        const char* message_part;
    };
    // Some messages are matched only in part. The 20-digit baud rate is too large even for 64 bits
    // and must be refused, not wrapped round to another number.
    const Case cases[] = {
        {"model=QS9", "controller 1: model=QS9: is not a known model"},
        {"model=QS3;colour=red", "controller 2: unknown key 'colour'"},
        {"model", "'model' is not key=value"},
        {"model=", "model has no value"},
        {"baud=9601", "baud=9601: must be 1200, 2400"},
        {"baud=99999999999999999999", "baud="},
        {"format=7N1", "format=7N1: must be one of"},
        {"port=COM9", "port=COM9: must be COM1 to COM8"},
        {"port=2A0", "base 2A0 needs an irq"},
        {"port=2A1,irq=5", "multiple of 8"},
        {"base=COM1", "base=COM1: must be a hexadecimal base address"},
        {"port=COM1,base=3F8", "repeats the port"},
        {"irq=1", "irq=1: must be 2 to 15"},
        {"port=PS2,irq=4", "mouse port uses IRQ 12"},
        {"firmware=0.5", "must be 1.00 or later"},
        {"firmware=2.15A", "one decimal only"},
        {"firmware=2.1.3", "must be a version"},
        {"block=AB", "must be one letter"},
        {"selftest=4", "two hexadecimal digits"},
        {"seed=-1", "seed=-1: must be a decimal number"},
        {"port=COM2;model=QS,port=COM2", "controller 2: QS on COM2 at 9600 8N1 shares its port"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        // Starts with three entries, so the final check shows that a failed parse empties the
        // vector and leaves no old controllers behind.
        std::vector<ControllerConfig> out(3);
        std::string error;
        EXPECT_FALSE(sim::parse_config(tc.text, out, error));
        EXPECT_NE(error.find(tc.message_part), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
}

// --- orvical-sim on a pseudo-terminal ----------------------------------------

#ifdef ORVICAL_SIM_BINARY
// Reads one reply frame, giving up only after a generous bound (the
// controller answers within milliseconds).
std::string read_frame(int fd) {
    // An SOH empties the text, so whatever came before the frame is dropped. If the time runs out,
    // the failure is recorded and the part received so far is returned.
    std::string text;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        // A wait of at most 100 ms at a time lets the loop look at the deadline again. An
        // interrupted or failed poll simply goes round once more.
        if (poll(&p, 1, 100) <= 0) continue;
        char ch;
        if (read(fd, &ch, 1) != 1) continue;
        if (ch == '\x01')
            text.clear();
        else if (ch == '\r')
            return text;
        else
            text.push_back(ch);
    }
    ADD_FAILURE() << "no reply frame";
    return text;
}

void set_speed(int fd, speed_t speed) {
    termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode is needed because a terminal's usual settings would echo the bytes, hold input back
    // until a line ends and turn a received CR into a newline, and read_frame() would then never
    // see its end.
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

// Runs the real program as a child with pipes for its standard input and output. The child prints
// the path of its pseudo-terminal as its first line, and the test opens that path as the host's
// end of the line.
TEST(SimPty, ServesTheControllerAtItsRate) {
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // The child must give up its copy of the writing end, or its own standard input would
        // never reach its end and the shutdown below would hang.
        close(to_child[1]);
        close(from_child[0]);
        execl(ORVICAL_SIM_BINARY, ORVICAL_SIM_BINARY, "model=QS3V,baud=19200", nullptr);
        // Reached only if execl() fails. _exit() leaves without running the exit handlers copied
        // from the test process; the parent then reads no path and stops at its check.
        _exit(127);
    }
    close(to_child[0]);
    // With the parent's copy of the writing end closed, the read below returns 0 if the child dies
    // early, instead of blocking for good.
    close(from_child[1]);
    std::string path;
    char ch;
    while (read(from_child[0], &ch, 1) == 1 && ch != '\n')
        path.push_back(ch);
    ASSERT_FALSE(path.empty());
    // O_NOCTTY keeps the opened terminal from becoming the test process's controlling terminal.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;

    set_speed(fd, B19200);
    ASSERT_EQ(write(fd, "\x01OI\r", 4), 4);
    EXPECT_EQ(read_frame(fd), "Q30260");
    ASSERT_EQ(write(fd, "\x01Z\r", 3), 3);
    EXPECT_EQ(read_frame(fd), "0");

    // Standard input ending ends the server.
    close(to_child[1]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fd);
    close(from_child[0]);
}
#endif

} // namespace
