/*
 * Forwards the program's free-function calls to the current machine, turning segment:offset pairs
 * into linear addresses on the way. Port access, enabling interrupts and word reads also service
 * the machine, so handlers may run inside those calls. AnswerWait saves the previous question and
 * puts it back when its scope ends, which lets waits nest.
 */
#include "pc/pc.h"

#include "pc/machine.h"

// The program-facing calls all go to the machine the program runs on. Each
// one services the machine first, so that what is due is delivered.

namespace pc {

namespace {
// A Machine must exist before any call that comes through here, as the pointer is dereferenced
// unchecked.
Machine& m() {
    return *current_machine();
}
} // namespace

uint8_t inp(uint16_t port) {
    m().service();
    return m().ports().read(port);
}

void outp(uint16_t port, uint8_t value) {
    m().service();
    m().ports().write(port, value);
    // The second service lets an interrupt raised by this write arrive before outp returns.
    m().service();
}

void disable() {
    m().set_interrupt_flag(false);
}

void enable() {
    // The flag has to be set first, so that this service can deliver what was held back.
    m().set_interrupt_flag(true);
    m().service();
}

bool interrupts_enabled() {
    return m().interrupt_flag();
}

FarPtr address_of(InterruptHandler handler) {
    return m().register_routine(handler);
}
FarPtr address_of(DeviceHandler handler) {
    return m().register_routine(handler);
}

void call_interrupt_routine(FarPtr target) {
    // Chaining keeps the flags of the interrupt being handled.
    m().call_routine(target);
}

uint8_t peekb(uint16_t seg, uint16_t off) {
    return m().peekb(linear(seg, off));
}
uint16_t peekw(uint16_t seg, uint16_t off) {
    m().service();
    return m().peekw(linear(seg, off));
}
void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    m().pokeb(linear(seg, off), value);
}
void pokew(uint16_t seg, uint16_t off, uint16_t value) {
    m().pokew(linear(seg, off), value);
}

FarPtr peek_far(uint16_t seg, uint16_t off) {
    // The offset word comes first, then the segment. The sum is cut to 16 bits, so off = FFFEh
    // takes the segment word from offset 0.
    return FarPtr{m().peekw(linear(seg, off)), m().peekw(linear(seg, off + 2))};
}

void poke_far(uint16_t seg, uint16_t off, FarPtr value) {
    m().pokew(linear(seg, off), value.off);
    m().pokew(linear(seg, off + 2), value.seg);
}

uint8_t* video_memory(uint16_t segment) {
    return m().video(segment);
}

void int86(uint8_t intno, Regs& regs) {
    m().int86(intno, regs);
}

void idle() {
    m().idle();
}

AnswerWait::AnswerWait(const char* question) {
    Machine::Question previous = m().begin_question(question);
    previous_ = previous.text;
    previous_serial_ = previous.serial;
}

AnswerWait::~AnswerWait() {
    // The machine may already be gone when this scope ends, hence the null test.
    if (Machine* machine = current_machine())
        machine->end_question(Machine::Question{previous_, previous_serial_});
}

} // namespace pc
