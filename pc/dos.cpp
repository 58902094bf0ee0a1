/*
 * Passes the DOS run-time calls on to the current machine, whose vectors, clock, console state and
 * heap they work on; nothing is kept here between calls. Each function goes through m(), which
 * dereferences current_machine(), so a machine must be current before any of them is called.
 */
#include "pc/dos.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/machine.h"

namespace pc::dos {

namespace {
Machine& m() {
    return *current_machine();
}
} // namespace

int atexit(ExitHandler handler) {
    return m().atexit(handler);
}

void exit(int status) {
    m().exit(status);
}

FarPtr getvect(uint8_t vector) {
    m().service();
    return m().vector(vector);
}

void setvect(uint8_t vector, FarPtr routine) {
    m().service();
    m().set_vector(vector, routine);
}

uint32_t clock_ms() {
    return m().clock_ms();
}

int getch() {
    DosRuntime& dos = m().dos();
    // A negative console_pending means no second half is waiting. F1 (AL = 00h, AH = 3Bh) gives 0
    // now and 3Bh at the next call, which reads no new key.
    if (dos.console_pending >= 0) {
        const int scan = dos.console_pending;
        dos.console_pending = -1;
        m().service();
        return scan;
    }
    Regs r;
    r.set_ah(0x00);
    m().int86(0x16, r);
    if (r.al() == 0) dos.console_pending = r.ah();
    return r.al();
}

void write_stdout(const char* text, size_t length) {
    m().write_stdout(text, length);
}

void puts_stdout(const char* text) {
    m().write_stdout(text, std::strlen(text));
}

int printf_stdout(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return n;
    if (size_t(n) < sizeof small) {
        m().write_stdout(small, size_t(n));
        return n;
    }
    // The first pass used up args, so they are started again. 511 characters still fit `small`
    // with the terminator; 512 come here.
    std::vector<char> big(size_t(n) + 1);
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    m().write_stdout(big.data(), size_t(n));
    return n;
}

void* malloc(size_t bytes) {
    return m().heap().allocate(bytes);
}

void free(void* block) {
    if (block) m().heap().release(block);
}

size_t max_avail() {
    return m().heap().largest_free();
}

} // namespace pc::dos
