// The models table as a host sees it on the line: each model's identity
// answers, the commands it refuses, its block-1 layout and word order.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/controller.h"
#include "sim/models.h"
#include "tests/support/sim_wire.h"

namespace {

using sim::LineSettings;
using test::Wire;

// What a host concludes from the identity answers, by the rules it applies
// to them.
struct Identity {
    int type = 0;
    int flags = 0;
    int firmware = 0;
    char revision = 0;
    std::string unit_type;
    std::string name;
};

const char* const model_names[] = {"UNKNOWN", "QS3",      "QS",    "PX7",   "K0",
                                   "K1",      "K4",       "QS3V",  "N8811", "N8810",
                                   "N8840",   "DEEPPANE", "OV620", "ZR-B",  "ZR-B PX8"};

Identity identify(Wire& w) {
    Identity id;
    auto gf = w.ask("GF");
    std::string gf_answer = gf.empty() ? "" : gf[0];
    // A host reads two statuses after "GF", whatever the first says.
    EXPECT_EQ(gf.size(), 2u) << "GF answered without a second status";
    w.ask("\x03"
          "E");
    auto oi = w.ask("OI");
    if (oi.empty()) return id;
    const std::string r = oi[0];
    EXPECT_LE(r.size(), 10u) << "OI reply longer than a host reads";
    if (r[0] == '1') {
        id.type = w.ask("Z").empty() ? 9 : 10;
    } else {
        std::string f = (r + "    ").substr(2, 4);
        if (std::isalpha(static_cast<unsigned char>(f[3]))) {
            id.revision = f[3];
            f[3] = '0';
        }
        size_t i = std::isalpha(static_cast<unsigned char>(f[0])) ? 1 : 0;
        while (i < 4 && f[i] == ' ')
            ++i;
        for (; i < 4 && std::isdigit(static_cast<unsigned char>(f[i])); ++i)
            id.firmware = id.firmware * 10 + (f[i] - '0');
        if (id.firmware < 100) id.firmware *= 10;
        if (id.firmware < 200 && id.revision == 0) id.revision = ' ';
        if (r[0] == 'F') {
            id.type = 8;
        } else {
            auto ut = w.ask("UT");
            if (!ut.empty()) {
                std::string u = ut[0];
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
                    id.type = gf_answer == "0" ? 13 : (id.flags & 1) ? 7 : 1;
                } else if (code == "PX") {
                    id.type = gf_answer == "0" ? 14 : 3;
                } else if (code == "MT") {
                    id.type = 12;
                } else if (code == "DP") {
                    id.type = 11;
                }
            }
            if (id.type == 0 && r[0] == 'A') {
                if (r[1] == '3' || r[1] == 'A') id.type = 2;
                if (r[1] == '4') id.type = 6;
                if (r[1] == '2') id.type = 5;
                if (r[1] == '1') id.type = 4;
            }
        }
    }
    auto nm = w.ask("NM");
    if (!nm.empty() && nm[0].size() >= 2 && nm[0] != "1")
        id.name = nm[0].substr(0, 40);
    else
        id.name = model_names[id.type];
    return id;
}

TEST(SimIdentity, EveryModelIsIdentifiedAsItself) {
    struct Case {
        const char* config;
        int type;
        int firmware;
        char revision;
        int flags;
    };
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
    EXPECT_EQ(Wire("model=QS3").ask_one("UT").find_first_of("VR", 2), std::string::npos);
}

TEST(SimIdentity, N8810IsSilentOnlyToTheLineAfterOI) {
    Wire w("model=N8810");
    EXPECT_EQ(w.ask_one("Z"), "0");
    EXPECT_EQ(w.ask_one("OI"), "1");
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
        ASSERT_GE(r.size(), tc.reply_end.size());
        EXPECT_EQ(r.substr(r.size() - tc.reply_end.size()), tc.reply_end);
    }
}

// --- parameter block layouts ---------------------------------------------

TEST(SimBlocks, Block1ReadBackUnchangedAfterWritingItBack) {
    struct Case {
        const char* config;
        const char* code;
        size_t chars;
    };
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
        data.replace(24, 4, tc.chars);
        w.write_block("SP1", data);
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

} // namespace
