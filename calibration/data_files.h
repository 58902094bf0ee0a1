// The linearization data files: C:\SENSORS\NNNNNNNN.lin, one per base set
// kept for a connection, numbered from 0 to 99999999. Each holds three text
// lines: "SN" and its number in eight digits, the connection's tag ("COM1"),
// and the 50 bytes of the set as lower-case hexadecimal pairs.
//
// A file is written under a temporary name in the same directory, flushed
// to the disk and only then given its own name, so that a write cut short
// (power lost, the program killed) never leaves a part of a file under a
// name the search reads; the temporary name is not one it reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calibration/linearization.h"

inline constexpr const char* sensors_directory = "C:\\SENSORS";
inline constexpr const char* sensors_pattern = "C:\\SENSORS\\*.LIN";
inline constexpr int32_t last_file_number = 99999999;
// Room for "C:\SENSORS\" and an 8.3 name, with some to spare.
inline constexpr size_t data_path_size = 32;
// Lines are read up to 159 characters.
inline constexpr int data_line_size = 160;

// The connection's tag: "COM" and the character '1' + port_index of
// port_config (COM0 for a custom base, "COM" and 0x91 for the mouse port).
void port_tag(char tag[5]);

// The byte of two hexadecimal characters, high nibble first; a character
// that is no digit (either case) counts as 0.
uint8_t decode_hex_pair(const char* two);

// What the last search saw.
struct StoredSetSearch {
    int32_t highest_number; // -1: no file
    int32_t match_number;   // -1: no file with the tag
    char match_name[15];
    char match_data[data_line_size];
};
extern StoredSetSearch stored_set_search;

// Looks through C:\SENSORS\*.LIN for the highest-numbered file that carries
// `tag` (exactly, case counting) on a line of its own: 1 with its set (the
// line after the tag, decoded; a line shorter than 100 digits leaves the
// rest of the set 0) in `set`, else 0. `highest` is the highest number of
// any file found, -1 when there is none.
int find_stored_set(const char* tag, LinearizationSet& set, int32_t& highest);

enum StoreOutcome {
    store_saved = 0,
    store_no_free_number = 1, // 99999999 is taken
    store_not_saved = 2,      // the file could not be made or written
};
// Keeps `set` with `tag` in the file numbered highest + 1 (the directory is
// made when missing). `path` (data_path_size bytes) receives the file's
// name, also when it could not be saved.
int store_new_set(const char* tag, const LinearizationSet& set, int32_t highest, char* path);
