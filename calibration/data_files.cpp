/*
 * Keeps linearization sets in numbered text files, each holding an SN line, a four-character tag
 * and a line of hex pairs. A search scans the directory for the highest-numbered file with the
 * wanted tag and also reports the highest number seen, which the caller hands to the store step to
 * name the next file. The last search's match stays in the shared stored_set_search, overwritten
 * by the next search.
 */
#include "calibration/data_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/run_options.h"
#include "pc/dos.h"

StoredSetSearch stored_set_search;

namespace {

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// The number of a file: the decimal value of the leading digits of its name.
int32_t file_number(const char* name) {
    // "00000042.lin" gives 42 and a name without leading digits gives 0; stopping at eight digits
    // keeps the value within int32_t.
    int32_t n = 0;
    for (int i = 0; i < 8 && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
        n = n * 10 + (name[i] - '0');
    return n;
}

// The set of a data line: pairs from its start up to its end (the line end
// not counted), the rest 0.
void decode_set(const char* line, LinearizationSet& set) {
    uint8_t bytes[block4_bytes] = {};
    size_t length = std::strcspn(line, "\r\n");
    for (size_t i = 0; i < block2_bytes && 2 * i < length; ++i) {
        // An odd last digit is taken as the high half: a final "a" becomes 0xa0.
        char two[2] = {line[2 * i], 2 * i + 1 < length ? line[2 * i + 1] : '0'};
        bytes[i] = decode_hex_pair(two);
    }
    set_from_bytes(bytes, set);
}

bool write_set_file(const char* path, int32_t number, const char* tag,
                    const LinearizationSet& set) {
    pc::dos::File* f = pc::dos::fopen(path, "w");
    if (!f) return false;
    uint8_t bytes[block2_bytes];
    set_to_bytes(set, bytes);
    bool ok = pc::dos::fprintf(f, "SN%08ld\n", static_cast<long>(number)) > 0 &&
              pc::dos::fprintf(f, "%4.4s\n", tag) > 0;
    for (int i = 0; ok && i < block2_bytes; ++i)
        ok = pc::dos::fprintf(f, "%02x", bytes[i]) > 0;
    ok = ok && pc::dos::fprintf(f, "\n") > 0 && pc::dos::fflush(f) == 0;
    // The close comes first in the expression so that it happens even after a failed write, and
    // its own failure also counts.
    ok = pc::dos::fclose(f) == 0 && ok;
    return ok;
}

} // namespace

void port_tag(char tag[5]) {
    tag[0] = 'C';
    tag[1] = 'O';
    tag[2] = 'M';
    // Index 0 gives "COM1"; the tag has room for one digit only.
    tag[3] = static_cast<char>('1' + port_config.port_index);
    tag[4] = '\0';
}

uint8_t decode_hex_pair(const char* two) {
    return static_cast<uint8_t>(nibble(two[0]) << 4 | nibble(two[1]));
}

int find_stored_set(const char* tag, LinearizationSet& set, int32_t& highest) {
    StoredSetSearch& s = stored_set_search;
    s.match_number = -1;
    s.highest_number = -1;
    s.match_name[0] = '\0';
    s.match_data[0] = '\0';

    pc::dos::FindData found;
    for (int r = pc::dos::findfirst(sensors_pattern, found, pc::dos::attr_read_only); r == 0;
         r = pc::dos::findnext(found)) {
        // Counted before the tag is looked at, so files of other ports, or ones that do not open,
        // still reserve their numbers. With no files the result stays -1 and the next set gets
        // number 0.
        int32_t n = file_number(found.name);
        if (n > s.highest_number) s.highest_number = n;
        // Lower numbers cannot win, so they are not opened, whatever order the directory lists
        // them in.
        if (n < s.match_number) continue;
        char path[data_path_size];
        std::snprintf(path, sizeof path, "%s\\%s", sensors_directory, found.name);
        pc::dos::File* f = pc::dos::fopen(path, "r");
        if (!f) continue;
        char line[data_line_size];
        while (pc::dos::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, tag, 4) != 0) continue;
            if (!pc::dos::fgets(s.match_data, sizeof s.match_data, f)) s.match_data[0] = '\0';
            s.match_number = n;
            std::snprintf(s.match_name, sizeof s.match_name, "%s", found.name);
            break;
        }
        pc::dos::fclose(f);
    }
    highest = s.highest_number;
    if (s.match_number == -1) return 0;
    decode_set(s.match_data, set);
    return 1;
}

int store_new_set(const char* tag, const LinearizationSet& set, int32_t highest, char* path) {
    pc::dos::mkdir(sensors_directory); // an existing directory is fine
    if (highest >= last_file_number) {
        path[0] = '\0';
        return store_no_free_number;
    }
    int32_t n = highest + 1;
    std::snprintf(path, data_path_size, "%s\\%08ld.lin", sensors_directory, static_cast<long>(n));
    // Whole under its own name or not there at all: the file is written in
    // full under a name the search does not read, then renamed.
    char temporary[data_path_size];
    std::snprintf(temporary, sizeof temporary, "%s\\%08ld.tmp", sensors_directory,
                  static_cast<long>(n));
    // The rename waits until the write and close have succeeded. After a failure path still holds
    // the intended name, so the return value must be checked.
    if (!write_set_file(temporary, n, tag, set) || pc::dos::rename(temporary, path) != 0) {
        pc::dos::remove(temporary);
        return store_not_saved;
    }
    return store_saved;
}
