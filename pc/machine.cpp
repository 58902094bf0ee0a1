/*
 * Joins the processor-side devices, the BIOS routines, the display and the run-time into one
 * machine, and moves its time forward. Nothing runs in the background: service runs the scheduler
 * events that are due, these raise requests at the interrupt controller, and deliver_interrupts
 * calls the routine whose address stands in the vector table. idle does the same around a real
 * wait for input or the next event. A program ends by a ProgramExit exception, which run_program
 * catches.
 */
#include "pc/machine.h"

#include <algorithm>

#include "host/bios_keys.h"

namespace pc {

namespace {

// The machine built last; BIOS routines are plain functions without an argument and reach their
// machine through it.
Machine* g_current = nullptr;

constexpr uint16_t bda_seg = 0x40;
constexpr uint16_t bda_tick_count = 0x6C;
constexpr uint16_t bda_midnight = 0x70;
// 1,573,040 ticks, a day at about 18.2 a second.
constexpr uint32_t ticks_per_day = 0x1800B0;

// Memory handed in by the caller is cleared but stays the same object, so whoever shares it sees
// this machine's memory.
std::shared_ptr<Memory> power_on(std::shared_ptr<Memory> given) {
    if (!given) return std::make_shared<Memory>();
    given->clear();
    return given;
}

// Routines of the BIOS itself; they find their machine as the current one.
void bios_iret() {}

void bios_default_irq() {
    // An unexpected hardware interrupt: acknowledge it so that the line is
    // not blocked for good.
    Machine* m = current_machine();
    if (!m) return;
    // A request from the second controller is in service on both, so both need the
    // end-of-interrupt command; the first gets it in either case.
    if (m->pic().secondary().isr()) m->pic().write_port(0xA0, 0x20);
    m->pic().write_port(0x20, 0x20);
}

void bios_int08() {
    Machine* m = current_machine();
    if (!m) return;
    uint32_t ticks = uint32_t(m->peekw(linear(bda_seg, bda_tick_count))) |
                     (uint32_t(m->peekw(linear(bda_seg, bda_tick_count + 2))) << 16);
    ++ticks;
    // The count runs from 0 to 0x1800AF; the next tick sets it to 0 and leaves the midnight flag
    // for the program to find.
    if (ticks >= ticks_per_day) {
        ticks = 0;
        m->pokeb(linear(bda_seg, bda_midnight), 1);
    }
    m->pokew(linear(bda_seg, bda_tick_count), uint16_t(ticks));
    m->pokew(linear(bda_seg, bda_tick_count + 2), uint16_t(ticks >> 16));
    // The user tick hook runs before the timer interrupt is acknowledged.
    m->call_routine(m->vector(0x1C));
    m->pic().write_port(0x20, 0x20);
}

} // namespace

Machine* current_machine() {
    return g_current;
}

// A graphics_adapter of 0 or more is taken as given; a negative one selects SVGA when the display
// can show graphics, else none. That choice reads display_, as config.display has been moved from.
// Without a clock in the configuration the machine runs on virtual time.
Machine::Machine(MachineConfig config)
    : clock_(config.clock ? config.clock : std::make_shared<host::VirtualClock>()),
      display_(std::move(config.display)),
      output_(config.output ? config.output : std::make_shared<host::StandardOutput>()),
      files_(config.files ? config.files : std::make_shared<host::HostDirAccess>()),
      graphics_adapter_(config.graphics_adapter >= 0
                            ? uint16_t(config.graphics_adapter)
                            : (display_ && display_->can_show_graphics() ? adapter_code_svga
                                                                         : adapter_code_none)),
      adapter_(graphics_adapter_), memory_(power_on(std::move(config.memory))),
      pit_(
          scheduler_, [this] { return clock_->now_us(); }, [this] { pic_.pulse_irq(0); }),
      heap_(config.heap_bytes),
      video_(
          *memory_, config.enhanced_adapter, [this] { open_display(); }, &adapter_, this),
      keyboard_(*this, display_.get(), host::bios_key::escape), mouse_(display_.get()),
      dos_(*output_, *files_, std::move(config.drive_c)), services_(256) {
    g_current = this;
    graphics_.font_dirs = std::move(config.font_dirs);
    graphics_.console_font_path = std::move(config.console_font);
    ports_.map(
        0x20, 0x21, [this](uint16_t p) { return pic_.read_port(p); },
        [this](uint16_t p, uint8_t v) { pic_.write_port(p, v); });
    ports_.map(
        0xA0, 0xA1, [this](uint16_t p) { return pic_.read_port(p); },
        [this](uint16_t p, uint8_t v) { pic_.write_port(p, v); });
    ports_.map(
        0x40, 0x43, [this](uint16_t p) { return pit_.read_port(p); },
        [this](uint16_t p, uint8_t v) { pit_.write_port(p, v); });
    ports_.map(
        0x61, 0x61, [this](uint16_t) { return pit_.read_port61(); },
        [this](uint16_t, uint8_t v) { pit_.write_port61(v); });
    install_bios();
    if (display_) pit_.on_speaker([this](uint32_t hz) { display_->speaker(hz); });
    // Started last, when vector 8 has its handler and the interrupt masks are set.
    pit_.start();
}

Machine::~Machine() {
    shut_down_host();
    // Another machine built since then stays the current one.
    if (g_current == this) g_current = nullptr;
}

// --- memory ----------------------------------------------------------------

FarPtr Machine::vector(uint8_t n) const {
    // Four bytes a vector, offset before segment: vector 0x1C lies at address 0x70.
    return FarPtr{peekw(n * 4u), peekw(n * 4u + 2)};
}

void Machine::set_vector(uint8_t n, FarPtr p) {
    pokew(n * 4u, p.off);
    pokew(n * 4u + 2, p.seg);
}

FarPtr Machine::register_routine(InterruptHandler h, uint16_t segment) {
    // The same handler in the same segment gets its first address back, so setting a vector
    // repeatedly does not grow the table. Offsets count the routines of all segments: the third
    // one registered lies at 0x0120.
    for (const Routine& r : routines_)
        if (r.irq == h && r.address.seg == segment) return r.address;
    // Each routine gets its own 16-byte slot of code space.
    FarPtr address{uint16_t(0x0100 + 16 * routines_.size()), segment};
    routines_.push_back(Routine{h, nullptr, address});
    return address;
}

FarPtr Machine::register_routine(DeviceHandler h, uint16_t segment) {
    for (const Routine& r : routines_)
        if (r.device == h && r.address.seg == segment) return r.address;
    FarPtr address{uint16_t(0x0100 + 16 * routines_.size()), segment};
    routines_.push_back(Routine{nullptr, h, address});
    return address;
}

// Null also when the address belongs to a routine of another kind.
InterruptHandler Machine::interrupt_routine_at(FarPtr p) const {
    for (const Routine& r : routines_)
        if (r.address == p) return r.irq;
    return nullptr;
}

DeviceHandler Machine::device_routine_at(FarPtr p) const {
    for (const Routine& r : routines_)
        if (r.address == p) return r.device;
    return nullptr;
}

FarPtr Machine::register_bios_routine(std::function<void()> routine, uint16_t segment) {
    // Function objects cannot be compared, so each call adds an entry, even for a routine
    // registered before.
    FarPtr address{uint16_t(0x0100 + 16 * routines_.size()), segment};
    routines_.push_back(Routine{nullptr, nullptr, address, std::move(routine)});
    return address;
}

// An address that matches no entry, or a device handler's, does nothing.
void Machine::call_routine(FarPtr p) {
    for (const Routine& r : routines_) {
        if (!(r.address == p)) continue;
        if (r.irq) {
            r.irq();
        } else if (r.bios) {
            // A copy: the routine may register others, which moves the table.
            std::function<void()> routine = r.bios;
            routine();
        }
        // The loop must end here: the routine may have registered others and so invalidated its
        // iterators.
        return;
    }
}

void Machine::take_interrupt(uint8_t vector_number) {
    // Leave puts depth and flag back even when the handler ends the program by an exception. A
    // flag the handler itself changed is overwritten with the saved one.
    bool saved = interrupt_flag_;
    interrupt_flag_ = false;
    ++handler_depth_;
    struct Leave {
        Machine& m;
        bool saved;
        ~Leave() {
            --m.handler_depth_;
            m.interrupt_flag_ = saved;
        }
    } leave{*this, saved};
    call_routine(vector(vector_number));
}

// Requests held while interrupts were off are delivered before this returns.
void Machine::set_interrupt_flag(bool on) {
    interrupt_flag_ = on;
    if (on) deliver_interrupts();
}

// --- time ------------------------------------------------------------------

void Machine::deliver_interrupts() {
    // The depth test keeps handlers from nesting, even when one switches interrupts back on.
    while (interrupt_flag_ && handler_depth_ == 0 && pic_.has_pending()) {
        std::optional<uint8_t> v = pic_.acknowledge();
        if (!v) break;
        take_interrupt(*v);
    }
}

void Machine::service() {
    // A handler or event may call something that services the machine again, clock_ms for one; the
    // inner call returns at once, so events are not run inside events.
    if (in_service_) return;
    in_service_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{in_service_};
    // With the real clock, host input is looked at now and then even while
    // the program is busy; a virtual run takes it only when it waits.
    if (!clock_->is_virtual()) {
        uint64_t now = clock_->now_us();
        // Polls at most every 2 ms, to keep the cost low for a program that calls often.
        if (now - last_host_poll_us_ >= 2000) host_io();
    }
    uint64_t now = clock_->now_us();
    // Interrupts are delivered after each event, not after all of them, so that two overdue timer
    // ticks do not merge into one pending request.
    while (scheduler_.run_one_due(now))
        deliver_interrupts();
    // Takes requests that were already pending when no event was due.
    deliver_interrupts();
}

void Machine::host_io() {
    last_host_poll_us_ = clock_->now_us();
    if (display_) display_->read_input(clock_->now_us(), *this);
    for (auto& s : host_sources_)
        s->poll();
}

void Machine::idle() {
    keyboard_.note_wait();
    service();
    // Inside a handler or a running service the machine must not sleep, as the interrupts that
    // should end the wait could not be delivered.
    if (handler_depth_ > 0 || in_service_) return;
    host_io();
    // The user closed the window: the program ends here, at a wait, as if
    // it had called exit itself (its exit handlers run).
    if (display_ && !window_closed_ && display_->closed_by_user()) {
        // Set before exit, so an exit handler that waits does not end up here a second time.
        window_closed_ = true;
        exit(0);
    }
    service();
    // The wait lasts until the earliest of the next event and the deadlines of display and host
    // sources; the descriptors let input end it sooner.
    uint64_t deadline = scheduler_.next_due_us();
    std::vector<int> fds;
    if (display_) {
        deadline = std::min(deadline, display_->next_input_deadline_us());
        for (int fd : display_->input_fds())
            fds.push_back(fd);
    }
    for (auto& s : host_sources_) {
        deadline = std::min(deadline, s->deadline_us());
        s->fds(fds);
    }
    // Drawn whatever the refresh interval says, so the screen is up to date while the program
    // sleeps.
    refresh_display(true);
    clock_->wait_until(deadline, fds);
    host_io();
    service();
}

// --- display ---------------------------------------------------------------

void Machine::open_display() {
    if (display_open_ || display_failed_ || !display_) return;
    std::string error;
    if (!display_->open(error)) {
        // Set before abort_run throws, so that later calls on the way out do not try to open the
        // display again.
        display_failed_ = true;
        abort_run(error.empty() ? "The display cannot be shown." : error, 1);
    }
    display_open_ = true;
    dos_.hold_stdout(display_->shares_stdout());
}

void Machine::refresh_display(bool before_wait) {
    if (!display_open_ || !display_) return;
    uint64_t now = clock_->now_us();
    // A busy program's calls are limited to one refresh per interval; a wait always refreshes.
    if (!before_wait && now - last_refresh_us_ < display_->refresh_interval_us()) return;
    last_refresh_us_ = now;
    if (adapter_.in_graphics())
        display_->refresh_graphics(adapter_.frame());
    else
        display_->refresh(text_screen());
}

bool Machine::enter_graphics(const GraphicsModeInfo& mode) {
    // The touch screen learns the picture size first, even when no display is connected.
    if (touch_screen_) touch_screen_->picture_size(mode.width, mode.height);
    open_display();
    if (!display_) return true; // nobody looks, but the picture is kept
    std::string error;
    return display_open_ && display_->enter_graphics(mode.width, mode.height, error);
}

void Machine::leave_graphics() {
    if (display_ && display_open_) display_->leave_graphics();
}

// Reached from abort_run, run_program and the destructor, so it has to bear repeated calls;
// display_open_ makes sure the last picture is drawn only once. The hold on standard output ends
// after the display that may share it has closed.
void Machine::shut_down_host() {
    if (display_ && display_open_) {
        refresh_display(true);
        display_->close();
        display_open_ = false;
    } else if (display_) {
        display_->close();
    }
    dos_.hold_stdout(false);
}

// --- BIOS ------------------------------------------------------------------

void Machine::install_bios() {
    FarPtr iret = register_routine(&bios_iret, bios_code_segment);
    FarPtr irq = register_routine(&bios_default_irq, bios_code_segment);
    // Every vector gets the empty routine first; the sixteen hardware vectors, 0x08 to 0x0F and
    // 0x70 to 0x77, are then replaced by one that acknowledges, and 0x08 by the tick counter.
    for (int n = 0; n < 256; ++n)
        set_vector(uint8_t(n), iret);
    for (int n = 0; n < 8; ++n) {
        set_vector(uint8_t(0x08 + n), irq);
        set_vector(uint8_t(0x70 + n), irq);
    }
    set_vector(0x08, register_routine(&bios_int08, bios_code_segment));

    // The PICs as the BIOS leaves them: timer, keyboard and cascade open.
    pic_.write_port(0x21, 0xF8);
    // A set bit masks its line: 0xF8 above leaves IRQ 0 to 2 open, 0xFF closes all eight of the
    // second controller.
    pic_.write_port(0xA1, 0xFF);

    // The devices install themselves after the loops above, which would overwrite vectors they
    // set.
    video_.install(*this);
    keyboard_.install(*this);
    mouse_.install(*this);
}

// Calls the service table directly, without looking at the vector in memory. Both flags are
// cleared first, so a service only has to set them. Due events run before and after, which keeps
// time moving in a program that does little but call the BIOS.
void Machine::int86(uint8_t intno, Regs& r) {
    service();
    r.carry = false;
    r.zero = false;
    if (services_[intno])
        services_[intno](r);
    else
        r.carry = true; // no such service
    service();
}

// --- run-time ----------------------------------------------------------------

void Machine::abort_run(const std::string& message, int status) {
    // Never returns. The display is closed before the message is written, and a second call during
    // the shutdown prints nothing more but still throws.
    if (!aborting_) {
        aborting_ = true;
        shut_down_host();
        std::string line = message + "\n";
        output_->err(line.data(), line.size());
    }
    throw ProgramExit{status};
}

uint32_t Machine::clock_ms() {
    service();
    // Each tick counts as 65536 timer input clocks, about 55 ms, so 18 ticks give 988 ms. The
    // product is formed in 64 bits; the 32-bit result wraps after some 49 days.
    return uint32_t(pit_.ticks() * 65536ull * 1000ull / pit_input_hz);
}

int run_program(Machine& machine, int (*program_main)(int, char**), int argc, char** argv) {
    int status = 0;
    try {
        status = program_main(argc, argv);
        // A plain return from the program takes the same way out as a call of exit. Whatever
        // ProgramExit is thrown, here or deep inside the program, supplies the final status.
        machine.exit(status);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    machine.shut_down_host();
    // Only the low byte is passed on: 256 becomes 0 and -1 becomes 255.
    return status & 0xFF;
}

} // namespace pc
