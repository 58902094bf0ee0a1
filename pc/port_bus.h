// The I/O port bus: devices claim port ranges; a port no device claims reads
// 0xFF and ignores writes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

class PortBus {
  public:
    using Reader = std::function<uint8_t(uint16_t port)>;
    using Writer = std::function<void(uint16_t port, uint8_t value)>;

    // Claims ports first..last (inclusive). Returns a handle for unmap().
    int map(uint16_t first, uint16_t last, Reader reader, Writer writer);
    void unmap(int handle);
    bool mapped(uint16_t port) const;

    uint8_t read(uint16_t port) const;
    void write(uint16_t port, uint8_t value) const;

  private:
    struct Range {
        int handle;
        uint16_t first, last;
        Reader reader;
        Writer writer;
    };
    const Range* find(uint16_t port) const;
    std::vector<Range> ranges_;
    int next_handle_ = 1;
};

} // namespace pc
