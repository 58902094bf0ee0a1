// DOS files on drive C. Drive C is a directory of the host; DOS paths
// ("C:\SENSORS\00000012.LIN") map onto it with names matched without regard
// to case. Text files are written with CR LF line ends and read back
// without the CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::dos {

// Makes a directory; returns 0, or -1 when it cannot (it exists, the parent
// is missing, the drive is not C).
int mkdir(const char* path);

inline constexpr uint8_t attr_read_only = 0x01;
inline constexpr uint8_t attr_hidden = 0x02;
inline constexpr uint8_t attr_system = 0x04;
inline constexpr uint8_t attr_directory = 0x10;
inline constexpr uint8_t attr_archive = 0x20;

// The result of a directory search (findfirst / findnext).
struct FindData {
    char name[13] = {}; // 8.3, upper case as DOS shows it
    uint8_t attrib = 0;
    uint32_t size = 0;
    // Search state.
    int handle = -1;
};

// Searches the directory of `pattern` ("C:\DIR\*.EXT", with * and ?) for
// entries whose attributes fit `attrib` (files with no attributes and the
// read-only and archive ones always; directories, hidden and system entries
// only when asked for). Returns 0 with `found` filled, or -1 when nothing
// (more) is found, after which the search is ended.
int findfirst(const char* pattern, FindData& found, uint8_t attrib);
int findnext(FindData& found);

struct File;
// Text files: mode "r" reads, "w" creates or replaces. Null when the file
// cannot be opened.
File* fopen(const char* path, const char* mode);
// Reads a line of at most `size` - 1 characters, keeping its '\n' as the C
// library does; null at end of file.
char* fgets(char* buffer, int size, File* file);
int fprintf(File* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int fclose(File* file);

// The host file behind the DOS path of an existing file, names matched
// without regard to case. A path without a drive is taken from the current
// directory, which is the root of drive C (the run-time never changes it).
// False when there is no such file.
bool find_host_file(const char* path, std::string& host_path);

} // namespace pc::dos
