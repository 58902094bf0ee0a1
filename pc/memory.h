// The PC's one megabyte of memory, addressed linearly; addresses wrap at
// 1 MiB as they do on the 8086.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pc {

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return (uint32_t(seg) << 4) + off;
}

class Memory {
  public:
    static constexpr uint32_t size_bytes = 0x100000;

    Memory() : bytes_(size_bytes, 0) {}

    // Every byte back to zero, as at power-on.
    void clear() { std::fill(bytes_.begin(), bytes_.end(), uint8_t{0}); }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* at(uint32_t a) { return &bytes_[a & (size_bytes - 1)]; }
    const uint8_t* at(uint32_t a) const { return &bytes_[a & (size_bytes - 1)]; }
    uint8_t peekb(uint32_t a) const { return bytes_[a & (size_bytes - 1)]; }
    uint16_t peekw(uint32_t a) const { return uint16_t(peekb(a) | (peekb(a + 1) << 8)); }
    void pokeb(uint32_t a, uint8_t v) { bytes_[a & (size_bytes - 1)] = v; }
    void pokew(uint32_t a, uint16_t v) {
        pokeb(a, uint8_t(v));
        pokeb(a + 1, uint8_t(v >> 8));
    }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace pc
