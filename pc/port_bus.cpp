/*
 * Keeps the claimed ranges in one list in order of claiming; read() and write() look a port up
 * through find() and call the callback of the range it returns.
 */
#include "pc/port_bus.h"

#include <algorithm>

namespace pc {

int PortBus::map(uint16_t first, uint16_t last, Reader reader, Writer writer) {
    int h = next_handle_++;
    ranges_.push_back(Range{h, first, last, std::move(reader), std::move(writer)});
    return h;
}

// A range this one covered shows through again. An unknown handle removes nothing.
void PortBus::unmap(int handle) {
    std::erase_if(ranges_, [handle](const Range& r) { return r.handle == handle; });
}

const PortBus::Range* PortBus::find(uint16_t port) const {
    // Later mappings win, so a device can sit over a broader one.
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it)
        if (port >= it->first && port <= it->last) return &*it;
    return nullptr;
}

bool PortBus::mapped(uint16_t port) const {
    return find(port) != nullptr;
}

uint8_t PortBus::read(uint16_t port) const {
    const Range* r = find(port);
    // A range without a reader reads 0xFF and still hides ranges claimed earlier.
    return r && r->reader ? r->reader(port) : 0xFF;
}

void PortBus::write(uint16_t port, uint8_t value) const {
    const Range* r = find(port);
    if (r && r->writer) r->writer(port, value);
}

} // namespace pc
