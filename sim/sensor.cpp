/*
 * Turns a display point into the reading a simulated touch sensor gives for it, and turns a
 * reading back into a report position as the controller would. Text settings fill a SensorConfig,
 * from which sensor_reading places, bends and skews the point; report_position then applies the
 * extents and coefficients that calibration_from_blocks took from stored bytes.
 * store_two_point_extents goes the other way and writes the words calibration_from_blocks reads,
 * so both must use the same ExtentPlace. Nothing is remembered between calls: the caller owns the
 * random state, and the order of draws from it decides the values.
 */
#include "sim/sensor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace sim {

namespace {

// The size check comes first so that one index serves both strings. The casts matter because
// std::tolower is undefined for a negative char.
bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The whole text must be one number: "12x" stops early and fails, and so does "+5", since
// from_chars takes no plus sign. `out` is written only on success.
bool parse_int(std::string_view s, long low, long high, long& out) {
    if (s.empty()) return false;
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || v < low || v > high) return false;
    out = v;
    return true;
}

// "X/Y", each within [low, high].
bool parse_pair(std::string_view s, long low, long high, long& x, long& y) {
    // Splits at the first slash, so "1/2/3" leaves "2/3" for the second number and fails. `x` may
    // already be written when `y` fails, which is why callers pass locals and not settings.
    size_t slash = s.find('/');
    if (slash == std::string_view::npos) return false;
    return parse_int(s.substr(0, slash), low, high, x) &&
           parse_int(s.substr(slash + 1), low, high, y);
}

uint64_t next_random(uint64_t& state) {
    // The state is a plain counter and the mixing below works on a copy. The step is odd, so the
    // counter passes through all 64-bit values, zero included, before it repeats.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr double grid[5] = {102, 511, 1023, 1535, 1945};

// The bow of the sensor's reading at sensor point (x, y): towards the
// corners along each axis, growing with the square of the distance from the
// centre on the other axis.
SensorPoint bow_at(int16_t bow, double x, double y) {
    // Scaled to -1 to 1 across the sensor. With a bow of 24 the corner (2048, 2048) moves by 24 on
    // both axes, while (2048, 1024), the middle of an edge, does not move.
    double u = (x - 1024) / 1024, v = (y - 1024) / 1024;
    return {bow * u * v * v, bow * v * u * u};
}

int16_t word_at(const std::array<uint8_t, block1_max>& b, int p) {
    // Low byte first. The cast brings back the sign: bytes 00 FC make 0xFC00, which is -1024.
    return static_cast<int16_t>(b[p] | b[p + 1] << 8);
}

void put_word(std::array<uint8_t, block1_max>& b, int p, long value) {
    // Values beyond 16 bits stop at the limits instead of wrapping round to the other sign.
    auto v = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(value, -32768L, 32767L)));
    b[p] = static_cast<uint8_t>(v & 0xFF);
    b[p + 1] = static_cast<uint8_t>(v >> 8);
}

// Cell and weight of a position on one axis of the grid, held at the edges.
void grid_cell(double p, int& cell, double& weight) {
    p = std::clamp(p, grid[0], grid[4]);
    cell = 0;
    // Stops at cell 3 so that cell + 1 stays inside the grid. A position of 767 gives cell 1 and
    // weight (767 - 511) / 512 = 0.5; exactly 511 gives cell 0 with weight 1, the same point as
    // cell 1 with weight 0.
    while (cell < 3 && p > grid[cell + 1])
        ++cell;
    weight = (p - grid[cell]) / (grid[cell + 1] - grid[cell]);
}

} // namespace

bool is_sensor_key(std::string_view key) {
    for (const char* k : {"orient", "offset", "scale", "bow", "keystone", "jitter", "cable"})
        if (same_nocase(key, k)) return true;
    return false;
}

// Settings change only when the whole value is good. An unknown key also returns false but leaves
// `why` alone, so ask is_sensor_key first to tell the two apart.
bool apply_sensor_key(std::string_view key, std::string_view value, SensorConfig& s,
                      std::string& why) {
    long x = 0, y = 0;
    if (same_nocase(key, "orient")) {
        static constexpr struct {
            const char* name;
            Mounting mounting;
        } names[] = {{"upright", Mounting::upright},
                     {"turned", Mounting::turned},
                     {"mirror-x", Mounting::mirror_x},
                     {"mirror-y", Mounting::mirror_y}};
        for (const auto& n : names)
            if (same_nocase(value, n.name)) {
                s.mounting = n.mounting;
                return true;
            }
        why = "must be upright, turned, mirror-x or mirror-y";
        return false;
    }
    if (same_nocase(key, "offset")) {
        if (!parse_pair(value, -sensor_offset_max, sensor_offset_max, x, y)) {
            why = "must be X/Y, each -400 to 400";
            return false;
        }
        // The range check has already run, so the narrowing here loses nothing; the same holds for
        // the other keys.
        s.offset_x = static_cast<int16_t>(x);
        s.offset_y = static_cast<int16_t>(y);
        return true;
    }
    if (same_nocase(key, "scale")) {
        if (!parse_pair(value, sensor_scale_min, sensor_scale_max, x, y)) {
            why = "must be X/Y in percent, each 50 to 150";
            return false;
        }
        s.scale_x = static_cast<uint16_t>(x);
        s.scale_y = static_cast<uint16_t>(y);
        return true;
    }
    if (same_nocase(key, "bow")) {
        if (!parse_int(value, -sensor_bow_max, sensor_bow_max, x)) {
            why = "must be -200 to 200";
            return false;
        }
        s.bow = static_cast<int16_t>(x);
        return true;
    }
    if (same_nocase(key, "keystone")) {
        if (!parse_int(value, -sensor_keystone_max, sensor_keystone_max, x)) {
            why = "must be -200 to 200";
            return false;
        }
        s.keystone = static_cast<int16_t>(x);
        return true;
    }
    if (same_nocase(key, "jitter")) {
        if (!parse_int(value, 0, sensor_jitter_max, x)) {
            why = "must be 0 to 100";
            return false;
        }
        s.jitter = static_cast<uint16_t>(x);
        return true;
    }
    if (same_nocase(key, "cable")) {
        if (same_nocase(value, "id"))
            s.cable = CableMemory::identified;
        else if (same_nocase(value, "foreign"))
            s.cable = CableMemory::foreign;
        else if (same_nocase(value, "blank"))
            s.cable = CableMemory::blank;
        else {
            why = "must be id, foreign or blank";
            return false;
        }
        return true;
    }
    return false;
}

SensorPoint display_point(const DisplaySize& d, double px, double py) {
    // The half puts the point at the pixel's centre: on 640 x 480, pixel (0, 0) becomes x = 0.5 *
    // 2048 / 640 = 1.6 and y about 2045.9. Width and height must not be zero.
    return {(px + 0.5) * 2048 / d.width, (d.height - py - 0.5) * 2048 / d.height};
}

SensorPoint display_pixel(const DisplaySize& d, const SensorPoint& p) {
    // Neither rounded nor clamped: a point at x = 0, the picture's left edge, gives pixel -0.5.
    return {p.x * d.width / 2048 - 0.5, d.height - p.y * d.height / 2048 - 0.5};
}

SensorPoint sensor_reading(const SensorConfig& s, const SensorPoint& display) {
    double dx = display.x - 1024, dy = display.y - 1024;
    // Mirroring comes before scale and offset, so the offset keeps its direction on the sensor
    // however it is mounted. With the default scale and offset, display x 2048 lands at 1024 + 40
    // + 921.6 = 1985.6 upright and at 142.4 turned.
    if (s.mounting == Mounting::turned || s.mounting == Mounting::mirror_x) dx = -dx;
    if (s.mounting == Mounting::turned || s.mounting == Mounting::mirror_y) dy = -dy;
    double x = 1024 + s.offset_x + dx * s.scale_x / 100.0;
    double y = 1024 + s.offset_y + dy * s.scale_y / 100.0;
    SensorPoint b = bow_at(s.bow, x, y);
    // The trapezoid: each side moves out by a quarter of the keystone at
    // the sensor's top edge and in by as much at its bottom edge.
    double keystone = s.keystone / 4.0 * ((x - 1024) / 1024) * ((y - 1024) / 1024);
    // Bow and keystone are both taken from the placed point, not from each other's result. A
    // keystone of 100 moves the two top corners out by 25 each and the bottom ones in by 25, so
    // top and bottom widths differ by 100.
    return {x + b.x + keystone, y + b.y};
}

double jitter_sample(uint64_t& state, uint16_t amplitude) {
    // Returns without a draw, so a sensor with no jitter leaves `state` where it was.
    if (amplitude == 0) return 0;
    // The top 53 bits fill a double exactly, giving 0 up to but not including 1. A unit of 0.75
    // with amplitude 2 gives 1.
    double unit = static_cast<double>(next_random(state) >> 11) / static_cast<double>(1ull << 53);
    return (unit * 2 - 1) * amplitude;
}

void cable_memory(const SensorConfig& s, uint64_t& state, std::array<uint8_t, 60>& block4) {
    // A blank cable makes no draw from `state`.
    if (s.cable == CableMemory::blank) {
        block4.fill(0xFF);
        return;
    }
    for (int k = 0; k < 25; ++k) {
        // Column k % 5 and row k / 5, x before y: the same order in which report_position looks
        // the coefficients up.
        SensorPoint b = bow_at(s.bow, grid[k % 5], grid[k / 5]);
        for (int axis = 0; axis < 2; ++axis) {
            // Measured to within a unit.
            long c = std::lround((axis == 0 ? b.x : b.y) / 2) +
                     static_cast<long>(next_random(state) % 3) - 1;
            // With a bow of 24, the grid point at 1945 on both axes bends by about 17.5; half of
            // it rounds to 9, and the draw makes it 8 to 10.
            block4[2 * k + axis] = static_cast<uint8_t>(std::clamp(c, -128L, 127L));
        }
    }
    // Sensor type "ST" and a six-digit serial number in BCD.
    uint32_t serial = static_cast<uint32_t>(next_random(state) % 1000000);
    // A foreign cable differs in these two bytes only. The serial number is drawn and stored for
    // it too, so both kinds advance `state` equally.
    block4[50] = s.cable == CableMemory::foreign ? 0x00 : 0x83;
    block4[51] = s.cable == CableMemory::foreign ? 0x00 : 0x84;
    for (int i = 0; i < 3; ++i) {
        // Two decimal digits per byte, highest first: 123456 is stored as 12 34 56 in hex.
        uint32_t pair = serial / (i == 0 ? 10000 : i == 1 ? 100 : 1) % 100;
        block4[52 + i] = static_cast<uint8_t>((pair / 10) << 4 | pair % 10);
    }
    for (size_t i = 55; i < block4.size(); ++i)
        block4[i] = 0x99;
}

// The result points to a static table, so the caller must not free it. `pen` matters only for the
// two models that keep a separate pen set.
const ExtentPlace* extent_place(Model model, bool pen) {
    static constexpr ExtentPlace plain{{0, 2, 4, 6}, false};
    static constexpr ExtentPlace centred{{0, 2, 6, 8}, true};
    static constexpr ExtentPlace pen_set{{32, 34, 36, 38}, true};
    switch (model) {
    case Model::qs3:
    case Model::qs3v:
    case Model::ov620:
    case Model::zrb:
        return &plain;
    case Model::qs:
    case Model::k4:
        return &centred;
    case Model::px7:
    case Model::zrb_px8:
        return pen ? &pen_set : &centred;
    default:
        return nullptr;
    }
}

Calibration calibration_from_blocks(Model model, bool pen,
                                    const std::array<uint8_t, block1_max>& block1,
                                    const std::array<uint8_t, 50>& block2, bool has_block2) {
    Calibration c;
    // Without a place the extents stay at 0 and 2048, which pass a reading through unchanged.
    if (const ExtentPlace* place = extent_place(model, pen)) {
        double v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = word_at(block1, place->position[i]) + (place->minus_1024 ? 1024 : 0);
        c.x_low = v[0];
        c.x_high = v[1];
        c.y_low = v[2];
        c.y_high = v[3];
    }
    c.linearize = has_block2;
    // Copied even without a block 2; `linearize` decides whether they count. The cast makes byte
    // 0xFF a coefficient of -1.
    for (size_t i = 0; i < block2.size(); ++i)
        c.coefficients[i] = static_cast<int8_t>(block2[i]);
    return c;
}

SensorPoint report_position(const Calibration& c, const SensorPoint& r) {
    // Extents closer together than this leave the reading as it is.
    constexpr double least_span = 16;
    SensorPoint p = r;
    // The span is compared by size because a mirrored axis has its low extent above its high one:
    // with 1900 and 100, reading 1900 reports 0 and reading 100 reports 2048.
    if (std::abs(c.x_high - c.x_low) >= least_span)
        p.x = (r.x - c.x_low) * 2048 / (c.x_high - c.x_low);
    if (std::abs(c.y_high - c.y_low) >= least_span)
        p.y = (r.y - c.y_low) * 2048 / (c.y_high - c.y_low);
    if (!c.linearize) return p;
    int cx, cy;
    double wx, wy;
    // The grid is laid over the position after the extents, not over the raw reading.
    grid_cell(p.x, cx, wx);
    grid_cell(p.y, cy, wy);
    double half[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto at = [&](int col, int row) { return c.coefficients[2 * (5 * row + col) + axis]; };
        // Mixes the four corners of the cell by nearness; the weights add up to 1, so equal
        // coefficients come out unchanged.
        half[axis] = at(cx, cy) * (1 - wx) * (1 - wy) + at(cx + 1, cy) * wx * (1 - wy) +
                     at(cx, cy + 1) * (1 - wx) * wy + at(cx + 1, cy + 1) * wx * wy;
    }
    return {p.x - 2 * half[0], p.y - 2 * half[1]};
}

bool near_a_corner(const SensorPoint& r) {
    // The middle third, about 683 to 1365, is refused. A touch at (300, 1024) is near one edge but
    // in no corner.
    auto near_edge = [](double v) { return v < 2048.0 / 3 || v > 2048.0 * 2 / 3; };
    return near_edge(r.x) && near_edge(r.y);
}

bool across_from(const SensorPoint& a, const SensorPoint& b) {
    // Exactly 1024 counts as the upper side.
    return (a.x < 1024) != (b.x < 1024) && (a.y < 1024) != (b.y < 1024);
}

void store_two_point_extents(const ExtentPlace& place, const SensorPoint& ll, const SensorPoint& ur,
                             const Calibration& in_force, std::array<uint8_t, block1_max>& block1) {
    // The positions before linearization that the linearization takes onto
    // the targets: q = target + 2 c(q), found by a few rounds of iteration
    // (the coefficients change slowly across the grid).
    Calibration identity = in_force;
    // With extents 0 and 2048 report_position applies the linearization alone, which is what the
    // rounds below have to invert.
    identity.x_low = identity.y_low = 0;
    identity.x_high = identity.y_high = 2048;
    SensorPoint q_low{two_point_low, two_point_low}, q_high{two_point_high, two_point_high};
    if (in_force.linearize) {
        for (int round = 0; round < 8; ++round) {
            SensorPoint l = report_position(identity, q_low), h = report_position(identity, q_high);
            // Each round adds what is still missing from the target. With coefficients of 5
            // everywhere, 256 reports as 246, so q becomes 266, which reports as 256 and stays.
            q_low = {q_low.x + two_point_low - l.x, q_low.y + two_point_low - l.y};
            q_high = {q_high.x + two_point_high - h.x, q_high.y + two_point_high - h.y};
        }
    }
    // Readings ll and ur go to q_low and q_high; the extents are where the
    // readings of 0 and 2048 lie.
    auto extents = [](double a, double b, double qa, double qb, double& low, double& high) {
        // Readings 348 and 1500 for 256 and 1792 give 0.75 per unit, so low = 348 - 192 = 156 and
        // high = 156 + 1536 = 1692. If b is below a the slope is negative and low ends up above
        // high.
        double per_unit = (b - a) / (qb - qa);
        low = a - qa * per_unit;
        high = low + 2048 * per_unit;
    };
    double v[4];
    extents(ll.x, ur.x, q_low.x, q_high.x, v[0], v[1]);
    extents(ll.y, ur.y, q_low.y, q_high.y, v[2], v[3]);
    for (int i = 0; i < 4; ++i)
        put_word(block1, place.position[i], std::lround(v[i]) - (place.minus_1024 ? 1024 : 0));
}

} // namespace sim
