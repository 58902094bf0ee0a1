/*
 * Serves allocations from a block list that covers the arena without gaps. allocate splits a free
 * block and release joins it with its neighbours, so the list stays in address order and never
 * holds two free blocks side by side. The records live outside the arena, and a block is known by
 * its offset alone.
 */
#include "pc/heap.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

// Rounds down to whole units of 16: 1000 bytes give an arena of 992. Below 16 there is no block at
// all and every allocate returns null.
Heap::Heap(size_t arena_bytes) : arena_(arena_bytes / align * align) {
    if (!arena_.empty()) blocks_.push_back(Block{0, arena_.size(), true});
}

void* Heap::allocate(size_t bytes) {
    // Even a request for nothing takes a unit, so live blocks never share an address.
    if (bytes == 0) bytes = 1;
    size_t need = (bytes + align - 1) / align * align;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (!b.free || b.size < need) continue;
        if (b.size > need) {
            Block rest{b.offset + need, b.size - need, true};
            b.size = need;
            b.free = false;
            // Taken before the insert, which may move the elements and leave b dangling.
            void* p = arena_.data() + b.offset;
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
            return p;
        }
        b.free = false;
        return arena_.data() + b.offset;
    }
    return nullptr;
}

void Heap::release(void* block) {
    if (!block) return;
    auto offset = static_cast<size_t>(static_cast<uint8_t*>(block) - arena_.data());
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].offset != offset) continue;
        if (blocks_[i].free) {
            std::fputs("heap: block freed twice\n", stderr);
            std::abort();
        }
        blocks_[i].free = true;
        // The following block is merged first, while index i still names this one; the preceding
        // block then absorbs both.
        if (i + 1 < blocks_.size() && blocks_[i + 1].free) {
            blocks_[i].size += blocks_[i + 1].size;
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        if (i > 0 && blocks_[i - 1].free) {
            blocks_[i - 1].size += blocks_[i].size;
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    // A block freed before and since merged into its predecessor has no entry left, so a second
    // free of it ends here.
    std::fputs("heap: free of a block the heap never gave out\n", stderr);
    std::abort();
}

size_t Heap::largest_free() const {
    size_t best = 0;
    for (const Block& b : blocks_)
        if (b.free && b.size > best) best = b.size;
    return best;
}

// Counts rounded sizes: a 1-byte block adds 16.
size_t Heap::in_use() const {
    size_t n = 0;
    for (const Block& b : blocks_)
        if (!b.free) n += b.size;
    return n;
}

} // namespace pc
