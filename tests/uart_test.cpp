// The UART's registers: interrupt causes and their priority, the OUT2 gate,
// the transmitter-empty re-arm, FIFO trigger levels and time-out, overrun,
// the divisor latch and the models without FIFO or scratch register.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/loopback.h"
#include "pc/scheduler.h"
#include "pc/serial_line.h"
#include "pc/uart16550.h"

namespace {

using namespace pc::uart_reg;

struct Rig {
    explicit Rig(pc::UartModel model = pc::UartModel::uart_16550a)
        : uart(
              scheduler, [this] { return now; }, [this](bool level) { irq = level; }, line, model) {
    }
    pc::Scheduler scheduler;
    uint64_t now = 0;
    bool irq = false;
    pc::SerialLine line{scheduler, [this] { return now; }};
    pc::Uart16550 uart;
    pc::ScriptedPeer device{line, [this] { return now; }, pc::LineSettings::from_baud(9600)};
    void run_until(uint64_t t) {
        while (!scheduler.empty() && scheduler.next_due_us() <= t) {
            now = std::max(now, scheduler.next_due_us());
            scheduler.run_one_due(now);
        }
        now = std::max(now, t);
    }
    void settle(uint64_t end) { run_until(end + 10); }
};

TEST(Uart, CausesComeOutInPriorityOrder) {
    Rig r;
    r.uart.write(4, mcr_out2);
    r.uart.write(1, 0x0F);
    // Transmitter empty is pending from the enable; add a byte with a
    // framing error and a change of the modem lines.
    pc::FrameFaults stop_low;
    stop_low.stop_low = true;
    r.settle(r.device.send_byte('x', stop_low));
    r.line.set_modem_lines(pc::LineSide::endpoint, 0);
    EXPECT_TRUE(r.irq);
    EXPECT_EQ(r.uart.read(2) & 0x0F, iir_line_status);
    EXPECT_EQ(r.uart.read(5) & (lsr_framing | lsr_data_ready), lsr_framing | lsr_data_ready);
    EXPECT_EQ(r.uart.read(2) & 0x0F, iir_rx_data);
    EXPECT_EQ(r.uart.read(0), 'x');
    EXPECT_EQ(r.uart.read(2) & 0x0F, iir_thr_empty); // reading it here acknowledges it
    EXPECT_EQ(r.uart.read(2) & 0x0F, iir_modem_status);
    EXPECT_EQ(r.uart.read(6) & 0x0F, 0x0B); // CTS, DSR and DCD dropped
    EXPECT_EQ(r.uart.read(2), iir_none);
    EXPECT_FALSE(r.irq);
}

TEST(Uart, Out2GatesTheLineAndTheEnableReArmsTransmitterEmpty) {
    Rig r;
    r.uart.write(1, ier_thr_empty);
    EXPECT_FALSE(r.irq); // pending, but OUT2 is off
    r.uart.write(4, mcr_out2);
    EXPECT_TRUE(r.irq);
    EXPECT_EQ(r.uart.read(2), iir_thr_empty);
    EXPECT_FALSE(r.irq);
    r.uart.write(1, ier_thr_empty); // no 0 -> 1 change: nothing new
    EXPECT_FALSE(r.irq);
    r.uart.write(1, 0);
    r.uart.write(1, ier_thr_empty);
    EXPECT_TRUE(r.irq);
}

TEST(Uart, TransmitterFlagsFollowTheFrame) {
    Rig r;
    r.uart.write(0, 'A');
    r.uart.write(0, 'B');
    EXPECT_EQ(r.uart.read(5) & (lsr_thr_empty | lsr_tx_empty),
              0);              // B waits in the holding register
    r.run_until(r.now + 1100); // one 10-bit frame at 9600 baud
    EXPECT_EQ(r.uart.read(5) & (lsr_thr_empty | lsr_tx_empty), lsr_thr_empty);
    r.run_until(r.now + 1100);
    EXPECT_EQ(r.uart.read(5) & (lsr_thr_empty | lsr_tx_empty), lsr_thr_empty | lsr_tx_empty);
    EXPECT_EQ(r.device.text(), "AB");
}

TEST(Uart, FifoTriggerLevelsAndTimeout) {
    struct Case {
        uint8_t fcr;
        unsigned level;
    } cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Rig r;
        r.uart.write(2, c.fcr);
        r.uart.write(4, mcr_out2);
        r.uart.write(1, ier_rx_data);
        if (c.level > 1) {
            r.settle(r.device.send(std::string(c.level - 1, 'x')));
            EXPECT_FALSE(r.irq);
            // Four quiet character times later the time-out reports them.
            r.run_until(r.now + 4 * 1042 + 10);
            EXPECT_EQ(r.uart.read(2), iir_char_timeout | iir_fifo_on);
            r.uart.read(0); // reading clears the time-out
            EXPECT_FALSE(r.irq);
            r.settle(r.device.send("x"));
        }
        r.settle(r.device.send("x"));
        EXPECT_TRUE(r.irq);
        EXPECT_EQ(r.uart.read(2), iir_rx_data | iir_fifo_on);
    }
}

TEST(Uart, OverrunKeepsWhatTheModelCanHold) {
    {
        SCOPED_TRACE("no FIFO: the newest byte replaces the unread one");
        Rig r(pc::UartModel::uart_16450);
        r.settle(r.device.send("ab"));
        EXPECT_EQ(r.uart.read(5) & (lsr_overrun | lsr_data_ready), lsr_overrun | lsr_data_ready);
        EXPECT_EQ(r.uart.read(0), 'b');
        EXPECT_EQ(r.uart.read(5) & lsr_overrun, 0); // cleared by the read
        EXPECT_EQ(r.uart.read(0), 'b');             // nothing new: the buffer keeps its byte
    }
    {
        SCOPED_TRACE("FIFO: the 17th byte is lost");
        Rig r;
        r.uart.write(2, 0x01);
        std::string sent = "0123456789abcdefg";
        r.settle(r.device.send(sent));
        EXPECT_TRUE(r.uart.read(5) & lsr_overrun);
        std::string got;
        while (r.uart.read(5) & lsr_data_ready)
            got.push_back(char(r.uart.read(0)));
        EXPECT_EQ(got, sent.substr(0, 16));
    }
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
        r.uart.write(3, lcr_dlab | 0x03);
        r.uart.write(0, 0x80);
        r.uart.write(1, 0x01);
        EXPECT_EQ(r.uart.read(0), 0x80);
        EXPECT_EQ(r.uart.read(1), 0x01);
        r.uart.write(3, 0x1A);
        EXPECT_EQ(r.uart.divisor(), 0x180);
        EXPECT_EQ(r.uart.line_settings(),
                  pc::LineSettings::from_divisor(0x180, 7, pc::Parity::even, 1));
        EXPECT_EQ(r.line.settings(pc::LineSide::uart).baud(), 300u);
        EXPECT_EQ(r.uart.read(1), 0x00); // the latch is closed again
        r.uart.write(7, 0x5A);
        EXPECT_EQ(r.uart.read(7), c.scratch ? 0x5A : 0xFF);
        r.uart.write(2, 0x07);
        EXPECT_EQ(r.uart.fifo_enabled(), c.fifo);
        EXPECT_EQ(r.uart.read(2) & 0xC0, c.fifo ? 0xC0 : 0x00);
    }
}

TEST(Uart, LoopbackStaysInsideTheChip) {
    Rig r;
    r.uart.write(4, mcr_loopback | mcr_rts);
    EXPECT_EQ(r.uart.read(6) & 0xF0, pc::modem_cts);
    r.uart.write(0, 'L');
    r.run_until(r.now + 2000);
    EXPECT_EQ(r.uart.read(0), 'L');
    EXPECT_EQ(r.device.text(), "");
}

} // namespace
