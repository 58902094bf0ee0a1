// Decodes arbitrary terminal input as error-marked bytes. The first byte
// picks where one read ends and the next begins: the result must not depend
// on it. The decoded bytes, marked again, must decode to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/tty_marks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t cut = data[0] % size;
    const uint8_t* in = data + 1;
    const size_t n = size - 1;

    host::TtyMarkDecoder whole;
    std::vector<host::TtyByte> once;
    whole.decode(in, n, once);

    host::TtyMarkDecoder split;
    std::vector<host::TtyByte> twice;
    split.decode(in, cut, twice);
    split.decode(in + cut, n - cut, twice);
    if (once != twice || whole.in_mark() != split.in_mark()) std::abort();
    if (once.size() > n) std::abort();

    std::vector<uint8_t> marked;
    for (const host::TtyByte& b : once) {
        if (b.error && b.break_condition) std::abort();
        if (b.break_condition && b.value != 0) std::abort();
        if (b.error || b.break_condition) {
            marked.insert(marked.end(), {0xFF, 0x00, b.value});
        } else if (b.value == 0xFF) {
            marked.insert(marked.end(), {0xFF, 0xFF});
        } else {
            marked.push_back(b.value);
        }
    }
    host::TtyMarkDecoder again;
    std::vector<host::TtyByte> back;
    again.decode(marked.data(), marked.size(), back);
    if (back != once || again.in_mark()) std::abort();
    return 0;
}
