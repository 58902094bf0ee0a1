#include "pc/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace pc {

namespace {

Machine* g_current = nullptr;

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return (uint32_t(seg) << 4) + off;
}

// BIOS data area offsets (segment 0x40).
constexpr uint16_t bda_seg = 0x40;
constexpr uint16_t bda_video_mode = 0x49;
constexpr uint16_t bda_columns = 0x4A;
constexpr uint16_t bda_page_size = 0x4C;
constexpr uint16_t bda_page_start = 0x4E;
constexpr uint16_t bda_cursor_pos = 0x50; // eight pages, column then row
constexpr uint16_t bda_cursor_end = 0x60;
constexpr uint16_t bda_cursor_start = 0x61;
constexpr uint16_t bda_active_page = 0x62;
constexpr uint16_t bda_crtc_port = 0x63;
constexpr uint16_t bda_mode_select = 0x65;
constexpr uint16_t bda_tick_count = 0x6C;
constexpr uint16_t bda_rows_minus_one = 0x84;

constexpr uint16_t text_page_bytes = 4096;
constexpr size_t keyboard_buffer_keys = 15;
constexpr unsigned invented_answer_limit = 200;
constexpr uint16_t escape_key = 0x011B;

// Routines of the BIOS itself; they find their machine as the current one.
void bios_iret() {}

void bios_default_irq() {
    // An unexpected hardware interrupt: acknowledge it so that the line is
    // not blocked for good.
    Machine* m = current_machine();
    if (!m) return;
    if (m->pic().secondary().isr()) m->pic().write_port(0xA0, 0x20);
    m->pic().write_port(0x20, 0x20);
}

void bios_int08() {
    Machine* m = current_machine();
    if (!m) return;
    uint32_t ticks = uint32_t(m->peekw(linear(bda_seg, bda_tick_count))) |
                     (uint32_t(m->peekw(linear(bda_seg, bda_tick_count + 2))) << 16);
    ++ticks;
    if (ticks >= 0x1800B0) { // midnight
        ticks = 0;
        m->pokeb(linear(bda_seg, 0x70), 1);
    }
    m->pokew(linear(bda_seg, bda_tick_count), uint16_t(ticks));
    m->pokew(linear(bda_seg, bda_tick_count + 2), uint16_t(ticks >> 16));
    m->call_routine(m->vector(0x1C));
    m->pic().write_port(0x20, 0x20);
}

} // namespace

Machine* current_machine() {
    return g_current;
}

Machine::Machine(MachineConfig config)
    : clock_(config.clock ? config.clock : std::make_shared<host::VirtualClock>()),
      display_(std::move(config.display)), enhanced_adapter_(config.enhanced_adapter),
      graphics_adapter_(config.graphics_adapter >= 0
                            ? uint16_t(config.graphics_adapter)
                            : (display_ && display_->can_show_graphics() ? 0x88 : 0)),
      memory_(0x100000, 0),
      pit_(
          scheduler_, [this] { return clock_->now_us(); }, [this] { pic_.pulse_irq(0); }),
      heap_(config.heap_bytes), services_(256), capture_stdout_(config.capture_stdout),
      drive_c_(std::move(config.drive_c)) {
    g_current = this;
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
    // Colour adapter mode and status ports: the status register's display
    // enable (bit 0) and vertical retrace (bit 3) change from read to read,
    // so loops that wait for a retrace edge see one.
    ports_.map(
        0x3D8, 0x3DA,
        [this](uint16_t p) -> uint8_t {
            if (p == 0x3DA) {
                cga_status_toggle_ = !cga_status_toggle_;
                return cga_status_toggle_ ? 0x09 : 0x00;
            }
            if (p == 0x3D8) return cga_mode_register_;
            return 0xFF;
        },
        [this](uint16_t p, uint8_t v) {
            if (p == 0x3D8) cga_mode_register_ = v;
        });
    install_bios();
    pit_.start();
}

Machine::~Machine() {
    shut_down_host();
    if (g_current == this) g_current = nullptr;
}

// --- memory ----------------------------------------------------------------

uint16_t Machine::peekw(uint32_t a) const {
    return uint16_t(memory_[a & 0xFFFFF] | (memory_[(a + 1) & 0xFFFFF] << 8));
}

void Machine::pokew(uint32_t a, uint16_t v) {
    memory_[a & 0xFFFFF] = uint8_t(v);
    memory_[(a + 1) & 0xFFFFF] = uint8_t(v >> 8);
}

FarPtr Machine::vector(uint8_t n) const {
    return FarPtr{peekw(n * 4u), peekw(n * 4u + 2)};
}

void Machine::set_vector(uint8_t n, FarPtr p) {
    pokew(n * 4u, p.off);
    pokew(n * 4u + 2, p.seg);
}

FarPtr Machine::register_routine(InterruptHandler h, uint16_t segment) {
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
    FarPtr address{uint16_t(0x0100 + 16 * routines_.size()), segment};
    routines_.push_back(Routine{nullptr, nullptr, address, std::move(routine)});
    return address;
}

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
        return;
    }
}

void Machine::take_interrupt(uint8_t vector_number) {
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

void Machine::set_interrupt_flag(bool on) {
    interrupt_flag_ = on;
    if (on) deliver_interrupts();
}

// --- time ------------------------------------------------------------------

void Machine::deliver_interrupts() {
    while (interrupt_flag_ && handler_depth_ == 0 && pic_.has_pending()) {
        std::optional<uint8_t> v = pic_.acknowledge();
        if (!v) break;
        take_interrupt(*v);
    }
}

void Machine::service() {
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
        if (now - last_host_poll_us_ >= 2000) host_io(false);
    }
    uint64_t now = clock_->now_us();
    while (scheduler_.run_one_due(now))
        deliver_interrupts();
    deliver_interrupts();
}

void Machine::host_io(bool /*after_wait*/) {
    last_host_poll_us_ = clock_->now_us();
    if (display_) display_->read_input(clock_->now_us(), *this);
    for (auto& s : host_sources_)
        s->poll();
}

void Machine::idle() {
    ++idles_;
    service();
    if (handler_depth_ > 0 || in_service_) return;
    host_io(false);
    service();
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
    refresh_display(true);
    clock_->wait_until(deadline, fds);
    host_io(true);
    service();
}

// --- display ---------------------------------------------------------------

void Machine::open_display() {
    if (display_open_ || display_failed_ || !display_) return;
    std::string error;
    if (!display_->open(error)) {
        display_failed_ = true;
        abort_run(error.empty() ? "The display cannot be shown." : error, 1);
    }
    display_open_ = true;
}

void Machine::video_touched() {
    open_display();
}

uint8_t* Machine::video(uint16_t segment) {
    video_touched();
    return &memory_[linear(segment, 0)];
}

host::TextScreen Machine::text_screen() const {
    host::TextScreen s;
    uint8_t page = memory_[linear(bda_seg, bda_active_page)] & 7;
    s.cells = &memory_[linear(0xB800, 0) + page * text_page_bytes];
    s.cursor_col = memory_[linear(bda_seg, bda_cursor_pos + page * 2)];
    s.cursor_row = memory_[linear(bda_seg, bda_cursor_pos + page * 2 + 1)];
    uint8_t start = memory_[linear(bda_seg, bda_cursor_start)];
    uint8_t end = memory_[linear(bda_seg, bda_cursor_end)];
    s.cursor_visible = !(start & 0x20) && (start & 0x1F) <= (end & 0x1F) &&
                       s.cursor_row < host::text_rows && s.cursor_col < host::text_cols;
    return s;
}

void Machine::refresh_display(bool before_wait) {
    if (!display_open_ || !display_) return;
    uint64_t now = clock_->now_us();
    if (!before_wait && now - last_refresh_us_ < display_->refresh_interval_us()) return;
    last_refresh_us_ = now;
    display_->refresh(text_screen());
}

void Machine::shut_down_host() {
    if (display_ && display_open_) {
        refresh_display(true);
        display_->close();
        display_open_ = false;
    } else if (display_) {
        display_->close();
    }
    if (!held_stdout_.empty()) {
        std::string text;
        text.swap(held_stdout_);
        write_stdout(text.data(), text.size());
    }
}

// --- BIOS ------------------------------------------------------------------

void Machine::install_bios() {
    FarPtr iret = register_routine(&bios_iret, bios_code_segment);
    FarPtr irq = register_routine(&bios_default_irq, bios_code_segment);
    for (int n = 0; n < 256; ++n)
        set_vector(uint8_t(n), iret);
    for (int n = 0; n < 8; ++n) {
        set_vector(uint8_t(0x08 + n), irq);
        set_vector(uint8_t(0x70 + n), irq);
    }
    set_vector(0x08, register_routine(&bios_int08, bios_code_segment));

    // The PICs as the BIOS leaves them: timer, keyboard and cascade open.
    pic_.write_port(0x21, 0xF8);
    pic_.write_port(0xA1, 0xFF);

    // Text mode 3 on page 0, cursor in the lines 6-7 of its cell.
    pokeb(linear(bda_seg, bda_video_mode), 3);
    pokew(linear(bda_seg, bda_columns), 80);
    pokew(linear(bda_seg, bda_page_size), text_page_bytes);
    pokew(linear(bda_seg, bda_crtc_port), 0x3D4);
    pokeb(linear(bda_seg, bda_mode_select), 0x29);
    pokeb(linear(bda_seg, bda_rows_minus_one), 24);
    pokeb(linear(bda_seg, bda_cursor_start), 0x06);
    pokeb(linear(bda_seg, bda_cursor_end), 0x07);
    // The DOS prompt's screen: blanks in light grey on black.
    for (int i = 0; i < 80 * 25; ++i) {
        memory_[linear(0xB800, 0) + 2 * i] = ' ';
        memory_[linear(0xB800, 0) + 2 * i + 1] = 0x07;
    }
}

void Machine::bios_video(Regs& r) {
    open_display();
    uint8_t page = peekb(linear(bda_seg, bda_active_page)) & 7;
    switch (r.ah()) {
    case 0x00: { // set mode
        uint8_t mode = r.al() & 0x7F;
        pokeb(linear(bda_seg, bda_video_mode), mode);
        pokeb(linear(bda_seg, bda_active_page), 0);
        pokew(linear(bda_seg, bda_page_start), 0);
        for (int p = 0; p < 8; ++p)
            pokew(linear(bda_seg, bda_cursor_pos + 2 * p), 0);
        uint8_t select = mode == 7 ? 0x29 : (mode <= 1 ? 0x28 : (mode <= 3 ? 0x29 : 0x2A));
        pokeb(linear(bda_seg, bda_mode_select), select);
        cga_mode_register_ = select;
        pokeb(linear(bda_seg, bda_cursor_start), 0x06);
        pokeb(linear(bda_seg, bda_cursor_end), 0x07);
        if (!(r.al() & 0x80))
            for (int i = 0; i < 8 * 80 * 25; ++i) {
                memory_[linear(0xB800, 0) + 2 * i] = ' ';
                memory_[linear(0xB800, 0) + 2 * i + 1] = 0x07;
            }
        break;
    }
    case 0x01: // cursor shape
        pokeb(linear(bda_seg, bda_cursor_start), r.ch());
        pokeb(linear(bda_seg, bda_cursor_end), r.cl());
        break;
    case 0x02: // cursor position
        pokeb(linear(bda_seg, bda_cursor_pos + 2 * (r.bh() & 7)), r.dl());
        pokeb(linear(bda_seg, bda_cursor_pos + 2 * (r.bh() & 7) + 1), r.dh());
        break;
    case 0x03:
        r.set_dl(peekb(linear(bda_seg, bda_cursor_pos + 2 * (r.bh() & 7))));
        r.set_dh(peekb(linear(bda_seg, bda_cursor_pos + 2 * (r.bh() & 7) + 1)));
        r.set_ch(peekb(linear(bda_seg, bda_cursor_start)));
        r.set_cl(peekb(linear(bda_seg, bda_cursor_end)));
        break;
    case 0x05: // active page
        pokeb(linear(bda_seg, bda_active_page), r.al() & 7);
        pokew(linear(bda_seg, bda_page_start), uint16_t((r.al() & 7) * text_page_bytes));
        break;
    case 0x06:   // scroll up
    case 0x07: { // scroll down
        int top = r.ch(), left = r.cl(), bottom = std::min<int>(r.dh(), 24),
            right = std::min<int>(r.dl(), 79);
        int lines = r.al();
        int height = bottom - top + 1;
        if (top > bottom || left > right) break;
        if (lines == 0 || lines > height) lines = height;
        uint8_t* base = &memory_[linear(0xB800, 0) + page * text_page_bytes];
        auto cell = [&](int row, int col) { return base + 2 * (row * 80 + col); };
        bool up = r.ah() == 0x06;
        for (int i = 0; i < height; ++i) {
            int row = up ? top + i : bottom - i;
            int from = up ? row + lines : row - lines;
            for (int col = left; col <= right; ++col) {
                if ((up && from <= bottom) || (!up && from >= top)) {
                    std::memcpy(cell(row, col), cell(from, col), 2);
                } else {
                    cell(row, col)[0] = ' ';
                    cell(row, col)[1] = r.bh();
                }
            }
        }
        break;
    }
    case 0x08: { // read character and attribute at the cursor
        uint8_t p = r.bh() & 7;
        int col = peekb(linear(bda_seg, bda_cursor_pos + 2 * p));
        int row = peekb(linear(bda_seg, bda_cursor_pos + 2 * p + 1));
        uint32_t a = linear(0xB800, 0) + p * text_page_bytes + 2 * (row * 80 + col);
        r.ax = peekw(a);
        break;
    }
    case 0x09: // write character and attribute at the cursor
    case 0x0A: {
        uint8_t p = r.bh() & 7;
        int col = peekb(linear(bda_seg, bda_cursor_pos + 2 * p));
        int row = peekb(linear(bda_seg, bda_cursor_pos + 2 * p + 1));
        for (int i = 0; i < r.cx && row * 80 + col + i < 80 * 25; ++i) {
            uint32_t a = linear(0xB800, 0) + p * text_page_bytes + 2 * (row * 80 + col + i);
            memory_[a] = r.al();
            if (r.ah() == 0x09) memory_[a + 1] = r.bl();
        }
        break;
    }
    case 0x0E: { // teletype output
        int col = peekb(linear(bda_seg, bda_cursor_pos + 2 * page));
        int row = peekb(linear(bda_seg, bda_cursor_pos + 2 * page + 1));
        uint8_t* base = &memory_[linear(0xB800, 0) + page * text_page_bytes];
        switch (r.al()) {
        case '\r':
            col = 0;
            break;
        case '\n':
            ++row;
            break;
        case 0x08:
            if (col > 0) --col;
            break;
        case 0x07:
            break;
        default:
            base[2 * (row * 80 + col)] = r.al();
            if (++col >= 80) {
                col = 0;
                ++row;
            }
        }
        if (row >= 25) {
            std::memmove(base, base + 160, 160 * 24);
            for (int c = 0; c < 80; ++c)
                base[2 * (24 * 80 + c)] = ' ';
            row = 24;
        }
        pokeb(linear(bda_seg, bda_cursor_pos + 2 * page), uint8_t(col));
        pokeb(linear(bda_seg, bda_cursor_pos + 2 * page + 1), uint8_t(row));
        break;
    }
    case 0x0F: // current mode
        r.set_al(peekb(linear(bda_seg, bda_video_mode)));
        r.set_ah(uint8_t(peekw(linear(bda_seg, bda_columns))));
        r.set_bh(page);
        break;
    case 0x12: // alternate select: information on an enhanced adapter
        if (r.bl() == 0x10 && enhanced_adapter_) {
            r.set_bh(0); // colour
            r.set_bl(3); // 256 KiB
            r.cx = 0x0009;
        }
        break;
    case 0x1A: // display combination
        if (r.al() == 0 && enhanced_adapter_) {
            r.set_al(0x1A);
            r.bx = 0x0008; // colour VGA, no second display
        }
        break;
    default:
        break;
    }
}

Machine::Question Machine::begin_question(const char* text) {
    Question previous = question_;
    question_ = Question{text, ++question_serial_};
    return previous;
}

bool Machine::invent_answer() {
    // Nobody is left to answer: give the wait an Escape. A wait that comes
    // back for another answer did not take it and would wait for ever.
    if (!question_.text) return false;
    if (display_ && !display_->input_exhausted()) return false;
    if (last_invented_serial_ == question_.serial || ++invented_answers_ > invented_answer_limit) {
        abort_run(std::string("No input left to answer ") + question_.text + "; the run ends here.",
                  1);
    }
    last_invented_serial_ = question_.serial;
    keyboard_.push_back(escape_key);
    return true;
}

void Machine::bios_keyboard(Regs& r) {
    switch (r.ah()) {
    case 0x00:
    case 0x10: {
        // A blocking read is a question in itself when no wait has said
        // what it asks.
        bool own = question_.text == nullptr;
        Question previous{};
        if (own) previous = begin_question("a key press");
        while (keyboard_.empty()) {
            if (invent_answer()) break;
            idle();
        }
        if (own) end_question(previous);
        r.ax = keyboard_.front();
        keyboard_.pop_front();
        break;
    }
    case 0x01:
    case 0x11:
        // A look at the keyboard between other waits does not move time; a
        // second look with no wait in between is a wait for a key, and is one.
        if (keyboard_.empty()) {
            if (idles_ == idles_at_keyboard_poll_) idle();
            idles_at_keyboard_poll_ = idles_;
        }
        if (keyboard_.empty()) invent_answer();
        r.zero = keyboard_.empty();
        if (!r.zero) r.ax = keyboard_.front();
        break;
    case 0x02:
    case 0x12:
        r.set_al(0);
        break;
    default:
        break;
    }
}

bool Machine::push_key(uint16_t bios_key) {
    if (keyboard_.size() >= keyboard_buffer_keys) return false;
    keyboard_.push_back(bios_key);
    return true;
}

void Machine::key(uint16_t bios_key) {
    push_key(bios_key);
}

void Machine::mouse(int x_px, int y_px, bool left_down) {
    mouse_.x_px = std::clamp(x_px, 0, 639);
    mouse_.y_px = std::clamp(y_px, 0, 199);
    if (left_down && !mouse_.left) mouse_.press_seen_after = mouse_.reads;
    if (!left_down && mouse_.left && mouse_.reads == mouse_.press_seen_after) {
        mouse_.release_pending = true; // nobody has seen the press yet
        return;
    }
    mouse_.release_pending = false;
    mouse_.left = left_down;
}

void Machine::mouse_driver(Regs& r) {
    switch (r.ax) {
    case 0x0000: // reset
        mouse_.present = display_ && display_->has_mouse();
        mouse_.show_counter = -1;
        mouse_.x_px = 320;
        mouse_.y_px = 100;
        r.ax = mouse_.present ? 0xFFFF : 0x0000;
        r.bx = mouse_.present ? 2 : 0;
        break;
    case 0x0001:
        if (mouse_.show_counter < 0) ++mouse_.show_counter;
        break;
    case 0x0002:
        --mouse_.show_counter;
        break;
    case 0x0003:
        if (!mouse_.present) break;
        ++mouse_.reads;
        r.bx = mouse_.left ? 1 : 0;
        r.cx = uint16_t(mouse_.x_px);
        r.dx = uint16_t(mouse_.y_px);
        if (mouse_.release_pending) {
            mouse_.release_pending = false;
            mouse_.left = false;
        }
        break;
    case 0x0004:
        mouse_.x_px = std::clamp<int>(int16_t(r.cx), 0, 639);
        mouse_.y_px = std::clamp<int>(int16_t(r.dx), 0, 199);
        break;
    default:
        break;
    }
}

void Machine::int86(uint8_t intno, Regs& r) {
    service();
    r.carry = false;
    r.zero = false;
    switch (intno) {
    case 0x10:
        bios_video(r);
        break;
    case 0x16:
        bios_keyboard(r);
        break;
    case 0x33:
        mouse_driver(r);
        break;
    default:
        if (services_[intno]) {
            services_[intno](r);
        } else {
            r.carry = true; // no such service
        }
    }
    service();
}

// --- run-time ----------------------------------------------------------------

int Machine::atexit(void (*handler)()) {
    if (exit_handlers_.size() >= 32) return -1;
    exit_handlers_.push_back(handler);
    return 0;
}

void Machine::exit(int status) {
    if (!exiting_) {
        exiting_ = true;
        while (!exit_handlers_.empty()) {
            void (*h)() = exit_handlers_.back();
            exit_handlers_.pop_back();
            h();
        }
    }
    throw ProgramExit{status};
}

void Machine::abort_run(const std::string& message, int status) {
    if (!aborting_) {
        aborting_ = true;
        shut_down_host();
        std::string line = message + "\n";
        ssize_t ignored = ::write(2, line.data(), line.size());
        (void)ignored;
    }
    throw ProgramExit{status};
}

uint32_t Machine::clock_ms() {
    service();
    return uint32_t(pit_.ticks() * 65536ull * 1000ull / pit_input_hz);
}

void Machine::write_stdout(const char* text, size_t length) {
    if (capture_stdout_) {
        captured_stdout_.append(text, length);
        return;
    }
    if (display_ && display_open_ && display_->shares_stdout()) {
        held_stdout_.append(text, length);
        return;
    }
    while (length > 0) {
        ssize_t n = ::write(1, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // standard output is gone; nothing to tell it
        text += n;
        length -= size_t(n);
    }
}

int run_program(Machine& machine, int (*program_main)(int, char**), int argc, char** argv) {
    int status = 0;
    try {
        status = program_main(argc, argv);
        machine.exit(status);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    machine.shut_down_host();
    return status & 0xFF;
}

} // namespace pc
