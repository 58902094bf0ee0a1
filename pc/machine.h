// The virtual PC: one instance per program run. It owns memory, the vector
// table, the event schedule, the devices and the run-time state, and is the
// only place that talks to both the program and the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dir_access.h"
#include "host/display.h"
#include "host/host_source.h"
#include "host/output_sink.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/dos_runtime.h"
#include "pc/graphics_state.h"
#include "pc/heap.h"
#include "pc/memory.h"
#include "pc/mouse_driver.h"
#include "pc/pc.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"
#include "pc/video_adapter.h"

namespace pc {

struct MachineConfig {
    std::shared_ptr<host::Clock> clock;     // default: virtual
    std::shared_ptr<host::Display> display; // default: none (video kept, nothing shown)
    // Standard output and error of the run (default: descriptors 1 and 2).
    std::shared_ptr<host::OutputSink> output;
    bool enhanced_adapter = true; // answers INT 10h AH=12h BL=10h
    size_t heap_bytes = 60 * 1024;
    // Adapter code the graphics library reports; -1: Super VGA when the
    // display can show graphics, else none.
    int graphics_adapter = -1;
    // Host directory behind drive C (empty: there is no drive C), and what
    // reaches it (default: the host's file system).
    std::string drive_c;
    std::shared_ptr<host::DirAccess> files;
    // The megabyte to run on (default: one of its own). Whoever builds one
    // machine after another can hand each the same memory and spare the
    // allocation; the machine clears it first. One machine at a time.
    std::shared_ptr<Memory> memory;
    // Host directories where the graphics library looks for a font file
    // that drive C does not have (default: none).
    std::vector<std::string> font_dirs;
    // The console font the graphics library's built-in text is drawn with.
    std::string console_font = host::default_console_font_path;
};

class Machine;

// A touch screen in front of the display (the simulated controllers'
// sensors): told the size of each graphics picture as its mode begins, and
// the finger on a pixel of it from the display's pointer.
class TouchScreen {
  public:
    virtual ~TouchScreen() = default;
    virtual void picture_size(int width, int height) = 0;
    // The finger at pixel (x, y), pressed or moved there (down) or lifted.
    virtual void finger(int x, int y, bool down, uint64_t now_us) = 0;
};

// The machine the program is running on, or null.
Machine* current_machine();

class Machine final : public host::InputSink,
                      private BiosKeyboard::Waits,
                      private GraphicsModeSwitch {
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
    uint8_t* memory() { return memory_->data(); }
    uint8_t peekb(uint32_t linear) const { return memory_->peekb(linear); }
    uint16_t peekw(uint32_t linear) const { return memory_->peekw(linear); }
    void pokeb(uint32_t linear, uint8_t v) { memory_->pokeb(linear, v); }
    void pokew(uint32_t linear, uint16_t v) { memory_->pokew(linear, v); }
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
    // Runs the service installed for `intno`; carry set when there is none.
    void int86(uint8_t intno, Regs& r);
    // The BIOS video, keyboard and mouse services install themselves here,
    // as the pointing-device services (INT 15h) that come with the 8042 do.
    using Service = std::function<void(Regs&)>;
    void set_service(uint8_t intno, Service s) { services_[intno] = std::move(s); }

    // --- video ------------------------------------------------------------
    BiosVideo& bios_video() { return video_; }
    uint8_t* video(uint16_t segment) { return video_.video(segment); }
    void video_touched() { open_display(); }
    host::TextScreen text_screen() const { return video_.text_screen(); }
    bool display_open() const { return display_open_; }
    uint16_t graphics_adapter() const { return graphics_adapter_; }
    VideoAdapter& video_adapter() { return adapter_; }
    const VideoAdapter& video_adapter() const { return adapter_; }
    GraphicsLibraryState& graphics_state() { return graphics_; }

    // --- keyboard ----------------------------------------------------------
    bool push_key(uint16_t bios_key) { return keyboard_.push_key(bios_key); }
    size_t keys_buffered() const { return keyboard_.keys_buffered(); }
    // The wait for an answer now in progress (see pc::AnswerWait).
    using Question = BiosKeyboard::Question;
    Question begin_question(const char* text) { return keyboard_.begin_question(text); }
    void end_question(Question previous) { keyboard_.end_question(previous); }
    const char* question() const { return keyboard_.question(); }
    // Escapes given to questions because no input was left.
    unsigned invented_answers() const { return keyboard_.invented_answers(); }

    // --- mouse driver ------------------------------------------------------
    const MouseDriver::State& mouse() const { return mouse_.state(); }

    // --- run-time ------------------------------------------------------------
    DosRuntime& dos() { return dos_; }
    int atexit(void (*handler)()) { return dos_.atexit(handler); }
    [[noreturn]] void exit(int status) { dos_.exit(status); }
    uint32_t clock_ms();
    void write_stdout(const char* text, size_t length) { dos_.write_stdout(text, length); }
    Heap& heap() { return heap_; }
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

    // The touch screen in front of the display, or null (the pointer then
    // stays a mouse on graphics screens too). The machine does not own it.
    void set_touch_screen(TouchScreen* screen) { touch_screen_ = screen; }

    // host::InputSink
    void key(uint16_t bios_key) override { keyboard_.push_key(bios_key); }
    bool touch_screen() const override { return touch_screen_ != nullptr; }
    void touch(int x_px, int y_px, bool down) override {
        if (touch_screen_) touch_screen_->finger(x_px, y_px, down, now_us());
    }
    void mouse(int x_px, int y_px, bool left_down) override { mouse_.input(x_px, y_px, left_down); }
    host::TextScreen screen() const override { return text_screen(); }
    host::GraphicsFrame graphics_frame() const override { return adapter_.frame(); }
    uint64_t mouse_reads() const override { return mouse_.state().reads; }
    size_t keys_waiting() const override { return keyboard_.keys_buffered(); }
    [[noreturn]] void fail(const std::string& message) override { abort_run(message, 1); }

  private:
    // BiosKeyboard::Waits
    void wait() override { idle(); }
    [[noreturn]] void no_answer(const std::string& message) override { abort_run(message, 1); }
    // GraphicsModeSwitch
    bool enter_graphics(const GraphicsModeInfo& mode) override;
    void leave_graphics() override;

    void deliver_interrupts();
    void host_io();
    void install_bios();
    void refresh_display(bool before_wait);
    void open_display();

    std::shared_ptr<host::Clock> clock_;
    std::shared_ptr<host::Display> display_;
    std::shared_ptr<host::OutputSink> output_;
    std::shared_ptr<host::DirAccess> files_;
    uint16_t graphics_adapter_;
    TouchScreen* touch_screen_ = nullptr;
    VideoAdapter adapter_;
    GraphicsLibraryState graphics_;
    std::shared_ptr<Memory> memory_;
    Scheduler scheduler_;
    PicPair pic_;
    PortBus ports_;
    Pit pit_;
    Heap heap_;
    BiosVideo video_;
    BiosKeyboard keyboard_;
    MouseDriver mouse_;
    DosRuntime dos_;
    bool interrupt_flag_ = true;
    int handler_depth_ = 0;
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
    bool aborting_ = false;
    bool window_closed_ = false;
    uint64_t last_host_poll_us_ = 0;
    std::vector<std::shared_ptr<host::HostSource>> host_sources_;
};

// Runs `program_main` on `machine` until the program exits. Returns the exit
// status as DOS would see it (0-255).
int run_program(Machine& machine, int (*program_main)(int, char**), int argc, char** argv);

} // namespace pc
