// The PC as the program sees it: I/O ports, the interrupt flag, the
// interrupt vector table, memory, software interrupts into the BIOS and the
// mouse driver, and the explicit idle of a wait.
//
// Every call here first services the machine: due events run and pending
// interrupts are delivered. Polls (tick counters, the keyboard status, ring
// counts, idle) may also let time move on to the next event; nothing else
// does.
#pragma once

#include <cstdint>

namespace pc {

// Interrupt routines are plain functions. The CPU clears the interrupt flag
// on entry and restores it on return, as an IRET would.
using InterruptHandler = void (*)();
// A routine far-called by the BIOS with four words on the stack (the
// pointing-device handler of INT 15h C207h).
using DeviceHandler = void (*)(uint16_t status, uint16_t x, uint16_t y, uint16_t z);

struct FarPtr {
    uint16_t off = 0;
    uint16_t seg = 0;
    bool operator==(const FarPtr&) const = default;
};

// Segment that code of the program lives in; BIOS code lives at 0xF000.
inline constexpr uint16_t program_code_segment = 0x1000;
inline constexpr uint16_t bios_code_segment = 0xF000;

// Register block for software interrupts (int86).
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
    bool carry = false;
    bool zero = false;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

// I/O ports. Unmapped ports read 0xFF and ignore writes.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);

// The interrupt flag (CLI / STI).
void disable();
void enable();
bool interrupts_enabled();

// Code addresses. Every routine that goes into the vector table or is handed
// to the BIOS gets a far address in the program's code segment.
FarPtr address_of(InterruptHandler handler);
FarPtr address_of(DeviceHandler handler);
// Calls the interrupt routine at `target` as an interrupt would (a chain to
// a previous handler). An address with no routine behind it returns at once.
void call_interrupt_routine(FarPtr target);

// Memory. Low memory holds the vector table (0000:0000) and the BIOS data
// area (0040:0000); text video memory lies at B800:0000.
uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
void pokew(uint16_t seg, uint16_t off, uint16_t value);
FarPtr peek_far(uint16_t seg, uint16_t off);
void poke_far(uint16_t seg, uint16_t off, FarPtr value);
// Direct pointer to 80 x 25 x 2 bytes of text video memory at `segment`
// (0xB800, or 0xB000 on a monochrome adapter).
uint8_t* video_memory(uint16_t segment);

// Software interrupt: BIOS video (10h), pointing device (15h C2h), keyboard
// (16h) and the mouse driver (33h).
void int86(uint8_t intno, Regs& regs);

// One poll of a wait: services the machine and, when nothing is due, lets
// time move on to the next event (blocking in the host with the real clock).
void idle();

// Marks a wait of the interface for the user's answer (a dialog, a menu, a
// "press any key"). With scripted or piped input used up, such a wait is
// answered with Escape; one that asks again for the same answer ends the run.
class AnswerWait {
  public:
    explicit AnswerWait(const char* question);
    ~AnswerWait();
    AnswerWait(const AnswerWait&) = delete;
    AnswerWait& operator=(const AnswerWait&) = delete;

  private:
    const char* previous_;
    uint64_t previous_serial_;
};

// A 16-bit counter that an interrupt routine increments and the program
// clears and polls. Reading it is a poll of a wait.
class TickCounter {
  public:
    operator uint16_t() const {
        idle();
        return value_;
    }
    TickCounter& operator=(uint16_t v) {
        value_ = v;
        return *this;
    }
    void increment() { value_ = static_cast<uint16_t>(value_ + 1); }
    uint16_t raw() const { return value_; }

  private:
    volatile uint16_t value_ = 0;
};

} // namespace pc
