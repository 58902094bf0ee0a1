#include "sim/raw_output.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// One quiet frequency in each list a model has: 41.9 kHz of the QS3 lists,
// 19.23 kHz of the QS, 27.8 kHz of the PX7, 85.3 kHz (finger) and 20.2 kHz
// (pen) of the ZR-B family.
constexpr QuietCode qs3_quiet[] = {{12, 10}};
constexpr QuietCode qs_quiet[] = {{20, -1}};
constexpr QuietCode px7_quiet[] = {{14, -1}};
constexpr QuietCode zrb_quiet[] = {{32, -1}, {160, -1}};

template <size_t N> bool quiet_in(const QuietCode (&codes)[N], FrequencyKey key) {
    for (const QuietCode& q : codes)
        if (q.code == key.code && (q.code2 < 0 || q.code2 == key.code2)) return true;
    return false;
}

bool default_quiet(Model model, FrequencyKey key) {
    switch (model) {
    case Model::qs3:
    case Model::qs3v:
        return quiet_in(qs3_quiet, key);
    case Model::qs:
        return quiet_in(qs_quiet, key);
    case Model::px7:
        return quiet_in(px7_quiet, key);
    case Model::zrb:
    case Model::zrb_px8:
        return quiet_in(zrb_quiet, key);
    default:
        return false;
    }
}

} // namespace

bool streams_raw(Model model) {
    switch (model) {
    case Model::qs3:
    case Model::qs3v:
    case Model::qs:
    case Model::px7:
    case Model::zrb:
    case Model::zrb_px8:
        return true;
    default:
        return false;
    }
}

bool zrb_family(Model model) {
    return model == Model::zrb || model == Model::zrb_px8;
}

bool has_registers(Model model) {
    return model == Model::qs3 || model == Model::qs3v || model == Model::zrb;
}

float noise_level(const ControllerConfig& config, FrequencyKey key) {
    for (const NoiseLevel& n : config.noise)
        if (n.code == key.code && (n.code2 < 0 || n.code2 == key.code2)) return n.level;
    if (config.noise.empty() && default_quiet(config.model, key)) return quiet_noise_level;
    uint64_t state = config.seed * 0x100000001B3ull ^ (uint64_t{key.code} << 16) ^
                     static_cast<uint64_t>(key.code2 + 1);
    return 2.0f + static_cast<float>(splitmix(state) % 401) / 100.0f;
}

int32_t NoiseSource::offset(float level) {
    const auto spread = static_cast<int64_t>(std::lround(std::min(level, noise_level_max) * 2.0f));
    if (spread == 0) return 0;
    const auto span = static_cast<uint64_t>(2 * spread + 1);
    return static_cast<int32_t>(static_cast<int64_t>(splitmix(state_) % span) - spread);
}

std::string qs_frame(uint8_t status, size_t length, const int32_t channels[4]) {
    int v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = std::clamp(channels[c], 0, 1023);
    const bool is_long = length > qs_frame_bytes;
    std::string f;
    f += static_cast<char>(0x80 | (is_long ? 0x40 : 0) | (status & 0x0F));
    f += static_cast<char>((v[0] >> 7 & 7) << 4 | (v[1] >> 7 & 7));
    f += static_cast<char>((v[2] >> 7 & 7) << 4 | (v[3] >> 7 & 7));
    for (int c = 0; c < 4; ++c)
        f += static_cast<char>(v[c] & 0x7F);
    // The rest of a long frame: readings the host does not look at.
    for (size_t i = f.size(); i < length; ++i)
        f += static_cast<char>((i * 11) & 0x7F);
    return f;
}

std::string zrb_frame(uint8_t status, const int32_t channels[4]) {
    // The value pairs in order: channels 1, 2, 0, 3.
    static constexpr int pair_channel[4] = {1, 2, 0, 3};
    std::string f;
    f += static_cast<char>(0x80 | (status & 0x0F));
    for (int p = 0; p < 4; ++p) {
        const double m = channels[pair_channel[p]];
        // A vector of that length at a fixed angle per channel.
        const auto a = static_cast<int32_t>(std::lround(m * 0.6));
        auto b = static_cast<int32_t>(std::lround(m * 0.8));
        if (p % 2 == 1) b = -b;
        for (int32_t value : {a, b}) {
            const auto u = static_cast<uint32_t>(value);
            f += static_cast<char>(u >> 25 & 0x7F);
            f += static_cast<char>(u >> 18 & 0x7F);
            f += static_cast<char>(u >> 11 & 0x7F);
            f += static_cast<char>(u >> 4 & 0x7F);
            f += static_cast<char>(u & 0x0F);
        }
    }
    return f;
}

} // namespace sim
