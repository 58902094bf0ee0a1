// The DOS run-time the program links against: program exit with its exit
// handlers, interrupt vectors through DOS, the millisecond clock, standard
// output, the data heap.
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

} // namespace pc::dos
