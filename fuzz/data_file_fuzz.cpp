// What a linearization data file may hold: the input (after four bytes of
// tag) is the whole of C:\SENSORS\00000001.LIN, beside a well-formed
// 00000000.LIN of the same tag, and the search runs for the tag. Whatever
// the file holds:
// - the search finds a set (file 0 carries the tag), the highest number is
//   1, and the match is file 0 or file 1;
// - the kept name and data line are zero-terminated inside their buffers;
// - the set found is what decoding the data line gives: its pairs, then
//   zeros.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "calibration/data_files.h"
#include "host/clock.h"
#include "pc/machine.h"

namespace {

[[noreturn]] void failed(const char* condition, int line) {
    std::fprintf(stderr, "data_file_fuzz.cpp:%d: %s does not hold\n", line, condition);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))

const auto memory = std::make_shared<pc::Memory>();

std::string make_drive() {
    char dir[] = "/tmp/orvical-data-file-fuzz-XXXXXX";
    CHECK(mkdtemp(dir) != nullptr);
    std::string d = dir;
    std::string cmd = "mkdir -p '" + d + "/SENSORS'";
    CHECK(std::system(cmd.c_str()) == 0);
    return d;
}

const std::string drive = make_drive();

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    char tag[5];
    std::memcpy(tag, data, 4);
    tag[4] = '\0';
    if (std::memchr(tag, '\0', 4) || std::memchr(tag, '\n', 4) || std::memchr(tag, '\r', 4))
        return 0;
    const std::string file(reinterpret_cast<const char*>(data + 4), size - 4);
    std::ofstream(drive + "/SENSORS/00000001.LIN", std::ios::binary) << file;
    std::ofstream(drive + "/SENSORS/00000000.LIN", std::ios::binary)
        << "SN00000000\r\n"
        << tag << "\r\n"
        << std::string(100, '7') << "\r\n";

    pc::MachineConfig cfg;
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.output = std::make_shared<host::CapturedOutput>();
    cfg.memory = memory;
    cfg.drive_c = drive;
    pc::Machine machine(cfg);

    LinearizationSet set;
    int32_t highest = -5;
    const int found = find_stored_set(tag, set, highest);
    CHECK(found == 1);
    CHECK(highest == 1);
    const StoredSetSearch& s = stored_set_search;
    CHECK(std::memchr(s.match_name, '\0', sizeof s.match_name) != nullptr);
    CHECK(std::memchr(s.match_data, '\0', sizeof s.match_data) != nullptr);
    CHECK(s.match_number == 0 || s.match_number == 1);
    // File 0's data line, unless its first line already carries the tag.
    if (s.match_number == 0 && std::strncmp("SN00000000", tag, 4) != 0)
        CHECK(std::strncmp(s.match_data, std::string(100, '7').c_str(), 100) == 0);

    // The set is the data line's pairs, then zeros.
    uint8_t bytes[block2_bytes];
    set_to_bytes(set, bytes);
    const size_t length = std::strcspn(s.match_data, "\r\n");
    for (size_t i = 0; i < block2_bytes; ++i) {
        uint8_t want = 0;
        if (2 * i < length) {
            const char hi = s.match_data[2 * i];
            const char lo = 2 * i + 1 < length ? s.match_data[2 * i + 1] : '0';
            want = static_cast<uint8_t>(nibble(hi) << 4 | nibble(lo));
        }
        CHECK(bytes[i] == want);
    }
    return 0;
}
