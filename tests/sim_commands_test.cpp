// The commands of the parameter screens, save and restore, the controller
// commands and the terminal, and the touch reports a controller streams in
// its current format and mode.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/controller.h"
#include "tests/support/sim_wire.h"

namespace {

using sim::LineSettings;
using test::Wire;

// Everything the controller sends up to `until_us` (a controller playing a
// touch script never falls silent, so Wire::drain would not end).
std::vector<Wire::Char> collect(Wire& w, uint64_t until_us) {
    std::vector<Wire::Char> out;
    while (w.c.next_output_time_us() <= until_us) {
        w.now = std::max(w.now, w.c.next_output_time_us());
        uint8_t b;
        if (!w.c.next_output(w.now, b)) break;
        out.push_back({w.now, b});
    }
    w.now = std::max(w.now, until_us);
    return out;
}

// The reply frames to `command` on a line where a touch script plays: what
// comes within `window_us` (shorter than the script's quiet time).
std::vector<std::string> ask_during_script(Wire& w, const std::string& command,
                                           uint64_t window_us = 50000) {
    w.send(command);
    std::vector<std::string> frames;
    std::string text;
    bool open = false;
    for (const Wire::Char& ch : collect(w, w.now + window_us)) {
        if (ch.byte == sim::soh) {
            open = true;
            text.clear();
        } else if (ch.byte == sim::cr && open) {
            frames.push_back(text);
            open = false;
        } else if (open) {
            text.push_back(static_cast<char>(ch.byte));
        } else {
            ADD_FAILURE() << "byte " << int{ch.byte} << " outside a frame";
        }
    }
    return frames;
}

LineSettings line_of(const std::string& format, uint32_t baud) {
    LineSettings l;
    l.baud = baud;
    EXPECT_TRUE(sim::parse_line_format(format, l)) << format;
    return l;
}

// Sets the two hexadecimal characters of byte `p` of a block-1 data line.
void set_byte(std::string& data, int p, int value) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", value);
    data.replace(static_cast<size_t>(2 * p), 2, two);
}

// --- one command at a time -----------------------------------------------------

TEST(SimCommands, AnswersPerCommandAndFamily) {
    struct Case {
        const char* config;
        const char* command;
        std::vector<std::string> reply;
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        // Report formats and modes: every model takes them.
        {"model=QS3", "FT", V{"0"}},
        {"model=QS3", "FZ", V{"0"}},
        {"model=K1", "FB", V{"0"}},
        {"model=N8840", "FH", V{"0"}},
        {"model=QS", "MDU", V{"0"}},
        {"model=QS3V", "MI", V{"0"}},
        {"model=OV620", "MT", V{"0"}},
        {"model=QS3", "FX", V{"1"}},
        {"model=QS3", "MSX", V{"1"}},
        // Raw calibration output: the models that calibrate.
        {"model=QS3", "CR", V{"0"}},
        {"model=PX7", "CRD", V{"0"}},
        {"model=K1", "CR", V{"1"}},
        {"model=DEEPPANE", "CR", V{"1"}},
        // Pen and finger: the two models that have both.
        {"model=PX7", "FO", V{"0"}},
        {"model=ZR-B PX8", "PO", V{"0"}},
        {"model=ZR-B PX8", "PF", V{"0"}},
        {"model=QS3", "PF", V{"1"}},
        {"model=ZR-B", "FO", V{"1"}},
        // Factory defaults: every model answers.
        {"model=QS", "RD", V{"0"}},
        {"model=N8811", "RD", V{"0"}},
        // Line format: no answer, or a refusal for a format that is none.
        {"model=QS", "PN81", V{}},
        {"model=QS3V,format=7E1", "PN81", V{}},
        {"model=K4", "PE71", V{}},
        {"model=QS", "PN71", V{"1"}},
        {"model=QS", "PX99", V{"1"}},
        {"model=QS3,port=PS2", "PN81", V{}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.config) + " " + tc.command);
        Wire w(tc.config);
        EXPECT_EQ(w.ask(tc.command), tc.reply);
        // Still answering, at whatever settings hold now.
        EXPECT_EQ(w.ask_one("Z"), "0");
        EXPECT_EQ(w.c.commands().front(), tc.command);
    }
}

TEST(SimCommands, LineFormatCommandHoldsFromItsCarriageReturn) {
    Wire w("model=QS,baud=2400,format=7E2");
    const LineSettings before = line_of("7E2", 2400), after = line_of("8N1", 2400);
    ASSERT_NE(before.frame_us(), after.frame_us());
    w.send("PN81");
    EXPECT_EQ(w.c.line_settings(w.now), after);
    EXPECT_EQ(w.c.block1()[26], 0x44); // N81, rate code 4
    EXPECT_TRUE(w.drain().empty());
    // The next answer comes at 8N1.
    w.send("NM");
    auto chars = w.drain();
    ASSERT_GT(chars.size(), 2u);
    EXPECT_EQ(chars[1].at_us - chars[0].at_us, after.frame_us());

    // On the mouse port there is no line format to change.
    Wire aux("model=QS,port=PS2,format=7E2");
    aux.send("PN81");
    EXPECT_EQ(aux.c.line_settings(aux.now), line_of("7E2", 9600));
}

// --- line settings in block 1 --------------------------------------------------

TEST(SimCommands, BlockWriteWithANewRateIsAcknowledgedAtTheOldOne) {
    struct Case {
        const char* config;
        const char* select; // command that picks the set, or null
        const char* code;
        int byte;
        int value; // rate code 4 (2400) in place of 2 (9600)
        const char* format_after;
    };
    const Case cases[] = {
        {"model=QS3", nullptr, "A", 10, 0x44, "8N1"},
        {"model=OV620", nullptr, "A", 10, 0x44, "8N1"},
        {"model=ZR-B", nullptr, "A", 10, 0x44, "8N1"},
        {"model=QS", nullptr, "E", 26, 0x14, "7E1"},
        {"model=K4,block=B", nullptr, "B", 26, 0xC4, "8N2"},
        {"model=PX7", "PO", "A", 12, 0x40, "8N1"},
        {"model=ZR-B PX8", "FO", "A", 12, 0x40, "8N1"},
    };
    const uint64_t at_9600 = LineSettings{}.frame_us();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        if (tc.select != nullptr) {
            ASSERT_EQ(w.ask_one(tc.select), "0");
        }
        std::string data = w.read_block("GP1", tc.code);
        set_byte(data, tc.byte, tc.value);
        ASSERT_EQ(w.ask_one("SP1"), "0");
        w.send_raw(data + "\r");
        auto ack = w.drain();
        ASSERT_EQ(ack.size(), 3u);
        EXPECT_EQ(ack[1].byte, '0');
        EXPECT_EQ(ack[2].at_us - ack[1].at_us, at_9600);
        EXPECT_EQ(w.c.line_settings(ack[2].at_us).baud, 9600u);
        const LineSettings now_in_force = line_of(tc.format_after, 2400);
        EXPECT_EQ(w.c.line_settings(ack[2].at_us + at_9600), now_in_force);
        // The next exchange runs at the new settings.
        w.send("Z");
        auto z = w.drain();
        ASSERT_EQ(z.size(), 3u);
        EXPECT_EQ(z[1].byte, '0');
        EXPECT_EQ(z[1].at_us - z[0].at_us, now_in_force.frame_us());
    }
}

TEST(SimCommands, FactoryDefaultsRestoreBlockReportsAndLine) {
    struct Case {
        const char* config;
        const char* factory; // the same model as it leaves the factory
        const char* select;
        const char* code;
        int byte; // a threshold to change
    };
    const Case cases[] = {
        {"model=QS3V,baud=2400,format=7E1", "model=QS3V", nullptr, "A", 16},
        {"model=QS,baud=19200,format=8O1", "model=QS", nullptr, "E", 18},
        {"model=QS3,baud=1200", "model=QS3", nullptr, "A", 16},
        {"model=PX7,baud=4800", "model=PX7", "PO", "A", 24},
        {"model=K1,baud=2400,format=7E1", "model=K1", nullptr, nullptr, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        Wire factory(tc.factory);
        const LineSettings old_line = w.c.line_settings(w.now);
        if (tc.select != nullptr) w.ask_one(tc.select);
        if (tc.code != nullptr) {
            std::string data = w.read_block("GP1", tc.code);
            set_byte(data, tc.byte, 0x77);
            ASSERT_EQ(w.write_block("SP1", data), "0");
            ASSERT_NE(w.c.block1(), factory.c.block1());
        }
        w.ask_one("FB");
        w.ask_one("MP");
        w.ask_one("CR");

        w.send("RD");
        auto answer = w.drain();
        ASSERT_EQ(answer.size(), 3u);
        EXPECT_EQ(answer[1].byte, '0');
        // Answered at the old settings, then the factory ones.
        EXPECT_EQ(answer[2].at_us - answer[1].at_us, old_line.frame_us());
        EXPECT_EQ(w.c.line_settings(answer[2].at_us), old_line);
        EXPECT_EQ(w.c.line_settings(w.now), LineSettings{});
        EXPECT_EQ(w.c.block1(sim::Sensing::finger), factory.c.block1(sim::Sensing::finger));
        EXPECT_EQ(w.c.block1(sim::Sensing::pen), factory.c.block1(sim::Sensing::pen));
        EXPECT_EQ(w.c.report_format(), sim::ReportFormat::tablet);
        EXPECT_EQ(w.c.report_mode(), sim::ReportMode::stream);
        EXPECT_FALSE(w.c.calibrated_raw());
        if (tc.code != nullptr) {
            if (tc.select != nullptr) factory.ask_one(tc.select);
            EXPECT_EQ(w.read_block("GP1", tc.code), factory.read_block("GP1", tc.code));
        }
    }
}

// --- pen and finger ------------------------------------------------------------

TEST(SimCommands, FingerAndPenSetsAreSeparate) {
    for (const char* model : {"model=PX7", "model=ZR-B PX8"}) {
        SCOPED_TRACE(model);
        const bool px7 = std::string(model) == "model=PX7";
        Wire w(model);
        // Finger only at power-up.
        std::string finger = w.read_block("GP1", "A");
        EXPECT_EQ(w.ask_one("PO"), "0");
        std::string pen = w.read_block("GP1", "A");
        EXPECT_NE(pen, finger);
        // A PX7 marks its finger set in bit 6 of byte 4.
        EXPECT_EQ(finger.substr(8, 2), px7 ? "45" : "05");
        EXPECT_EQ(pen.substr(8, 2), "05");

        // A pen write leaves the finger set alone, and the other way round.
        set_byte(pen, 24, 0x50);
        set_byte(pen, 4, 0x45); // a PX7 keeps its pen set's mark clear
        EXPECT_EQ(w.write_block("SP1", pen), "0");
        EXPECT_EQ(w.c.block1(sim::Sensing::pen)[24], 0x50);
        EXPECT_EQ(w.c.block1(sim::Sensing::pen)[4], px7 ? 0x05 : 0x45);
        EXPECT_EQ(w.ask_one("FO"), "0");
        EXPECT_EQ(w.read_block("GP1", "A"), finger);
        set_byte(finger, 25, 0x11);
        EXPECT_EQ(w.write_block("SP1", finger), "0");
        EXPECT_EQ(w.ask_one("PO"), "0");
        EXPECT_EQ(w.c.block1(sim::Sensing::pen)[25], 40);
        EXPECT_EQ(w.c.block1(sim::Sensing::finger)[25], 0x11);

        // A reset keeps the choice.
        EXPECT_EQ(w.ask_one("R"), "0");
        EXPECT_EQ(w.read_block("GP1", "A").substr(48, 2), "50");
        // Automatic pen and finger: no set to read or write.
        EXPECT_EQ(w.ask_one("PF"), "0");
        EXPECT_EQ(w.ask("GP1"), std::vector<std::string>{"1"});
        EXPECT_EQ(w.ask_one("SP1"), "1");
        EXPECT_EQ(w.c.block1(sim::Sensing::pen)[24], 0x50);
        EXPECT_EQ(w.ask_one("FO"), "0");
        EXPECT_EQ(w.read_block("GP1", "A"), finger);
    }
}

// --- touch reports -------------------------------------------------------------

struct Report {
    int x, y;
    bool touching;
    uint64_t at_us; // start of its first byte
};

// Packets as a host takes them: the format's sync rule starts a packet, a
// run of the format's length ends it; formats 1, 2 and 4 skip 0x17.
// `format` 8 is raw calibration: Tablet packets with signed coordinates.
std::vector<Report> decode(const std::vector<Wire::Char>& chars, int format) {
    const bool tablet = format == 0 || format == 8;
    const size_t length = format == 1 || format == 2 ? 9 : 5;
    std::vector<Report> out;
    std::vector<uint8_t> p;
    uint64_t start = 0;
    for (const Wire::Char& ch : chars) {
        bool sync = tablet ? (ch.byte & 0x80) != 0 : ch.byte < 0x20 && ch.byte != 0x0D;
        if (sync) {
            p.clear();
            start = ch.at_us;
        }
        if (p.empty() && !sync) continue;
        p.push_back(ch.byte);
        if (p.size() < length) continue;
        Report r{0, 0, false, start};
        auto three = [&](size_t i, int base) {
            return static_cast<int>(std::strtol(
                std::string(reinterpret_cast<const char*>(&p[i]), 3).c_str(), nullptr, base));
        };
        switch (format) {
        case 0:
        case 8:
            r.x = p[2] * 16 + (p[1] >> 3);
            r.y = p[4] * 16 + (p[3] >> 3);
            if (format == 8 && (r.x & 0x400)) r.x -= 0x800;
            if (format == 8 && (r.y & 0x400)) r.y -= 0x800;
            r.touching = (p[0] & 0x40) != 0;
            break;
        case 1:
            r.x = three(1, 10) * 1023 / 999 * 2;
            r.y = three(5, 10) * 1023 / 999 * 2;
            break;
        case 2:
            r.x = three(1, 16) * 2;
            r.y = three(5, 16) * 2;
            break;
        case 4:
            r.x = ((p[1] & 0x1F) * 32 + (p[2] & 0x1F)) * 2;
            r.y = ((p[3] & 0x1F) * 32 + (p[4] & 0x1F)) * 2;
            break;
        }
        if (!tablet) {
            if (p[0] == 0x17) {
                p.clear();
                continue;
            }
            r.touching = p[0] == 0x19 || p[0] == 0x1C;
        }
        out.push_back(r);
        p.clear();
    }
    return out;
}

TEST(SimReports, ScriptedTouchInEachFormat) {
    struct Case {
        const char* config;
        std::vector<const char*> commands;
        int format; // as the host decodes it
        int x, y;   // what the host gets for 1501, 301
        int tolerance;
    };
    const Case cases[] = {
        {"model=QS3V", {"FT", "MS"}, 0, 1501, 301, 0},
        {"model=QS3V", {"FD", "MS"}, 1, 1501, 301, 2},
        {"model=QS", {"FH", "MS"}, 2, 1500, 300, 0},
        {"model=K1", {"FB", "MS"}, 4, 1500, 300, 0},
        {"model=PX7", {"CR"}, 8, 1501 - 1024, 301 - 1024, 0},
        // Back from raw calibration output to the format in force.
        {"model=QS3", {"FB", "CR", "CRD"}, 4, 1500, 300, 0},
        {"model=QS3", {"FH", "CR", "R"}, 2, 1500, 300, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.config) + " " + tc.commands.back());
        Wire w(std::string(tc.config) + ",touch=1501/301/3/100");
        for (const char* c : tc.commands)
            w.send(c);
        const uint64_t last_command = w.now;
        auto chars = collect(w, w.now + 200000);
        // Replies first, then one touch: three samples and the lift-off.
        size_t replies = 3 * tc.commands.size();
        ASSERT_GE(chars.size(), replies);
        std::vector<Wire::Char> reports(chars.begin() + static_cast<long>(replies), chars.end());
        auto r = decode(reports, tc.format);
        ASSERT_EQ(r.size(), 4u);
        for (size_t i = 0; i < r.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(r[i].x, tc.x, tc.tolerance);
            EXPECT_NEAR(r[i].y, tc.y, tc.tolerance);
            EXPECT_EQ(r[i].touching, i < 3);
            if (i > 0) {
                EXPECT_GE(r[i].at_us - r[i - 1].at_us, sim::report_interval_us);
            }
        }
        // The touch waits until the line has been quiet for its 100 ms:
        // nothing received, the last answer gone.
        const uint64_t answered = chars[replies - 1].at_us + LineSettings{}.frame_us();
        EXPECT_EQ(r[0].at_us, std::max(last_command, answered) + 100000);
        // Nothing but whole packets.
        EXPECT_EQ(reports.size(), 4u * (tc.format == 1 || tc.format == 2 ? 9 : 5));
    }
}

TEST(SimReports, ModesChooseWhichSamplesAreReported) {
    struct Case {
        const char* mode;
        std::vector<bool> touching; // of the reports of one touch
    };
    const Case cases[] = {
        {"MS", {true, true, true, true, false}},
        {"MDU", {true, false}},
        {"MP", {true}},
        {"MQ", {}},
        {"MI", {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.mode);
        Wire w("model=QS3V,touch=800/900/4/100");
        ASSERT_EQ(ask_during_script(w, tc.mode), std::vector<std::string>{"0"});
        auto r = decode(collect(w, w.now + 130000), 0);
        std::vector<bool> touching;
        for (const Report& one : r)
            touching.push_back(one.touching);
        EXPECT_EQ(touching, tc.touching);
    }
    // The format and mode written with block 1 count too; Zone gives nothing.
    Wire w("model=QS3V,touch=800/900/2/100");
    auto block = ask_during_script(w, "GP1", 90000);
    ASSERT_EQ(block.size(), 3u);
    std::string data = block[1];
    set_byte(data, 19, 4 << 2 | 1); // Binary, Down/Up
    ASSERT_EQ(ask_during_script(w, "SP1"), std::vector<std::string>{"0"});
    w.send_raw(data + "\r");
    auto chars = collect(w, w.now + 180000);
    ASSERT_GE(chars.size(), 3u);
    EXPECT_EQ(chars[1].byte, '0');
    auto r = decode(std::vector<Wire::Char>(chars.begin() + 3, chars.end()), 4);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].x, 800);
    EXPECT_EQ(r[0].y, 900);
    EXPECT_TRUE(r[0].touching);
    EXPECT_FALSE(r[1].touching);
    EXPECT_EQ(ask_during_script(w, "FZ"), std::vector<std::string>{"0"});
    EXPECT_TRUE(collect(w, w.now + 500000).empty());
}

TEST(SimReports, ScriptRepeatsAndEachTouchWaitsItsQuietTime) {
    Wire w("model=QS3,touch=100/200/1/50+300/400/1/200");
    w.send("Z");
    auto chars = collect(w, w.now + 1000000);
    ASSERT_GE(chars.size(), 3u);
    EXPECT_EQ(chars[1].byte, '0');
    const uint64_t answered = chars[2].at_us + LineSettings{}.frame_us();
    auto r = decode(std::vector<Wire::Char>(chars.begin() + 3, chars.end()), 0);
    // 100/200 after 50 ms, 300/400 200 ms after that touch ended, then again.
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ((std::vector<int>{r[0].x, r[2].x, r[4].x}), (std::vector<int>{100, 300, 100}));
    EXPECT_EQ(r[2].y, 400);
    EXPECT_EQ(r[0].at_us, answered + 50000);
    EXPECT_GE(r[2].at_us, r[1].at_us + 200000);
    EXPECT_LT(r[2].at_us, r[1].at_us + 210000);
}

TEST(SimReports, HostTrafficCutsTheTouchWhichStartsOver) {
    Wire w("model=QS3,baud=9600,touch=1000/1000/50/100");
    auto before = collect(w, w.now + 100000 + 5 * sim::report_interval_us);
    ASSERT_GE(decode(before, 0).size(), 4u);
    // A command in the middle of the touch: at most the rest of a packet
    // that has started goes before its answer, and no report byte follows
    // until the line has been quiet again.
    w.send("Z");
    const uint64_t sent = w.now;
    auto after = collect(w, w.now + 300000);
    size_t i = 0;
    while (i < after.size() && after[i].byte != sim::soh)
        ++i;
    ASSERT_LE(i, 4u);
    ASSERT_GE(after.size(), i + 3);
    EXPECT_EQ(after[i + 1].byte, '0');
    EXPECT_EQ(after[i + 2].byte, sim::cr);
    std::vector<Wire::Char> reports(after.begin() + static_cast<long>(i + 3), after.end());
    auto r = decode(reports, 0);
    ASSERT_FALSE(r.empty());
    EXPECT_GE(after[i + 2].at_us, sent);
    EXPECT_EQ(r[0].at_us, after[i + 2].at_us + LineSettings{}.frame_us() + 100000);
    // The whole touch again: 50 samples and the lift-off, once it is let be.
    auto rest = collect(w, w.now + 1000000);
    reports.insert(reports.end(), rest.begin(), rest.end());
    r = decode(reports, 0);
    ASSERT_GE(r.size(), 51u);
    for (size_t n = 0; n < 50; ++n)
        EXPECT_TRUE(r[n].touching) << n;
    EXPECT_FALSE(r[50].touching);
}

TEST(SimReports, AnUnansweredCharacterAlsoCutsTheTouch) {
    // As a terminal user's typing does: the touch starts over once the line
    // has been quiet since the last character received.
    Wire w("model=QS3,touch=1000/1000/50/100");
    auto before = decode(collect(w, w.now + 100000 + 3 * sim::report_interval_us), 0);
    ASSERT_GE(before.size(), 2u);
    w.send_raw("ab");
    const uint64_t typed = w.now;
    auto after = collect(w, w.now + 400000);
    std::vector<Wire::Char> later;
    for (const Wire::Char& ch : after)
        if (ch.at_us > typed) later.push_back(ch);
    auto r = decode(later, 0);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].at_us, typed + 100000);
}

TEST(SimReports, APacketOnTheWireEndsAndTheTouchStillStartsOver) {
    // Packets at 100 ms + k x 10 ms, five bytes 1042 us apart. The host
    // speaks while the last byte of the second packet is on the wire.
    Wire w("model=QS3,touch=1000/1000/5/100");
    const uint64_t last_byte = 110000 + 4 * 1042;
    auto before = collect(w, last_byte - 1);
    ASSERT_EQ(before.size(), 9u);
    w.send_raw("x");
    ASSERT_GT(w.now, last_byte);
    auto after = collect(w, w.now + 200000);
    ASSERT_FALSE(after.empty());
    // The rest of that packet, then the whole touch after 100 ms of quiet.
    const uint64_t wire_free = last_byte + LineSettings{}.frame_us();
    auto r = decode(std::vector<Wire::Char>(after.begin() + 1, after.end()), 0);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].at_us, wire_free + 100000);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(r[i].touching, i < 5) << i;
}

TEST(SimReports, TouchFromATestPlaysAtOnceAfterTheOutputInProgress) {
    Wire w("model=QS3");
    int told = 0;
    w.c.set_output_listener([&] { ++told; });
    EXPECT_TRUE(w.drain().empty());
    w.send("NM");
    const uint64_t cr_at = w.now;
    w.c.touch(1024, 512, 2, w.now);
    EXPECT_EQ(told, 1);
    auto chars = collect(w, w.now + 100000);
    // The answer, then the packets of the touch right behind it.
    ASSERT_GT(chars.size(), 15u);
    size_t answer = chars.size() - 15;
    EXPECT_EQ(chars[answer - 1].byte, sim::cr);
    std::vector<Wire::Char> reports(chars.begin() + static_cast<long>(answer), chars.end());
    EXPECT_EQ(reports[0].at_us, chars[answer - 1].at_us + LineSettings{}.frame_us());
    EXPECT_LT(reports[0].at_us, cr_at + 40000);
    std::vector<uint8_t> first;
    for (size_t i = 0; i < 5; ++i)
        first.push_back(reports[i].byte);
    EXPECT_EQ(first, (std::vector<uint8_t>{0xC0, 0x00, 0x40, 0x00, 0x20}));
    auto r = decode(reports, 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FALSE(r[2].touching);
    EXPECT_EQ(w.c.touches_pending(), 0u);
}

} // namespace
