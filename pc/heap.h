// The program's data heap: one fixed arena handed out first fit, with
// neighbouring free blocks merged on free. Running it dry is a real
// condition the program must handle, as it was under DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class Heap {
  public:
    explicit Heap(size_t arena_bytes);
    void* allocate(size_t bytes);
    void release(void* block);
    size_t largest_free() const;
    size_t in_use() const;

  private:
    static constexpr size_t align = 16;
    struct Block {
        size_t offset;
        size_t size;
        bool free;
    };
    std::vector<uint8_t> arena_;
    std::vector<Block> blocks_; // in address order, covering the arena
};

} // namespace pc
