// The UART's registers: interrupt causes and their priority, the OUT2 gate,
// the transmitter-empty re-arm, FIFO trigger levels and time-out, overrun,
// the divisor latch and the models without FIFO or scratch register.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/serial_line.h"
#include "pc/uart16550.h"
#include "pc/uart_registers.h"
#include "tests/support/device_rig.h"
#include "tests/support/scripted_peer.h"

namespace {

using namespace pc::uart_reg;

// A UART whose IRQ line the test watches, and a 9600 8N1 device on its line.
struct Rig : test::DeviceRig {
    explicit Rig(pc::UartModel model = pc::UartModel::uart_16550a)
        : uart(
              scheduler, clock(), [this](bool level) { irq = level; }, line, model) {}
    bool irq = false;
    pc::SerialLine line{scheduler, clock()};
    pc::Uart16550 uart;
    pc::ScriptedPeer device{line, clock(), pc::LineSettings::from_baud(9600)};
    // Runs until just after the device's last byte has arrived.
    void settle(uint64_t end) { run_until(end + 10); }
};

TEST(Uart, CausesComeOutInPriorityOrder) {
    Rig r;
    r.uart.write(reg_mcr, mcr_out2);
    r.uart.write(reg_ier, ier_rx_data | ier_thr_empty | ier_line_status | ier_modem_status);
    // Transmitter empty is pending from the enable; add a byte with a
    // framing error and a change of the modem lines.
    pc::FrameFaults stop_low;
    stop_low.stop_low = true;
    r.settle(r.device.send_byte('x', stop_low));
    r.line.set_modem_lines(pc::LineSide::endpoint, 0);
    EXPECT_TRUE(r.irq);
    EXPECT_EQ(r.uart.read(reg_iir) & iir_cause_bits, iir_line_status);
    EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_framing | lsr_data_ready), lsr_framing | lsr_data_ready);
    EXPECT_EQ(r.uart.read(reg_iir) & iir_cause_bits, iir_rx_data);
    EXPECT_EQ(r.uart.read(reg_rbr), 'x');
    EXPECT_EQ(r.uart.read(reg_iir) & iir_cause_bits,
              iir_thr_empty); // reading it here acknowledges it
    EXPECT_EQ(r.uart.read(reg_iir) & iir_cause_bits, iir_modem_status);
    EXPECT_EQ(r.uart.read(reg_msr) & msr_deltas,
              msr_delta_cts | msr_delta_dsr | msr_delta_dcd); // all three dropped
    EXPECT_EQ(r.uart.read(reg_iir), iir_none);
    EXPECT_FALSE(r.irq);
}

TEST(Uart, Out2GatesTheLineAndTheEnableReArmsTransmitterEmpty) {
    Rig r;
    r.uart.write(reg_ier, ier_thr_empty);
    EXPECT_FALSE(r.irq); // pending, but OUT2 is off
    r.uart.write(reg_mcr, mcr_out2);
    EXPECT_TRUE(r.irq);
    EXPECT_EQ(r.uart.read(reg_iir), iir_thr_empty);
    EXPECT_FALSE(r.irq);
    r.uart.write(reg_ier, ier_thr_empty); // no 0 -> 1 change: nothing new
    EXPECT_FALSE(r.irq);
    r.uart.write(reg_ier, 0);
    r.uart.write(reg_ier, ier_thr_empty);
    EXPECT_TRUE(r.irq);
}

TEST(Uart, TransmitterFlagsFollowTheFrame) {
    Rig r;
    r.uart.write(reg_thr, 'A');
    r.uart.write(reg_thr, 'B');
    EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_thr_empty | lsr_tx_empty),
              0);              // B waits in the holding register
    r.run_until(r.now + 1100); // one 10-bit frame at 9600 baud
    EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_thr_empty | lsr_tx_empty), lsr_thr_empty);
    r.run_until(r.now + 1100);
    EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_thr_empty | lsr_tx_empty), lsr_thr_empty | lsr_tx_empty);
    EXPECT_EQ(r.device.text(), "AB");
}

TEST(Uart, NextFrameStartsAtTheLastOnesEndOrWhenItsByteWasWritten) {
    // On the real clock the end of a frame is handled when the host wakes,
    // a little after it. A byte that was waiting in the holding register
    // still goes out right behind the last frame, as the chip's shift
    // register takes it; a byte written later starts when it was written.
    // A ends at 1042 us; each frame's stop bit is sampled 990 us after its
    // start.
    struct Case {
        const char* name;
        uint64_t b_written_us;
        uint64_t end_seen_us;
        uint64_t b_arrives_us;
    } cases[] = {
        {"waiting, the end seen in time", 0, 1042, 1042 + 990},
        {"waiting, the end seen late", 0, 1400, 1042 + 990},
        {"written after the end, before it was seen", 1200, 1400, 1200 + 990},
        {"written to an idle transmitter", 5000, 1042, 5000 + 990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.uart.write(reg_thr, 'A');
        if (c.b_written_us == 0) r.uart.write(reg_thr, 'B');
        r.run_until(1000); // A has arrived; its frame has not ended yet
        if (c.b_written_us > 0 && c.b_written_us < c.end_seen_us) {
            r.now = c.b_written_us;
            r.uart.write(reg_thr, 'B');
        }
        r.now = c.end_seen_us;
        r.run_until(r.now);
        if (c.b_written_us >= c.end_seen_us) {
            r.now = c.b_written_us;
            r.uart.write(reg_thr, 'B');
        }
        r.run_until(r.now + 1100);
        ASSERT_EQ(r.device.text(), "AB");
        EXPECT_EQ(r.device.received()[0].at_us, 990u);
        EXPECT_EQ(r.device.received()[1].at_us, c.b_arrives_us);
    }
}

TEST(Uart, FifoTriggerLevelsAndTimeout) {
    struct Case {
        uint8_t fcr;
        unsigned level;
    } cases[] = {{fcr_enable | fcr_trigger_1, 1},
                 {fcr_enable | fcr_trigger_4, 4},
                 {fcr_enable | fcr_trigger_8, 8},
                 {fcr_enable | fcr_trigger_14, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Rig r;
        r.uart.write(reg_fcr, c.fcr);
        r.uart.write(reg_mcr, mcr_out2);
        r.uart.write(reg_ier, ier_rx_data);
        if (c.level > 1) {
            r.settle(r.device.send(std::string(c.level - 1, 'x')));
            EXPECT_FALSE(r.irq);
            // Four quiet character times later the time-out reports them.
            r.run_until(r.now + 4 * 1042 + 10);
            EXPECT_EQ(r.uart.read(reg_iir), iir_char_timeout | iir_fifo_on);
            r.uart.read(reg_rbr); // reading clears the time-out
            EXPECT_FALSE(r.irq);
            r.settle(r.device.send("x"));
        }
        r.settle(r.device.send("x"));
        EXPECT_TRUE(r.irq);
        EXPECT_EQ(r.uart.read(reg_iir), iir_rx_data | iir_fifo_on);
    }
}

TEST(Uart, OverrunKeepsWhatTheModelCanHold) {
    {
        SCOPED_TRACE("no FIFO: the newest byte replaces the unread one");
        Rig r(pc::UartModel::uart_16450);
        r.settle(r.device.send("ab"));
        EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_overrun | lsr_data_ready),
                  lsr_overrun | lsr_data_ready);
        EXPECT_EQ(r.uart.read(reg_rbr), 'b');
        EXPECT_EQ(r.uart.read(reg_lsr) & lsr_overrun, 0); // cleared by the read
        EXPECT_EQ(r.uart.read(reg_rbr), 'b');             // nothing new: the buffer keeps its byte
    }
    {
        SCOPED_TRACE("FIFO: the 17th byte is lost");
        Rig r;
        r.uart.write(reg_fcr, fcr_enable);
        std::string sent = "0123456789abcdefg";
        r.settle(r.device.send(sent));
        EXPECT_TRUE(r.uart.read(reg_lsr) & lsr_overrun);
        std::string got;
        while (r.uart.read(reg_lsr) & lsr_data_ready)
            got.push_back(char(r.uart.read(reg_rbr)));
        EXPECT_EQ(got, sent.substr(0, 16));
    }
}

TEST(Uart, AnErrorInTheFifoShowsAtOnceAndInFullWhenItsByteIsOnTop) {
    Rig r;
    r.uart.write(reg_fcr, fcr_enable);
    // Bytes come and go first, so that what follows wraps round the FIFO.
    r.settle(r.device.send("01234567"));
    for (int i = 0; i < 8; ++i)
        r.uart.read(reg_rbr);
    r.device.send("abcde");
    r.settle(r.device.send_byte('f', pc::FrameFaults{.stop_low = true}));
    EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_fifo_error | lsr_errors), lsr_fifo_error);
    std::string got;
    for (int i = 0; i < 5; ++i)
        got.push_back(char(r.uart.read(reg_rbr)));
    EXPECT_EQ(got, "abcde");
    EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_fifo_error | lsr_errors | lsr_data_ready),
              lsr_fifo_error | lsr_framing | lsr_data_ready);
    EXPECT_EQ(r.uart.read(reg_rbr), 'f');
    EXPECT_EQ(r.uart.read(reg_lsr) & (lsr_fifo_error | lsr_errors | lsr_data_ready), 0);
}

TEST(Uart, DivisorLatchAndModels) {
    struct Case {
        const char* name;
        pc::UartModel model;
        bool scratch, fifo;
    } cases[] = {{"8250", pc::UartModel::uart_8250, false, false},
                 {"16450", pc::UartModel::uart_16450, true, false},
                 {"16550A", pc::UartModel::uart_16550a, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.model);
        r.uart.write(reg_lcr, lcr_dlab | lcr_word_8);
        r.uart.write(reg_dll, 0x80);
        r.uart.write(reg_dlm, 0x01);
        EXPECT_EQ(r.uart.read(reg_dll), 0x80);
        EXPECT_EQ(r.uart.read(reg_dlm), 0x01);
        r.uart.write(reg_lcr, lcr_word_7 | lcr_parity_enable | lcr_even_parity); // 7E1
        EXPECT_EQ(r.uart.divisor(), 0x180);
        EXPECT_EQ(r.uart.line_settings(),
                  pc::LineSettings::from_divisor(0x180, 7, pc::Parity::even, 1));
        EXPECT_EQ(r.line.settings(pc::LineSide::uart).baud(), 300u);
        EXPECT_EQ(r.uart.read(reg_ier), 0x00); // the latch is closed again
        r.uart.write(reg_scr, 0x5A);
        EXPECT_EQ(r.uart.read(reg_scr), c.scratch ? 0x5A : 0xFF);
        r.uart.write(reg_fcr, fcr_enable | fcr_clear_rx | fcr_clear_tx);
        EXPECT_EQ(r.uart.fifo_enabled(), c.fifo);
        EXPECT_EQ(r.uart.read(reg_iir) & iir_fifo_on, c.fifo ? iir_fifo_on : 0x00);
    }
}

TEST(Uart, LoopbackStaysInsideTheChip) {
    Rig r;
    r.uart.write(reg_mcr, mcr_loopback | mcr_rts);
    EXPECT_EQ(r.uart.read(reg_msr) & msr_lines, pc::modem_cts);
    r.uart.write(reg_thr, 'L');
    r.run_until(r.now + 2000);
    EXPECT_EQ(r.uart.read(reg_rbr), 'L');
    EXPECT_EQ(r.device.text(), "");
}

} // namespace
