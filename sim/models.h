// The controller models the simulator can play, and what tells them apart:
// identity answers, parameter block layouts, word order, where block 1
// keeps the line settings. One row per model, indexed by its type number.
#pragma once

#include <cstdint>
#include <string_view>

namespace sim {

// Type numbers as the host program counts them.
enum class Model : uint8_t {
    unknown = 0,
    qs3 = 1,
    qs = 2,
    px7 = 3,
    k0 = 4,
    k1 = 5,
    k4 = 6,
    qs3v = 7,
    n8811 = 8,
    n8810 = 9,
    n8840 = 10,
    deeppane = 11,
    ov620 = 12,
    zrb = 13,
    zrb_px8 = 14,
};
inline constexpr int model_count = 15;

// How a 16-bit item of block 1 goes on the wire.
enum class WordOrder : uint8_t { high_first, low_first };

// Where block 1 holds the controller's own line settings.
enum class LineField : uint8_t {
    none,
    byte10_rate,        // byte 10 bits 0-3: rate code
    byte10_rate_format, // byte 10 bits 0-3 rate code, bits 4-7 line format
    byte26_rate_format, // byte 26 bits 0-3 rate code, bits 4-7 line format
    byte12_rate,        // byte 12 bits 4-7: rate code
};

// Where block 1 holds the report format and mode.
enum class ReportField : uint8_t {
    none,
    byte19,     // bits 0-1 mode (0 Stream .. 3 Polled), bits 2-4 format
    bytes24_25, // byte 24 one bit per mode, byte 25 format bits
};

// How the firmware version is written into the identity reply.
enum class VersionStyle : uint8_t {
    digits, // four digits of version x 100 ("0210"), or three and a letter ("021A")
    short_, // a letter, the version x 10 in two digits and a blank ("V21 ")
};

inline constexpr int block1_max = 40;

// A block-1 layout: its length in bytes and the positions that are 16-bit
// words (each run [begin, end) holds words at begin, begin + 2, ...).
struct Block1Layout {
    char revision;
    uint8_t size;
    uint8_t run_count;
    struct Run {
        uint8_t begin, end;
    } runs[5];

    bool word_at(int position) const;
};

struct Personality {
    Model model;
    const char* name;     // as in ORVICAL_SIM ("ZR-B PX8")
    const char* identity; // first two characters of the "OI" reply; null: refused
    VersionStyle version_style;
    uint16_t firmware;     // default version x 100
    const char* unit_code; // first six characters of the unit type; null: none
    bool unit_type_via_uv; // refuses "UT", answers "UV"
    const char* long_name; // "NM" reply; null: refused
    bool answers_gf;       // "GF" accepted (else refused); two statuses either way
    bool knows_etx;        // the ETX 'E' pair accepted
    char block_revision;   // "GP1" reply letter; 0: no parameter blocks
    uint8_t block1_size;   // used when the letter has no layout of its own
    WordOrder word_order;
    LineField line_field;
    ReportField report_field;
    bool pen_and_finger;    // separate finger and pen sets ("FO", "PO", "PF")
    bool has_coefficients;  // blocks 2 and 4
    bool self_test_command; // answers "OS"
};

const Personality& personality(Model model);
// Case-insensitive; '_' may stand for the blank ("zr-b_px8"). Null when
// there is no such model.
const Personality* find_personality(std::string_view name);

// Layout of block 1 for a model and revision letter, or null.
const Block1Layout* block1_layout(Model model, char revision);

// The four-character version field of the identity reply.
void version_field(const Personality& p, uint16_t firmware, char revision, char out[5]);

} // namespace sim
