#include "sim/models.h"

#include <cctype>
#include <cstdio>

namespace sim {

namespace {

using M = Model;
using W = WordOrder;
using L = LineField;
using R = ReportField;
using V = VersionStyle;

// Identity answers: the two-character identity, then the version field, in
// the "OI" reply; six characters of unit type code before the two self-test
// characters. Older units (the K and N series) refuse the commands they do
// not have. A unit-type code after "QM" must not carry a 'V' or an 'R' unless
// the unit is the variant those letters mark.
const Personality personalities[model_count] = {
    // model, name, identity, style, firmware, unit code, via UV, NM name,
    // GF, ETX, block letter, block size, word order, line field, report
    // field, pen+finger, blocks 2/4, "OS"
    {M::unknown, "UNKNOWN", "X5", V::digits, 100, "XT0000", false, nullptr, false, true, 0, 0,
     W::high_first, L::none, R::none, false, false, true},
    {M::qs3, "QS3", "Q3", V::digits, 241, "QM3000", false, "QS3 Serial", false, true, 'A', 26,
     W::high_first, L::byte10_rate, R::none, false, true, true},
    {M::qs, "QS", "A3", V::digits, 195, nullptr, false, nullptr, false, true, 'E', 38, W::low_first,
     L::byte26_rate_format, R::bytes24_25, false, true, true},
    {M::px7, "PX7", "P7", V::digits, 220, "PX7000", false, "PX7 Pen and Finger", false, true, 'A',
     40, W::low_first, L::byte12_rate, R::none, true, true, true},
    {M::k0, "K0", "A1", V::short_, 120, nullptr, false, nullptr, false, true, 0, 0, W::low_first,
     L::none, R::none, false, false, true},
    {M::k1, "K1", "A2", V::short_, 150, nullptr, false, nullptr, false, true, 0, 0, W::low_first,
     L::none, R::none, false, false, true},
    {M::k4, "K4", "A4", V::digits, 205, nullptr, false, nullptr, false, true, 'E', 38, W::low_first,
     L::byte26_rate_format, R::bytes24_25, false, true, true},
    {M::qs3v, "QS3V", "Q3", V::digits, 260, "QMV300", false, "QS3V Serial", false, true, 'A', 26,
     W::high_first, L::byte10_rate_format, R::byte19, false, true, true},
    {M::n8811, "N8811", "F1", V::digits, 110, nullptr, false, nullptr, false, false, 0, 0,
     W::low_first, L::none, R::none, false, false, false},
    {M::n8810, "N8810", nullptr, V::digits, 100, nullptr, false, nullptr, false, false, 0, 0,
     W::low_first, L::none, R::none, false, false, false},
    {M::n8840, "N8840", nullptr, V::digits, 100, nullptr, false, nullptr, false, false, 0, 0,
     W::low_first, L::none, R::none, false, false, false},
    // The one name longer than the 40 characters a host keeps.
    {M::deeppane, "DEEPPANE", "D2", V::digits, 310, "DP2000", true,
     "DEEPPANE Projected Field Sensor with Palm Rejection, Series 2", false, true, 'D', 26,
     W::high_first, L::none, R::none, false, false, true},
    {M::ov620, "OV620", "M6", V::digits, 200, "MT6200", false, "OV620 Surface Wave", false, true,
     'A', 26, W::high_first, L::byte10_rate, R::none, false, true, true},
    {M::zrb, "ZR-B", "Q5", V::digits, 302, "QMR500", false, "ZR-B Resistive", true, true, 'A', 26,
     W::high_first, L::byte10_rate, R::none, false, true, true},
    {M::zrb_px8, "ZR-B PX8", "P8", V::digits, 305, "PX8000", false, "ZR-B PX8 Pen and Finger", true,
     true, 'A', 40, W::low_first, L::byte12_rate, R::none, true, true, true},
};

// Word runs of the block-1 layouts.
const Block1Layout layout_l1 = {'A', 26, 2, {{0, 8}, {12, 14}}};
const Block1Layout layout_l2 = {'A', 26, 2, {{0, 8}, {14, 16}}};
const Block1Layout layout_l3 = {'A', 26, 1, {{0, 8}}};
const Block1Layout layout_l4 = {'A', 40, 5, {{0, 4}, {6, 10}, {16, 18}, {20, 24}, {32, 40}}};
const Block1Layout layout_l5 = {'E', 38, 3, {{0, 12}, {14, 18}, {34, 38}}};
const Block1Layout layout_l6 = {'B', 38, 3, {{0, 12}, {14, 18}, {32, 38}}};
const Block1Layout layout_l7 = {'A', 24, 2, {{0, 12}, {14, 18}}};

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = static_cast<char>(std::toupper(static_cast<unsigned char>(a[i])));
        char y = b[i];
        if (x == '_' && y == ' ') continue;
        if (x != y) return false;
    }
    return true;
}

} // namespace

bool Block1Layout::word_at(int position) const {
    for (int i = 0; i < run_count; ++i)
        if (position >= runs[i].begin && position < runs[i].end)
            return (position - runs[i].begin) % 2 == 0;
    return false;
}

const Personality& personality(Model model) {
    return personalities[static_cast<int>(model)];
}

const Personality* find_personality(std::string_view name) {
    for (const Personality& p : personalities)
        if (same_name(name, p.name)) return &p;
    return nullptr;
}

const Block1Layout* block1_layout(Model model, char revision) {
    switch (model) {
    case Model::qs3:
    case Model::qs3v:
        return revision == 'A' ? &layout_l1 : nullptr;
    case Model::ov620:
        return revision == 'A' ? &layout_l2 : nullptr;
    case Model::zrb:
        return revision == 'A' ? &layout_l3 : nullptr;
    case Model::px7:
    case Model::zrb_px8:
        return revision == 'A' ? &layout_l4 : nullptr;
    case Model::qs:
    case Model::k4:
        if (revision == 'E') return &layout_l5;
        if (revision == 'B') return &layout_l6;
        if (revision == 'A') return &layout_l7;
        return nullptr;
    default:
        return nullptr;
    }
}

void version_field(const Personality& p, uint16_t firmware, char revision, char out[5]) {
    // A revision letter takes the place of the last digit.
    if (revision != 0)
        std::snprintf(out, 5, "%03u%c", static_cast<unsigned>(firmware / 10 % 1000), revision);
    else if (p.version_style == VersionStyle::short_ && firmware % 10 == 0 && firmware < 1000)
        std::snprintf(out, 5, "V%02u ", static_cast<unsigned>(firmware / 10 % 100));
    else
        std::snprintf(out, 5, "%04u", static_cast<unsigned>(firmware % 10000));
}

} // namespace sim
