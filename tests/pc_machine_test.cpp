// The virtual PC core: interrupt delivery through the PICs and the vector
// table, the BIOS tick, the keyboard's answers for unattended runs, the
// run-time's exit and standard output.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/clock.h"
#include "host/headless.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

// Standard output and error of the machine made last.
std::shared_ptr<host::CapturedOutput> output;

pc::MachineConfig virtual_config() {
    pc::MachineConfig config;
    config.clock = std::make_shared<host::VirtualClock>();
    output = std::make_shared<host::CapturedOutput>();
    config.output = output;
    return config;
}

int irq_calls = 0;
bool flag_inside = true;
void counting_handler() {
    ++irq_calls;
    flag_inside = pc::interrupts_enabled();
    pc::outp(0x20, 0x20);
}
void forgetful_handler() {
    ++irq_calls;
} // never sends its EOI

TEST(Machine, UnmappedPortsReadFF) {
    pc::Machine m(virtual_config());
    EXPECT_EQ(pc::inp(0x2F8), 0xFF);
    pc::outp(0x2F8, 0x12);
    EXPECT_EQ(pc::inp(0x2F8), 0xFF);
}

TEST(Machine, HardwareInterruptGoesThroughVectorWithFlagClearedAndNeedsEoi) {
    pc::Machine m(virtual_config());
    irq_calls = 0;
    pc::dos::setvect(0x0C, counting_handler); // IRQ 4
    pc::outp(0x21, pc::inp(0x21) & ~0x10);
    m.pic().pulse_irq(4);
    pc::idle();
    EXPECT_EQ(irq_calls, 1);
    EXPECT_FALSE(flag_inside);
    EXPECT_TRUE(pc::interrupts_enabled());

    // With interrupts disabled the request waits until they are enabled.
    pc::disable();
    m.pic().pulse_irq(4);
    pc::idle();
    EXPECT_EQ(irq_calls, 1);
    pc::enable();
    EXPECT_EQ(irq_calls, 2);

    // A handler that forgets the EOI blocks its own line and lower ones.
    pc::dos::setvect(0x0C, forgetful_handler);
    m.pic().pulse_irq(4);
    pc::idle();
    m.pic().pulse_irq(4);
    pc::idle();
    EXPECT_EQ(irq_calls, 3);
}

TEST(Machine, SecondaryIrqCascadesThroughIrq2) {
    pc::Machine m(virtual_config());
    irq_calls = 0;
    pc::dos::setvect(0x74, [] {
        ++irq_calls;
        pc::outp(0xA0, 0x20);
        pc::outp(0x20, 0x20);
    });
    m.pic().pulse_irq(12);
    pc::idle();
    EXPECT_EQ(irq_calls, 0) << "masked on the secondary";
    pc::outp(0xA1, pc::inp(0xA1) & ~0x10);
    pc::idle();
    EXPECT_EQ(irq_calls, 1) << "the latched request goes through once unmasked";
    m.pic().pulse_irq(12);
    pc::idle();
    EXPECT_EQ(irq_calls, 2);
}

TEST(Machine, RequestsWithdrawnBeforeTheAcknowledgeAreNotDeliveredAndBlockNothing) {
    pc::Machine m(virtual_config());
    static int irq3_calls, irq4_calls, irq10_calls;
    irq3_calls = irq4_calls = irq10_calls = 0;
    pc::dos::setvect(0x0B, [] {
        ++irq3_calls;
        pc::outp(0x20, 0x20);
    });
    pc::dos::setvect(0x0C, [] {
        ++irq4_calls;
        pc::outp(0x20, 0x20);
    });
    pc::dos::setvect(0x72, [] {
        ++irq10_calls;
        pc::outp(0x20, 0x20);
        pc::outp(0xA0, 0x20);
    });
    pc::outp(0x21, pc::inp(0x21) & ~0x18);
    pc::outp(0xA1, pc::inp(0xA1) & ~0x04);

    // A UART on IRQ 10 raises its line while interrupts are off, and its
    // IRQ is masked again before they come back on (a channel closed while
    // data arrives): the request is gone, and IRQ 2 must not keep the
    // primary's lower lines waiting for it.
    pc::disable();
    m.pic().set_irq(10, true);
    pc::outp(0xA1, pc::inp(0xA1) | 0x04);
    pc::enable();
    pc::idle();
    m.pic().pulse_irq(4);
    pc::idle();
    EXPECT_EQ(irq10_calls, 0);
    EXPECT_EQ(irq4_calls, 1);
    m.pic().set_irq(10, false);

    // A line that falls again before the CPU takes the request withdraws it.
    pc::disable();
    m.pic().set_irq(3, true);
    m.pic().set_irq(3, false);
    pc::enable();
    pc::idle();
    EXPECT_EQ(irq3_calls, 0);
    // One that stays up is taken once, and again only after a new edge.
    m.pic().set_irq(3, true);
    pc::idle();
    pc::idle();
    EXPECT_EQ(irq3_calls, 1);
    m.pic().set_irq(3, false);
    m.pic().set_irq(3, true);
    pc::idle();
    EXPECT_EQ(irq3_calls, 2);
}

TEST(Machine, BiosTickCountsWordAndCallsUserTick) {
    pc::Machine m(virtual_config());
    static int user_ticks;
    user_ticks = 0;
    pc::dos::setvect(0x1C, [] { ++user_ticks; });
    while (pc::peekw(0x40, 0x6C) < 10)
        pc::idle();
    EXPECT_EQ(user_ticks, 10);
    EXPECT_EQ(m.now_us(), pc::tick_time_us(10));
    // The millisecond clock moves in whole ticks.
    uint32_t ms = pc::dos::clock_ms();
    EXPECT_EQ(ms, uint32_t(m.pit().ticks() * 65536 * 1000 / 1193182));
}

// A machine built on the memory of one before it starts as on memory of
// its own: everything the first one left there is gone and the BIOS has
// filled in the vector table, data area and text screen afresh.
TEST(Machine, MemoryHandedOnFromAnEarlierMachineStartsAsNew) {
    auto memory = std::make_shared<pc::Memory>();
    {
        pc::MachineConfig config = virtual_config();
        config.memory = memory;
        pc::Machine first(config);
        ASSERT_EQ(first.memory(), memory->data());
        pc::dos::setvect(0x1C, [] {});
        while (pc::peekw(0x40, 0x6C) < 3)
            pc::idle();
        first.pokeb(pc::linear(0xB800, 0), 'X');
        first.pokeb(pc::linear(0x2000, 0x1234), 0xA5);
        first.pokeb(pc::Memory::size_bytes - 1, 0x5A);
    }
    std::vector<uint8_t> handed_on;
    {
        pc::MachineConfig config = virtual_config();
        config.memory = memory;
        pc::Machine second(config);
        ASSERT_EQ(second.memory(), memory->data());
        handed_on.assign(second.memory(), second.memory() + pc::Memory::size_bytes);
    }
    pc::Machine fresh(virtual_config());
    const std::vector<uint8_t> own(fresh.memory(), fresh.memory() + pc::Memory::size_bytes);
    EXPECT_TRUE(handed_on == own);
    EXPECT_EQ(handed_on[pc::linear(0x40, 0x6C)], 0);
    EXPECT_EQ(handed_on[pc::linear(0x2000, 0x1234)], 0);
}

int read_key() {
    pc::Regs r;
    r.set_ah(0);
    pc::int86(0x16, r);
    return r.ax;
}

TEST(Machine, UnattendedQuestionGetsEscapeOnceThenEndsTheRun) {
    pc::Machine m(virtual_config());
    EXPECT_EQ(read_key(), 0x011B);
    static int status;
    status = -1;
    status = pc::run_program(
        m,
        [](int, char**) {
            pc::AnswerWait wait("the colour question");
            read_key();
            read_key(); // asked again: nobody will ever answer
            return 0;
        },
        0, nullptr);
    const std::string& err = output->err_text();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("the colour question"), std::string::npos) << err;
}

TEST(Machine, KeyStatusPollOutsideQuestionSeesNoInventedKey) {
    pc::Machine m(virtual_config());
    pc::Regs r;
    r.set_ah(1);
    pc::int86(0x16, r);
    EXPECT_TRUE(r.zero);
    m.push_key(0x1E61);
    r.set_ah(1);
    pc::int86(0x16, r);
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.ax, 0x1E61);
    EXPECT_EQ(read_key(), 0x1E61);
}

std::string exit_order;
TEST(Machine, ExitRunsHandlersInReverseAndReturnsLowByte) {
    pc::Machine m(virtual_config());
    exit_order.clear();
    int status = pc::run_program(
        m,
        [](int, char**) -> int {
            pc::dos::atexit([] { exit_order += "a"; });
            pc::dos::atexit([] { exit_order += "b"; });
            pc::dos::printf_stdout("%s %d\n", "done", 7);
            pc::dos::exit(-1);
        },
        0, nullptr);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(exit_order, "ba");
    EXPECT_EQ(output->out_text(), "done 7\n");
}

// A display on the terminal that standard output writes to.
class SharedTerminalDisplay final : public host::Display {
  public:
    bool open(std::string&) override { return open_ = true; }
    void refresh(const host::TextScreen&) override {}
    void close() override { open_ = false; }
    bool shares_stdout() const override { return open_; }
    void read_input(uint64_t, host::InputSink&) override {}

  private:
    bool open_ = false;
};

TEST(Machine, StandardOutputWaitsForTheTerminalDisplayToClose) {
    pc::MachineConfig config = virtual_config();
    config.display = std::make_shared<SharedTerminalDisplay>();
    pc::Machine m(config);
    pc::dos::puts_stdout("before, ");
    pc::video_memory(0xB800); // the display opens on the terminal
    pc::dos::puts_stdout("while ");
    pc::dos::printf_stdout("%s", "shown");
    EXPECT_EQ(output->out_text(), "before, ");
    m.shut_down_host();
    EXPECT_EQ(output->out_text(), "before, while shown");
    pc::dos::puts_stdout("; after");
    EXPECT_EQ(output->out_text(), "before, while shown; after");
}

TEST(Machine, VideoBiosKeepsModeByteCursorAndAdapterAnswer) {
    pc::MachineConfig config = virtual_config();
    config.enhanced_adapter = false;
    pc::Machine m(config);
    EXPECT_EQ(pc::peekb(0x40, 0x65), 0x29);
    pc::Regs r;
    r.set_ah(0x02);
    r.dx = 0x0A05; // row 10, column 5
    pc::int86(0x10, r);
    host::TextScreen s = m.text_screen();
    EXPECT_EQ(s.cursor_row, 10);
    EXPECT_EQ(s.cursor_col, 5);
    EXPECT_TRUE(s.cursor_visible);
    r = {};
    r.set_ah(0x01);
    r.cx = 0x2000; // hidden
    pc::int86(0x10, r);
    EXPECT_FALSE(m.text_screen().cursor_visible);
    r = {};
    r.set_ah(0x12);
    r.set_bl(0x10);
    pc::int86(0x10, r);
    EXPECT_EQ(r.bl(), 0x10) << "no enhanced adapter: BL comes back unchanged";
}

TEST(Heap, FirstFitMergesFreedNeighbours) {
    pc::Machine m(virtual_config());
    size_t all = pc::dos::max_avail();
    void* a = pc::dos::malloc(1000);
    void* b = pc::dos::malloc(1000);
    void* c = pc::dos::malloc(1000);
    ASSERT_TRUE(a && b && c);
    pc::dos::free(a);
    pc::dos::free(b);
    EXPECT_EQ(pc::dos::malloc(1900), a) << "freed neighbours merge and are found first";
    EXPECT_EQ(pc::dos::malloc(all), nullptr);
}

} // namespace

namespace {

struct MouseRead {
    bool left;
    int x, y;
};
MouseRead read_mouse() {
    pc::Regs r;
    r.ax = 3;
    pc::int86(0x33, r);
    return {bool(r.bx & 1), r.cx, r.dx};
}

TEST(Machine, ClickFasterThanTheProgramReadsIsNotLost) {
    pc::MachineConfig config = virtual_config();
    config.display = std::make_shared<host::HeadlessDisplay>();
    pc::Machine m(config);
    pc::Regs reset;
    pc::int86(0x33, reset);
    ASSERT_EQ(reset.ax, 0xFFFF);
    m.mouse(80, 16, true);
    m.mouse(80, 16, false); // press and release in one batch of input
    MouseRead first = read_mouse();
    EXPECT_TRUE(first.left);
    EXPECT_EQ(first.x, 80);
    EXPECT_FALSE(read_mouse().left);

    // A release after the press was seen takes effect at once.
    m.mouse(8, 8, true);
    EXPECT_TRUE(read_mouse().left);
    m.mouse(16, 8, false);
    MouseRead after = read_mouse();
    EXPECT_FALSE(after.left);
    EXPECT_EQ(after.x, 16);
}

} // namespace

// A display that records what the machine tells it, and whose window the
// user closes at its `close_at`-th read of input.
class WindowDisplay final : public host::Display {
  public:
    bool open(std::string&) override { return true; }
    void refresh(const host::TextScreen&) override {}
    void close() override {}
    void read_input(uint64_t, host::InputSink&) override {
        if (++reads == close_at) closed = true;
    }
    void speaker(uint32_t hz) override { tones.push_back(hz); }
    bool closed_by_user() const override { return closed; }

    int reads = 0;
    int close_at = -1;
    bool closed = false;
    std::vector<uint32_t> tones;
};

TEST(Machine, SpeakerFollowsTimerChannel2AndItsGate) {
    pc::MachineConfig config = virtual_config();
    auto display = std::make_shared<WindowDisplay>();
    config.display = display;
    pc::Machine m(config);
    pc::outp(0x43, 0xB6); // channel 2, low then high byte, square wave
    pc::outp(0x42, 0xA9); // 1193182 / 1193 = 1000 Hz
    pc::outp(0x42, 0x04);
    EXPECT_TRUE(display->tones.empty()) << "the gate is still shut";
    pc::outp(0x61, pc::inp(0x61) | 0x03);
    pc::outp(0x42, 0x54); // 1193182 / 596 = 2001 Hz, while sounding
    pc::outp(0x42, 0x02);
    pc::outp(0x61, pc::inp(0x61) & 0xFC);
    pc::outp(0x61, pc::inp(0x61) & 0xFC); // silent already: nothing new
    EXPECT_EQ(display->tones, (std::vector<uint32_t>{1000, 2001, 0}));
}

std::string close_order;
TEST(Machine, ClosedWindowEndsTheRunAtTheNextWaitThroughTheExitHandlers) {
    pc::MachineConfig config = virtual_config();
    auto display = std::make_shared<WindowDisplay>();
    display->close_at = 3;
    config.display = display;
    pc::Machine m(config);
    close_order.clear();
    int status = pc::run_program(
        m,
        [](int, char**) -> int {
            pc::dos::atexit([] { close_order += "a"; });
            // A handler that waits itself still runs to its end.
            pc::dos::atexit([] {
                for (int i = 0; i < 5; ++i)
                    pc::idle();
                close_order += "b";
            });
            for (int i = 0; i < 1000; ++i)
                pc::idle(); // a wait for something that never comes
            return 7;
        },
        0, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(close_order, "ba");
}
