// The DOS run-time the program links against: program exit with its exit
// handlers, interrupt vectors through DOS, the millisecond clock, standard
// output, the data heap, and files on drive C.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace pc::dos {

using ExitHandler = void (*)();

// Registers a routine to run at program exit; they run in reverse order of
// registration. Returns 0, or -1 when the table (32 entries) is full.
int atexit(ExitHandler handler);
// Ends the program: runs the exit handlers, then returns `status` (low 8
// bits, as DOS sees it) to whoever started the program. Never returns.
[[noreturn]] void exit(int status);

// DOS get / set interrupt vector (INT 21h functions 35h and 25h).
FarPtr getvect(uint8_t vector);
void setvect(uint8_t vector, FarPtr routine);
inline void setvect(uint8_t vector, InterruptHandler routine) {
    setvect(vector, address_of(routine));
}

// Milliseconds since the program started; advances in steps of one timer
// tick (about 55 ms). Reading it does not let time move: a wait on it
// calls pc::idle() between reads.
uint32_t clock_ms();

// Reads one character from the console without echo, waiting for a key: a
// key without a character code (a function or cursor key) gives 0 and then
// its scan code at the next call.
int getch();

// Standard output.
void write_stdout(const char* text, size_t length);
void puts_stdout(const char* text); // no newline added
int printf_stdout(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The program's data heap: a fixed arena, first fit. malloc returns null
// when no free block is large enough.
void* malloc(size_t bytes);
void free(void* block);
// Size of the largest block malloc could return now.
size_t max_avail();

// Files on drive C (pc/dos_files.cpp). Drive C is a directory of the host;
// DOS paths ("C:\SENSORS\00000012.LIN") map onto it with names matched
// without regard to case. Text files are written with CR LF line ends and
// read back without the CR.

// Makes a directory; returns 0, or -1 when it cannot (it exists, the parent
// is missing, the drive is not C).
int mkdir(const char* path);
// Gives the file `old_path` the name `new_path`; an existing file of that
// name is replaced in the same step, so the name always holds either the
// old file or the whole new one. Returns 0, or -1 when it cannot (no such
// file, not drive C).
int rename(const char* old_path, const char* new_path);
// Deletes a file; returns 0, or -1 when it cannot.
int remove(const char* path);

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
// Writes what a file open for writing still holds through to the disk:
// 0, or -1 on a write error.
int fflush(File* file);

} // namespace pc::dos
