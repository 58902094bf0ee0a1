// The virtual PC: one instance per program run. It owns memory, the vector
// table, the event schedule, the devices and the run-time state, and is the
// only place that talks to both the program and the host.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/display.h"
#include "host/host_source.h"
#include "pc/dos_files.h"
#include "pc/heap.h"
#include "pc/pc.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

struct MachineConfig {
    std::shared_ptr<host::Clock> clock;     // default: virtual
    std::shared_ptr<host::Display> display; // default: none (video kept, nothing shown)
    bool enhanced_adapter = true;           // answers INT 10h AH=12h BL=10h
    size_t heap_bytes = 60 * 1024;
    // Keep standard output in memory (stdout_text()) instead of writing fd 1.
    bool capture_stdout = false;
    // Adapter code the graphics library reports; -1: Super VGA when the
    // display can show graphics, else none.
    int graphics_adapter = -1;
    // Host directory behind drive C (empty: there is no drive C).
    std::string drive_c;
};

// Thrown by the run-time's exit once the exit handlers have run; caught by
// run_program. Never crosses into the host.
struct ProgramExit {
    int status;
};

class Machine;

// The machine the program is running on, or null.
Machine* current_machine();

class Machine final : public host::InputSink {
  public:
    // The new machine becomes the current one until it is destroyed.
    explicit Machine(MachineConfig config);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- time and interrupts ---------------------------------------------
    uint64_t now_us() const { return clock_->now_us(); }
    host::Clock& clock() { return *clock_; }
    Scheduler& scheduler() { return scheduler_; }
    // Runs what is due now and delivers interrupts; never moves time.
    void service();
    // A poll of a wait: service, and when nothing is due, wait for the next
    // event (or host input).
    void idle();
    bool interrupt_flag() const { return interrupt_flag_; }
    void set_interrupt_flag(bool on);
    bool in_interrupt() const { return handler_depth_ > 0; }

    PicPair& pic() { return pic_; }
    Pit& pit() { return pit_; }
    PortBus& ports() { return ports_; }

    // --- memory and code addresses ---------------------------------------
    uint8_t* memory() { return memory_.data(); }
    uint8_t peekb(uint32_t linear) const { return memory_[linear & 0xFFFFF]; }
    uint16_t peekw(uint32_t linear) const;
    void pokeb(uint32_t linear, uint8_t v) { memory_[linear & 0xFFFFF] = v; }
    void pokew(uint32_t linear, uint16_t v);
    FarPtr vector(uint8_t n) const;
    void set_vector(uint8_t n, FarPtr p);
    FarPtr register_routine(InterruptHandler h, uint16_t segment = program_code_segment);
    FarPtr register_routine(DeviceHandler h, uint16_t segment = program_code_segment);
    // An interrupt routine of a device's BIOS code that keeps state of its
    // own (the pointing-device IRQ 12 handler); each call gets a new address.
    FarPtr register_bios_routine(std::function<void()> routine,
                                 uint16_t segment = bios_code_segment);
    InterruptHandler interrupt_routine_at(FarPtr p) const;
    DeviceHandler device_routine_at(FarPtr p) const;
    // Runs the interrupt routine at `p` (nothing when there is none).
    void call_routine(FarPtr p);
    // Takes an interrupt through the vector table, as the CPU does for a
    // hardware interrupt: flag cleared on entry, restored on return.
    void take_interrupt(uint8_t vector);

    // --- software interrupt services -------------------------------------
    void int86(uint8_t intno, Regs& r);
    // Further service handlers (INT 15h pointing device comes with the 8042).
    using Service = std::function<void(Regs&)>;
    void set_service(uint8_t intno, Service s) { services_[intno] = std::move(s); }

    // --- video ------------------------------------------------------------
    uint8_t* video(uint16_t segment);
    void video_touched();
    host::TextScreen text_screen() const;
    bool display_open() const { return display_open_; }
    uint16_t graphics_adapter() const { return graphics_adapter_; }

    // --- keyboard ----------------------------------------------------------
    bool push_key(uint16_t bios_key); // false when the buffer is full
    size_t keys_buffered() const { return keyboard_.size(); }
    // The wait for an answer now in progress (see pc::AnswerWait): its text
    // and a serial number that tells one wait from the next.
    struct Question {
        const char* text = nullptr;
        uint64_t serial = 0;
    };
    Question begin_question(const char* text);
    void end_question(Question previous) { question_ = previous; }
    const char* question() const { return question_.text; }
    // Escapes given to questions because no input was left.
    unsigned invented_answers() const { return invented_answers_; }

    // --- mouse driver ------------------------------------------------------
    struct MouseDriver {
        bool present = false;
        int x_px = 320, y_px = 100;
        bool left = false;
        int show_counter = -1; // pointer drawn when 0
        uint64_t reads = 0;    // position reads by the program
        // A release that came before the program had read the press: it
        // takes effect after the next read, so no click is lost.
        bool release_pending = false;
        uint64_t press_seen_after = 0; // reads count when the press came
    };
    MouseDriver& mouse() { return mouse_; }

    // --- run-time ------------------------------------------------------------
    int atexit(void (*handler)());
    [[noreturn]] void exit(int status);
    uint32_t clock_ms();
    void write_stdout(const char* text, size_t length);
    const std::string& stdout_text() const { return captured_stdout_; }
    Heap& heap() { return heap_; }
    const std::string& drive_c() const { return drive_c_; }
    // Open directory searches of findfirst / findnext: what is left to report.
    std::map<int, std::vector<dos::FindData>>& dir_searches() { return dir_searches_; }
    int new_search_handle() { return next_search_handle_++; }
    // Ends the run without the program's exit handlers (the display could not
    // be shown, or nobody is left to answer a question).
    [[noreturn]] void abort_run(const std::string& message, int status);

    // Closes the display and lets held standard output through.
    void shut_down_host();

    // Host sources besides the display (serial endpoints), kept for the
    // machine's whole life.
    void add_host_source(std::shared_ptr<host::HostSource> source) {
        host_sources_.push_back(std::move(source));
    }

    // host::InputSink
    void key(uint16_t bios_key) override;
    void mouse(int x_px, int y_px, bool left_down) override;
    host::TextScreen screen() const override { return text_screen(); }
    uint64_t mouse_reads() const override { return mouse_.reads; }
    size_t keys_waiting() const override { return keyboard_.size(); }
    [[noreturn]] void fail(const std::string& message) override { abort_run(message, 1); }

  private:
    void deliver_interrupts();
    void host_io(bool after_wait);
    void bios_video(Regs& r);
    void bios_keyboard(Regs& r);
    void mouse_driver(Regs& r);
    void bios_timer_interrupt();
    bool invent_answer();
    void install_bios();
    void refresh_display(bool before_wait);
    void open_display();

    std::shared_ptr<host::Clock> clock_;
    std::shared_ptr<host::Display> display_;
    bool enhanced_adapter_;
    uint16_t graphics_adapter_;
    std::vector<uint8_t> memory_;
    Scheduler scheduler_;
    PicPair pic_;
    PortBus ports_;
    Pit pit_;
    Heap heap_;
    bool interrupt_flag_ = true;
    int handler_depth_ = 0;
    bool in_event_ = false;
    bool in_service_ = false;

    struct Routine {
        InterruptHandler irq = nullptr;
        DeviceHandler device = nullptr;
        FarPtr address;
        std::function<void()> bios; // a routine of register_bios_routine
    };
    std::vector<Routine> routines_;
    std::vector<Service> services_;

    bool display_open_ = false;
    bool display_failed_ = false;
    uint64_t last_refresh_us_ = 0;

    std::deque<uint16_t> keyboard_;
    Question question_;
    uint64_t question_serial_ = 0;
    uint64_t last_invented_serial_ = 0;
    unsigned invented_answers_ = 0;
    uint64_t idles_ = 0;                      // idle() calls so far
    uint64_t idles_at_keyboard_poll_ = ~0ull; // at the last empty keyboard-status call
    MouseDriver mouse_;

    std::vector<void (*)()> exit_handlers_;
    bool exiting_ = false;
    std::string held_stdout_;
    bool capture_stdout_ = false;
    std::string drive_c_;
    std::map<int, std::vector<dos::FindData>> dir_searches_;
    int next_search_handle_ = 1;
    std::string captured_stdout_;
    bool aborting_ = false;
    uint64_t last_host_poll_us_ = 0;
    uint8_t cga_mode_register_ = 0x29;
    bool cga_status_toggle_ = false;
    std::vector<std::shared_ptr<host::HostSource>> host_sources_;
};

// Runs `program_main` on `machine` until the program exits. Returns the exit
// status as DOS would see it (0-255).
int run_program(Machine& machine, int (*program_main)(int, char**), int argc, char** argv);

} // namespace pc
