// The channel driver on the virtual PC: the channel table's codes, the UART
// path (open and close, rings, interrupts, FIFO detection, line errors) and
// the PS/2 path (acknowledge, resend and queueing through the 8042).
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "link/channel.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/serial_ports.h"
#include "pc/uart_registers.h"
#include "tests/support/scripted_peer.h"

namespace {

using namespace pc::uart_reg;

constexpr uint16_t base = 0x3F8;
// On a PC, IRQ 4 arrives through interrupt vector 8 + 4 = 0x0C and is masked by bit 1 << 4 = 0x10
// of port 0x21; the close test relies on both numbers.
constexpr uint8_t irq = 4;

// The virtual clock lets tests wait by idling the machine, so the waits below are counted in
// simulated rather than real microseconds.
pc::MachineConfig virtual_config() {
    pc::MachineConfig config;
    config.clock = std::make_shared<host::VirtualClock>();
    config.output = std::make_shared<host::CapturedOutput>();
    return config;
}

// The block is global storage that outlives a test, and both fixtures open their channel in it. A
// channel left open would therefore carry over into the next test, which is why the fixture
// destructors close it.
ChannelBlock* block() {
    return &channel_area.block;
}

// A machine with one UART at COM1 and a device on its line at 9600 8N1.
class UartChannel : public ::testing::Test {
  protected:
    // The peer reads the time through machine_ and holds a reference to the line, so the machine
    // and its ports have to exist first.
    explicit UartChannel(pc::UartModel model = pc::UartModel::uart_16550a)
        : machine_(virtual_config()) {
        ports_ = std::make_unique<pc::SerialPorts>(machine_);
        line_ = ports_->add_uart(base, irq, model);
        peer_ = std::make_unique<pc::ScriptedPeer>(
            *line_, [this] { return machine_.now_us(); }, pc::LineSettings::from_baud(9600));
    }
    // Runs before the members are destroyed, so the driver can still reach the UART and the
    // interrupt vector while closing. Slots a test left closed are passed to channel_close as
    // well.
    ~UartChannel() override {
        for (int16_t ch = 0; ch < channel_count; ++ch)
            channel_close(ch);
    }
    pc::Uart16550& uart() { return *ports_->uart_at(base); }
    // The rate is given in tens of baud: 960 means 9600, and 1920 means 19200. Line control 0x03
    // is the UART's code for 8N1.
    int16_t open(uint16_t baud_div10 = 960, uint16_t line_control = 0x03, uint16_t with_irq = irq) {
        return channel_open(0, block(), base, with_irq, baud_div10, line_control, channel_rx_size,
                            channel_tx_size);
    }
    // Depends on pc::idle() moving the virtual clock forward; the loop may pass t_us slightly but
    // does not return before it.
    void run_until(uint64_t t_us) {
        while (machine_.now_us() < t_us)
            pc::idle();
    }
    // Waits (in virtual time) until the peer has sent everything and the
    // UART had time to take it.
    void settle(uint64_t after_us) { run_until(after_us + 2000); }
    // Data bytes come back as 0 to 255, so a zero byte does not end the loop. Any negative code
    // does, which means an empty result alone does not tell an empty ring from a closed or damaged
    // channel.
    std::string read_all() {
        std::string s;
        for (int16_t c; (c = channel_read(0)) >= 0;)
            s.push_back(char(c));
        return s;
    }

    // Members are destroyed in reverse order, so the peer goes first and the machine it takes its
    // time from goes last.
    pc::Machine machine_;
    std::unique_ptr<pc::SerialPorts> ports_;
    pc::SerialLine* line_ = nullptr;
    std::unique_ptr<pc::ScriptedPeer> peer_;
};

// The codes told apart here are -4 for a number that is no slot (or a damaged block, tested
// further down), -2 for a slot that is not open, -3 for one already in use and -1 for an open
// channel with nothing to read.
TEST_F(UartChannel, TableCodes) {
    EXPECT_EQ(channel_open(3, block(), base, irq, 960, 3, channel_rx_size, channel_tx_size), -4);
    EXPECT_EQ(channel_open(-1, block(), base, irq, 960, 3, channel_rx_size, channel_tx_size), -4);
    // Numbers whose product with the slot size wraps round to 0, 4 or 8 in
    // 16 bits are no slot either.
    for (int16_t wrapping :
         {int16_t(0x4000), int16_t(0x4002), int16_t(-0x4000), int16_t(-0x8000)}) {
        SCOPED_TRACE(wrapping);
        // With four-byte slots, 0x4002 * 4 is 0x10008, which is 8 in 16 bits, the offset of slot
        // 2. The number itself must be checked, since the wrapped offset looks valid.
        EXPECT_EQ(
            channel_open(wrapping, block(), base, irq, 960, 3, channel_rx_size, channel_tx_size),
            -4);
        EXPECT_EQ(channel_read(wrapping), -4);
        channel_close(wrapping);
    }
    EXPECT_EQ(channel_read(3), -4);
    EXPECT_EQ(channel_read(1), -2);
    EXPECT_EQ(channel_write('x', 2), -2);
    EXPECT_EQ(channel_rx_count(0), -2);
    ASSERT_EQ(open(), 0);
    // The refused second open must leave the first one working, as the -1 from the next read
    // shows.
    EXPECT_EQ(open(), -3);
    EXPECT_EQ(channel_read(0), -1); // open, nothing waiting
    channel_close(0);
    EXPECT_EQ(channel_read(0), -2);
}

TEST_F(UartChannel, RefusedOpensLeaveTheSlotFree) {
    struct Case {
        const char* name;
        uint16_t irq, baud_div10;
        int16_t code;
    } cases[] = {
        {"IRQ 0", 0, 960, -6},
        {"IRQ 1", 1, 960, -6},
        {"IRQ 16", 16, 960, -6},
        {"rate 7000", irq, 700, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.baud_div10, 0x03, c.irq), c.code);
        // All cases use slot 0, so an open that failed but kept the slot would also make the next
        // case return -3 instead of its own code.
        EXPECT_EQ(channel_read(0), -2);
    }
}

TEST_F(UartChannel, RateZeroKeepsTheDivisorAndFormatZeroKeepsTheFormat) {
    // While DLAB is set, the first two ports address the divisor latch: 115200 / 48 = 2400 baud.
    // The later write of 0x1A sets 7E1 and clears DLAB again, so these writes must stay in this
    // order.
    pc::outp(base + reg_lcr, lcr_dlab);
    pc::outp(base + reg_dll, 48); // 2400 baud
    pc::outp(base + reg_dlm, 0);
    pc::outp(base + reg_lcr, 0x1A); // 7E1
    ASSERT_EQ(open(0, 0x00), 0);
    EXPECT_EQ(uart().divisor(), 48);
    EXPECT_EQ(uart().lcr(), 0x1A);
    // The interrupt enable write reached its register, not the latch (the
    // transmitter-empty bit is already off again: nothing to send).
    EXPECT_EQ(uart().ier(), 0x0D);
    channel_close(0);
    ASSERT_EQ(open(1920, 0x03), 0);
    // 115200 / 19200 = 6, so a rate that is not zero does replace the divisor.
    EXPECT_EQ(uart().divisor(), 6);
    EXPECT_EQ(uart().lcr(), 0x03);
}

TEST_F(UartChannel, BytesTravelBothWays) {
    ASSERT_EQ(open(), 0);
    for (char c : std::string("HELLO"))
        EXPECT_EQ(channel_write(uint8_t(c), 0), 1);
    // Both directions run at once at the same speed, so waiting for the peer's six bytes also
    // leaves time for the five written above.
    uint64_t end = peer_->send("WORLD\r");
    settle(end);
    EXPECT_EQ(peer_->text(), "HELLO");
    EXPECT_EQ(channel_rx_count(0), 6);
    EXPECT_EQ(read_all(), "WORLD\r");
    EXPECT_EQ(block()->line_errors, 0);
}

TEST_F(UartChannel, ReceiveRingKeeps1023Bytes) {
    ASSERT_EQ(open(), 0);
    std::string sent;
    // A period of 251 shares no factor with the ring size, so bytes lost or shifted by a power of
    // two would show in the comparison. The pattern also includes zero bytes.
    for (int i = 0; i < 1100; ++i)
        sent.push_back(char(i % 251));
    settle(peer_->send(sent));
    // One cell stays free so that a full ring differs from an empty one. The bytes kept are the
    // oldest, and the last 77 of the 1100 are dropped.
    EXPECT_EQ(channel_rx_count(0), 1023);
    EXPECT_EQ(read_all(), sent.substr(0, 1023));
    EXPECT_EQ(block()->line_errors, 0); // dropping is silent, not an overrun
}

TEST_F(UartChannel, TransmitRingKeeps127WhileTheTransmitterWorks) {
    ASSERT_EQ(open(), 0);
    std::string accepted;
    for (int i = 0; i < 300; ++i) {
        // Stops at the first refusal, so that accepted holds exactly the bytes the peer must
        // receive later.
        if (channel_write(uint8_t('A' + i % 26), 0) != 1) break;
        accepted.push_back(char('A' + i % 26));
    }
    // Two bytes are already in the UART (shift and holding register).
    EXPECT_EQ(accepted.size(), 129u);
    EXPECT_EQ(channel_tx_count(0), 127);
    run_until(machine_.now_us() + 200000); // 129 bytes at 9600 baud take ~134 ms
    EXPECT_EQ(channel_tx_count(0), 0);
    EXPECT_EQ(peer_->text(), accepted);
}

TEST_F(UartChannel, CloseRestoresWhatOpenFound) {
    // A routine that does nothing, installed just to have a recognisable address in the vector
    // that open replaces and close must put back.
    pc::FarPtr marker = machine_.register_routine(pc::InterruptHandler([] {}));
    pc::dos::setvect(0x0C, marker);
    pc::outp(base + reg_lcr, lcr_dlab);
    pc::outp(base + reg_dll, 48);
    pc::outp(base + reg_dlm, 0);
    pc::outp(base + reg_lcr, 0x1A);
    pc::outp(base + reg_mcr, mcr_dtr);
    pc::outp(base + reg_ier, 0x00);
    pc::outp(base + reg_fcr, fcr_enable | fcr_trigger_14);
    uint8_t imr = pc::inp(0x21);
    // The IRQ must start out masked, or the check after open that the bit is clear would prove
    // nothing.
    ASSERT_TRUE(imr & 0x10);

    ASSERT_EQ(open(960, 0x03), 0);
    EXPECT_EQ(uart().divisor(), 12);
    // 0x0B is DTR, RTS and OUT2. On a PC, OUT2 connects the UART's interrupt output to the IRQ
    // line, so without it no interrupt would arrive.
    EXPECT_EQ(uart().mcr(), 0x0B);
    EXPECT_EQ(uart().rx_trigger_level(), 1u);
    EXPECT_FALSE(pc::inp(0x21) & 0x10);
    EXPECT_FALSE(pc::dos::getvect(0x0C) == marker);

    channel_close(0);
    EXPECT_EQ(uart().divisor(), 48);
    EXPECT_EQ(uart().lcr(), 0x1A);
    EXPECT_EQ(uart().mcr(), 0x01);
    EXPECT_EQ(uart().ier(), 0x00);
    EXPECT_TRUE(uart().fifo_enabled());
    EXPECT_EQ(pc::inp(0x21), imr);
    EXPECT_TRUE(pc::dos::getvect(0x0C) == marker);
}

TEST_F(UartChannel, LineErrorsAreCollected) {
    ASSERT_EQ(open(960, 0x1A), 0); // 7E1
    // The peer has to send 7E1 like the UART, otherwise the good "0" could count as a parity error
    // too.
    peer_->set_settings(pc::LineSettings::from_baud(9600, 7, pc::Parity::even));
    pc::FrameFaults bad;
    bad.wrong_parity = true;
    peer_->send("0");
    settle(peer_->send("1", bad));
    EXPECT_EQ(read_all(), "01"); // errors never discard data
    // 0x04 is the parity error bit of the line status register.
    EXPECT_EQ(block()->line_errors, 0x04);
}

TEST_F(UartChannel, DamagedMarksAreRefused) {
    ASSERT_EQ(open(), 0);
    struct Case {
        const char* name;
        uint8_t* mark;
    } cases[] = {
        {"start mark", &block()->start_mark},
        {"end mark", &block()->end_mark},
        {"guard byte", &channel_area.storage[channel_tx_size + channel_rx_size]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each mark is put back before the next case, so that one damaged mark at a time causes
        // the refusal and the fixture can still close the channel at the end.
        uint8_t kept = *c.mark;
        *c.mark = 0;
        EXPECT_EQ(channel_read(0), -4);
        EXPECT_EQ(channel_write('x', 0), -4);
        EXPECT_EQ(channel_rx_count(0), -4);
        EXPECT_EQ(uart_close(block()), -4);
        *c.mark = kept;
    }
    // A header whose ring positions point outside the block is as bad.
    uint16_t kept = block()->rx.write;
    block()->rx.write = 0xFFF0;
    EXPECT_EQ(channel_read(0), -4);
    block()->rx.write = kept;
    // Reading -1 rather than -2 also shows that the refused uart_close calls left the channel
    // open.
    EXPECT_EQ(channel_read(0), -1);
}

struct FifoCase {
    const char* name;
    pc::UartModel model;
    // The state expected after open. The 8250 and 16450 have no FIFO, and that of the first 16550
    // is known to be unreliable, so just the 16550A ends with it on.
    bool fifo_on;
};

class UartFifoDetection : public UartChannel, public ::testing::WithParamInterface<FifoCase> {
  protected:
    // GetParam is static, so it can be called here although the WithParamInterface base is
    // constructed after UartChannel.
    UartFifoDetection() : UartChannel(GetParam().model) {}
};

TEST_P(UartFifoDetection, OpenLeavesTheFifoAsTheChipAllows) {
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(uart().fifo_enabled(), GetParam().fifo_on);
    if (GetParam().fifo_on) {
        EXPECT_EQ(uart().rx_trigger_level(), 1u);
    } else {
        EXPECT_EQ(uart().fcr(), 0);
    }
    // Whatever the chip, the channel works.
    settle(peer_->send("ok"));
    EXPECT_EQ(read_all(), "ok");
}

INSTANTIATE_TEST_SUITE_P(Models, UartFifoDetection,
                         ::testing::Values(FifoCase{"uart_16550a", pc::UartModel::uart_16550a,
                                                    true},
                                           FifoCase{"uart_16550", pc::UartModel::uart_16550, false},
                                           FifoCase{"uart_16450", pc::UartModel::uart_16450, false},
                                           FifoCase{"uart_8250", pc::UartModel::uart_8250, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- PS/2 ------------------------------------------------------------------------

// A device on the aux port. It acknowledges every byte while `auto_ack` is
// set; otherwise the test answers for it.
class Ps2Channel : public ::testing::Test {
  protected:
    Ps2Channel() : machine_(virtual_config()) {
        ports_ = std::make_unique<pc::SerialPorts>(machine_);
        ports_->kbc().connect_aux([this](uint8_t b) {
            got_.push_back(b);
            if (auto_ack_) answer(0xFA);
        });
    }
    // Tests that answer by hand turn the automatic acknowledge off. Closing sends bytes to the
    // device too, so it is turned on again first.
    ~Ps2Channel() override {
        auto_ack_ = true;
        channel_close(0);
    }
    // The reply is scheduled 500 microseconds ahead instead of being sent from inside the device's
    // own receive callback; the test must run the machine for it to arrive.
    void answer(uint8_t b) {
        machine_.scheduler().schedule_at(machine_.now_us() + 500,
                                         [this, b] { ports_->kbc().aux_device_sends(b); });
    }
    void run_ms(unsigned ms) {
        uint64_t until = machine_.now_us() + ms * 1000ull;
        while (machine_.now_us() < until)
            pc::idle();
    }
    int16_t open() {
        return channel_open(0, block(), 0x60, 12, 120, 0, channel_rx_size, channel_tx_size);
    }
    // Opens and forgets what the BIOS and the driver sent so far.
    void open_quiet() {
        ASSERT_EQ(open(), 0);
        // The acknowledge of the opening XON must arrive before automatic answers stop. Otherwise
        // that byte would still be outstanding and a test's first write would wait behind it.
        run_ms(10);
        got_.clear();
        auto_ack_ = false;
    }

    pc::Machine machine_;
    std::unique_ptr<pc::SerialPorts> ports_;
    std::vector<uint8_t> got_;
    bool auto_ack_ = true;
};

TEST_F(Ps2Channel, OpenSendsXonAfterEnablingAndCloseSendsXoffBeforeDisabling) {
    ASSERT_EQ(open(), 0);
    run_ms(10);
    // Defaults (initialise), enable, then XON.
    EXPECT_EQ(got_, (std::vector<uint8_t>{0xF6, 0xF4, 0x11}));
    got_.clear();
    channel_close(0);
    // Checked without running the machine in between: channel_close returns after both bytes have
    // reached the device.
    EXPECT_EQ(got_, (std::vector<uint8_t>{0x13, 0xF5}));
    EXPECT_EQ(channel_read(0), -2);
}

TEST_F(Ps2Channel, OpenWithoutDeviceFailsWithTheBiosStatus) {
    ports_->kbc().connect_aux(nullptr);
    // BIOS status 3 comes back as 3 - 13 = -10, which keeps it apart from the driver's own codes
    // -1 to -6 seen in the UART tests.
    EXPECT_EQ(open(), 3 - 13); // interface error
    EXPECT_EQ(channel_read(0), -2);
}

TEST_F(Ps2Channel, AcknowledgeReleasesTheNextQueuedByte) {
    open_quiet();
    EXPECT_EQ(channel_write('A', 0), 1);
    EXPECT_EQ(channel_write('B', 0), 1);
    EXPECT_EQ(channel_write('C', 0), 1);
    run_ms(5);
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A'}));
    // A has left the queue and waits for its answer, while B and C are still queued.
    EXPECT_EQ(channel_tx_count(0), 2);
    answer(0xFA);
    run_ms(5);
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A', 'B'}));
    answer(0xFA);
    run_ms(5);
    // This one answers C. With the queue empty, nothing more is sent and the sending flag goes
    // off.
    answer(0xFA);
    run_ms(5);
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A', 'B', 'C'}));
    EXPECT_EQ(channel_read(0), -1); // acknowledges are not data
    EXPECT_FALSE(block()->mask_or_state & ps2_sending);
}

TEST_F(Ps2Channel, ErrorReplyAlsoReleasesTheNextByteAndAnswersWhileIdleAreData) {
    open_quiet();
    channel_write('A', 0);
    channel_write('B', 0);
    run_ms(5);
    answer(0xFC);
    run_ms(5);
    // An error reply does not repeat the byte: B follows, and A is not sent again.
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A', 'B'}));
    EXPECT_EQ(channel_read(0), -1); // the error reply was the answer to A
    answer(0xFA);
    run_ms(5);
    EXPECT_FALSE(block()->mask_or_state & ps2_sending);
    // With nothing out, the same bytes come from the device as data.
    answer(0xFA);
    run_ms(5);
    answer(0xFC);
    run_ms(5);
    answer(0xFE);
    run_ms(5);
    EXPECT_EQ(channel_read(0), 0xFA);
    EXPECT_EQ(channel_read(0), 0xFC);
    EXPECT_EQ(channel_read(0), 0xFE);
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A', 'B'})); // and nothing is resent
}

TEST_F(Ps2Channel, ResendRequestSendsTheLastByteAgain) {
    open_quiet();
    channel_write('A', 0);
    channel_write('B', 0);
    run_ms(5);
    answer(0xFE);
    run_ms(5);
    // The resend goes ahead of the queue, so B stays queued until the repeated A is acknowledged.
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A', 'A'}));
    answer(0xFA);
    run_ms(5);
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A', 'A', 'B'}));
    EXPECT_EQ(channel_read(0), -1);
}

TEST_F(Ps2Channel, DataInsteadOfAcknowledgeEndsTheWaitAndKeepsTheOrder) {
    open_quiet();
    channel_write('A', 0);
    channel_write('B', 0);
    run_ms(5);
    answer('x');
    run_ms(5);
    EXPECT_EQ(channel_read(0), 'x');
    EXPECT_FALSE(block()->mask_or_state & ps2_sending);
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A'})); // B waits for the next write
    // The write puts C behind B and restarts sending with the oldest byte, so B goes out now and C
    // after the acknowledge.
    channel_write('C', 0);
    run_ms(5);
    answer(0xFA);
    run_ms(5);
    EXPECT_EQ(got_, (std::vector<uint8_t>{'A', 'B', 'C'}));
}

TEST_F(Ps2Channel, CloseRefusesWhenIrq12IsNoLongerOurs) {
    ASSERT_EQ(open(), 0);
    run_ms(10);
    pc::FarPtr other{0x0000, 0x2000};
    // IRQ 12 arrives through vector 0x74. Putting another address there stands for a program that
    // hooked it after the driver; restoring the old vector on close would cut that program off.
    pc::dos::setvect(0x74, other);
    EXPECT_EQ(ps2_close(block()), -1);
    EXPECT_TRUE(pc::dos::getvect(0x74) == other);
    EXPECT_TRUE(channel_marks_ok(block()));
    // Clearing the entry also keeps the fixture's channel_close(0) from trying the refused close
    // again, and leaves slot 0 free for the next test.
    channel_table[0] = nullptr; // the slot is given up; the hook stays with the other owner
}

} // namespace
