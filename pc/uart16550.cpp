/*
 * Emulates a PC UART, from 8250 to 16550A, between the port bus and a serial line. Written bytes
 * queue in tx_, leave one at a time through a shift register timed by scheduler events, and go to
 * the line or, in loopback, back into the receiver. Received bytes queue in rx_ until the program
 * reads them. Interrupt causes are worked out afresh from registers, queues and pending flags, so
 * code that changes any of these must finish with update_irq(). Without the FIFO the same queues
 * serve as single holding registers.
 */
#include "pc/uart16550.h"

#include <algorithm>

namespace pc {

using namespace uart_reg;

namespace {
// Receive FIFO trigger levels by FCR bits 7-6.
constexpr unsigned trigger_levels[4] = {1, 4, 8, 14};
// A FIFO with bytes below its trigger level reports them once the line has
// been quiet this many character times.
constexpr unsigned timeout_chars = 4;
} // namespace

Uart16550::Uart16550(Scheduler& scheduler, Now now_us, IrqLine irq, SerialLine& line,
                     UartModel model)
    : scheduler_(scheduler), now_us_(std::move(now_us)), irq_(std::move(irq)), line_(line),
      model_(model) {
    line_.attach(LineSide::uart, this);
    applied_ = line_settings();
    line_.set_settings(LineSide::uart, applied_);
    // Stored directly instead of through set_modem_inputs(), so lines already raised at creation
    // do not show up as changes in the MSR.
    modem_in_ = modem_inputs();
}

Uart16550::~Uart16550() {
    if (bus_) bus_->unmap(bus_handle_);
    // Pending events capture this object and must not fire after it is gone.
    if (shifting_) scheduler_.cancel(shift_event_);
    if (timeout_scheduled_) scheduler_.cancel(timeout_event_);
    line_.attach(LineSide::uart, nullptr);
}

// Claims the eight ports from base to base + 7 and hands the handlers the offset, so port 0x3FD on
// base 0x3F8 is register 5. Mapping again gives up the earlier range.
void Uart16550::map(PortBus& bus, uint16_t base) {
    if (bus_) bus_->unmap(bus_handle_);
    bus_ = &bus;
    bus_handle_ = bus.map(
        base, static_cast<uint16_t>(base + 7),
        [this, base](uint16_t port) { return read(port - base); },
        [this, base](uint16_t port, uint8_t v) { write(port - base, v); });
}

LineSettings Uart16550::line_settings() const {
    // The word length field counts up from 5, so an LCR of 0x1B means 8 data bits with even parity
    // and one stop bit. With stick parity the even bit chooses a constant parity bit instead:
    // space when set, mark when clear.
    uint8_t bits = static_cast<uint8_t>(5 + (lcr_ & lcr_word_length));
    uint8_t stop = (lcr_ & lcr_two_stop) ? 2 : 1;
    Parity parity = Parity::none;
    if (lcr_ & lcr_parity_enable) {
        if (lcr_ & lcr_stick_parity)
            parity = (lcr_ & lcr_even_parity) ? Parity::space : Parity::mark;
        else
            parity = (lcr_ & lcr_even_parity) ? Parity::even : Parity::odd;
    }
    return LineSettings::from_divisor(divisor_, bits, parity, stop);
}

void Uart16550::apply_line_settings() {
    LineSettings s = line_settings();
    if (s == applied_) return;
    applied_ = s;
    line_.set_settings(LineSide::uart, s);
}

// --- interrupts ---------------------------------------------------------------

uint8_t Uart16550::pending_cause() const {
    // The order of these tests is the chip's interrupt priority: when several causes are pending,
    // the IIR shows the first one found here and the others wait until it is cleared.
    if ((ier_ & ier_line_status) && lsr_errors_) return iir_line_status;
    if (ier_ & ier_rx_data) {
        if (fifo_on_) {
            // With a trigger of 8 and 5 bytes waiting there is no data interrupt; those bytes are
            // reported only when the quiet-line timeout sets timeout_pending_.
            if (rx_.size() >= trigger_) return iir_rx_data;
            if (timeout_pending_ && !rx_.empty()) return iir_char_timeout;
        } else if (!rx_.empty()) {
            return iir_rx_data;
        }
    }
    if ((ier_ & ier_thr_empty) && thre_pending_) return iir_thr_empty;
    if ((ier_ & ier_modem_status) && (msr_deltas_ & msr_deltas)) return iir_modem_status;
    return iir_none;
}

void Uart16550::update_irq() {
    // On a PC, OUT2 connects the chip to the interrupt line, so with it clear no cause gets
    // through. The callback hears of level changes only, not of further causes while the level
    // stays high.
    bool level = (mcr_ & mcr_out2) && pending_cause() != iir_none;
    if (level == irq_level_) return;
    irq_level_ = level;
    if (irq_) irq_(level);
}

// --- registers ---------------------------------------------------------------

uint8_t Uart16550::read(unsigned reg) {
    switch (reg & 7) {
    case reg_rbr: {
        if (lcr_ & lcr_dlab) return static_cast<uint8_t>(divisor_);
        // With nothing new the receiver buffer still holds the last byte.
        if (rx_.empty()) return rbr_;
        uint8_t v = rx_.front().value;
        rbr_ = v;
        rx_.pop_front();
        // In FIFO mode errors travel with their byte and enter the LSR when it reaches the front.
        // Without the FIFO, receive() has latched them already.
        if (fifo_on_) latch_top_errors();
        timeout_pending_ = false;
        restart_timeout();
        update_irq();
        return v;
    }
    case reg_ier:
        if (lcr_ & lcr_dlab) return static_cast<uint8_t>(divisor_ >> 8);
        return ier_;
    case reg_iir: {
        uint8_t cause = pending_cause();
        // Reading the IIR while it reports the empty holding register is
        // what acknowledges that cause.
        if (cause == iir_thr_empty) {
            thre_pending_ = false;
            update_irq();
        }
        // The FIFO bits let software tell a working 16550A FIFO from the unusable one of the plain
        // 16550.
        if (fifo_on_) cause |= model_ == UartModel::uart_16550a ? iir_fifo_on : iir_fifo_unusable;
        return cause;
    }
    case reg_lcr:
        return lcr_;
    case reg_mcr:
        return mcr_;
    case reg_lsr: {
        // Errors are cleared by this read, while the data and transmitter bits are derived from
        // the queues and stay as long as their condition holds. The transmitter counts as wholly
        // empty only when the shift register has finished too.
        uint8_t v = lsr_errors_;
        if (!rx_.empty()) v |= lsr_data_ready;
        if (tx_.empty()) v |= lsr_thr_empty;
        if (tx_.empty() && !shifting_) v |= lsr_tx_empty;
        if (fifo_on_)
            for (size_t i = 0; i < rx_.size(); ++i)
                if (rx_[i].errors) v |= lsr_fifo_error;
        lsr_errors_ = 0;
        update_irq();
        return v;
    }
    case reg_msr: {
        uint8_t v = static_cast<uint8_t>(modem_in_ | msr_deltas_);
        msr_deltas_ = 0;
        update_irq();
        return v;
    }
    case reg_scr:
        return model_ == UartModel::uart_8250 ? 0xFF : scratch_;
    }
    return 0xFF;
}

void Uart16550::write(unsigned reg, uint8_t value) {
    switch (reg & 7) {
    case reg_thr:
        if (lcr_ & lcr_dlab) {
            // Each half of the divisor is replaced alone: with 0x0001 stored, writing 0x0C gives
            // 0x000C. The line does not see the half-changed value, as settings are applied when
            // DLAB is cleared.
            divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
            return;
        }
        if (tx_.size() >= tx_capacity()) {
            if (fifo_on_) return;                   // a full FIFO drops the byte
            tx_.back() = TxEntry{value, now_us_()}; // an unread holding register is overwritten
        } else {
            tx_.push_back(TxEntry{value, now_us_()});
        }
        // The write withdraws the empty-register cause, but an idle transmitter takes the byte at
        // once and raises it again, so a driver can queue a second byte while the first is still
        // shifting.
        thre_pending_ = false;
        if (!shifting_) start_transmitter(now_us_());
        update_irq();
        return;
    case reg_ier: {
        if (lcr_ & lcr_dlab) {
            divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
            return;
        }
        uint8_t old = ier_;
        ier_ = value & 0x0F;
        // Turning the holding-register interrupt on while the register is
        // empty raises it at once; drivers rely on this to start sending.
        if ((ier_ & ier_thr_empty) && !(old & ier_thr_empty) && tx_.empty()) thre_pending_ = true;
        update_irq();
        return;
    }
    case reg_fcr:
        write_fcr(value);
        return;
    case reg_lcr: {
        uint8_t old = lcr_;
        lcr_ = value;
        if ((old ^ value) & lcr_break)
            if (!(mcr_ & mcr_loopback)) line_.set_break(LineSide::uart, value & lcr_break);
        // The divisor counts from the moment the latch is closed again.
        if (!(lcr_ & lcr_dlab)) apply_line_settings();
        return;
    }
    case reg_mcr:
        write_mcr(value);
        return;
    case reg_lsr:
        return; // factory test register: writes are ignored
    case reg_msr:
        return;
    case reg_scr:
        if (model_ != UartModel::uart_8250) scratch_ = value;
        return;
    }
}

void Uart16550::write_fcr(uint8_t value) {
    if (!has_fifo()) return;
    bool on = value & fcr_enable;
    if (on != fifo_on_) {
        // Switching the FIFO on or off discards the bytes queued both ways. A byte already in the
        // shift register still completes, because its event is left alone.
        rx_.clear();
        tx_.clear();
        fifo_on_ = on;
        if (!shifting_) thre_pending_ = true;
    }
    if (on) {
        if (value & fcr_clear_rx) rx_.clear();
        if (value & fcr_clear_tx) tx_.clear();
        // The top two bits index the table: 0xC7 gives 3, a trigger of 14 bytes. The clear bits
        // act once and are not kept, so fcr_ becomes 0xC1.
        trigger_ = trigger_levels[value >> 6];
        fcr_ = value & 0xC9;
    } else {
        trigger_ = 1;
        fcr_ = 0;
    }
    if (rx_.empty()) timeout_pending_ = false;
    restart_timeout();
    update_irq();
}

void Uart16550::write_mcr(uint8_t value) {
    uint8_t old = mcr_;
    mcr_ = value & 0x1F;
    bool loop = mcr_ & mcr_loopback;
    if ((old ^ mcr_) & mcr_loopback) {
        // In loopback the transmitter's output is held at mark and the
        // break bit stays inside the chip.
        line_.set_break(LineSide::uart, !loop && (lcr_ & lcr_break));
    }
    line_.set_modem_lines(LineSide::uart,
                          loop ? 0 : static_cast<uint8_t>(mcr_ & (mcr_dtr | mcr_rts)));
    // Switching loopback changes where the inputs come from, so they are read again here; any
    // difference sets delta bits and may raise the modem interrupt.
    set_modem_inputs(modem_inputs());
    update_irq();
}

// --- modem lines ----------------------------------------------------------------

uint8_t Uart16550::modem_inputs() const {
    // Loopback wires the chip's own outputs to its inputs. An MCR of 0x1A (loopback, OUT2, RTS)
    // therefore reads back as DCD and CTS, 0x90 in the upper half of the MSR, which is a common
    // way to probe for a UART.
    if (mcr_ & mcr_loopback) {
        uint8_t v = 0;
        if (mcr_ & mcr_rts) v |= modem_cts;
        if (mcr_ & mcr_dtr) v |= modem_dsr;
        if (mcr_ & mcr_out1) v |= modem_ri;
        if (mcr_ & mcr_out2) v |= modem_dcd;
        return v;
    }
    return line_.modem_lines(LineSide::endpoint) & msr_lines;
}

void Uart16550::set_modem_inputs(uint8_t inputs) {
    uint8_t changed = inputs ^ modem_in_;
    // Deltas add up until the MSR is read, so a line that changes and changes back still leaves
    // its mark. Ring is recorded only when it goes off.
    if (changed & modem_cts) msr_deltas_ |= msr_delta_cts;
    if (changed & modem_dsr) msr_deltas_ |= msr_delta_dsr;
    if ((changed & modem_ri) && !(inputs & modem_ri)) msr_deltas_ |= msr_trailing_ri;
    if (changed & modem_dcd) msr_deltas_ |= msr_delta_dcd;
    modem_in_ = inputs;
}

void Uart16550::peer_modem_changed(uint8_t) {
    // Changes at the far end are ignored in loopback; write_mcr() picks up the current state when
    // loopback ends.
    if (mcr_ & mcr_loopback) return;
    set_modem_inputs(modem_inputs());
    update_irq();
}

// --- transmitter -------------------------------------------------------------

// The next byte's frame starts at `from_us` (when the last frame ended, for
// a byte that was waiting), or when the byte was written if that is later.
void Uart16550::start_transmitter(uint64_t from_us) {
    if (tx_.empty()) return;
    const uint8_t byte = tx_.front().value;
    from_us = std::max(from_us, tx_.front().written_us);
    tx_.pop_front();
    if (trace_) trace_->byte(from_us, trace_port_, false, byte);
    shifting_ = true;
    if (tx_.empty()) thre_pending_ = true; // the holding register is free again
    uint64_t end_us;
    if (mcr_ & mcr_loopback) {
        // Frame times are in picoseconds and round up to whole microseconds: ten bits at 9600 baud
        // last about 1041.67 us and end after 1042.
        end_us = now_us_() + (applied_.frame_time_ps() + 999999) / 1000000;
        // The receiver sees only the data bits of the frame, so with 7 data bits the mask is 0x7F
        // and the top bit is lost.
        uint8_t mask = static_cast<uint8_t>((1u << applied_.data_bits) - 1);
        shift_event_ = scheduler_.schedule_at(end_us, [this, byte, mask, end_us] {
            receive(LineByte{static_cast<uint8_t>(byte & mask)});
            transmitter_done(end_us);
        });
        return;
    }
    end_us = line_.send_from(LineSide::uart, byte, from_us);
    shift_event_ = scheduler_.schedule_at(end_us, [this, end_us] { transmitter_done(end_us); });
}

void Uart16550::transmitter_done(uint64_t ended_us) {
    shifting_ = false;
    // Passing on the end of the last frame, not the current time, lets a waiting byte follow
    // without a gap. After a frame ending at 1000, a byte written at 900 starts at 1000.
    start_transmitter(ended_us);
    update_irq();
}

// --- receiver ----------------------------------------------------------------------

void Uart16550::latch_top_errors() {
    if (!rx_.empty()) lsr_errors_ |= rx_.front().errors;
}

void Uart16550::receive(const LineByte& byte) {
    uint8_t errors = 0;
    if (byte.parity_error) errors |= lsr_parity;
    if (byte.framing_error) errors |= lsr_framing;
    if (byte.break_condition) errors |= lsr_break;
    RxEntry e{byte.value, errors};
    if (trace_) {
        uint8_t seen = 0;
        if (byte.parity_error) seen |= host::trace_parity;
        if (byte.framing_error) seen |= host::trace_framing;
        if (byte.break_condition) seen |= host::trace_break;
        // Worked out before the queue changes. An overrun loses the arriving byte when the FIFO is
        // full, but the older unread byte when there is no FIFO.
        const bool lost = fifo_on_ ? rx_.size() >= rx_capacity() : !rx_.empty();
        if (lost) seen |= host::trace_overrun;
        trace_->byte(now_us_(), trace_port_, true, byte.value, seen);
    }
    if (fifo_on_) {
        if (rx_.size() >= rx_capacity()) {
            lsr_errors_ |= lsr_overrun; // the byte in the shift register is lost
        } else {
            rx_.push_back(e);
            // Only a byte that lands at the front shows its errors now; one behind others waits
            // until read() brings it forward.
            if (rx_.size() == 1) latch_top_errors();
        }
    } else {
        // The new byte replaces one the program has not read.
        if (!rx_.empty()) lsr_errors_ |= lsr_overrun;
        rx_.clear();
        rx_.push_back(e);
        latch_top_errors();
    }
    timeout_pending_ = false;
    restart_timeout();
    update_irq();
}

// Called whenever the receive queue is read, filled or cleared, so the quiet time counts from the
// latest of these. At 9600 baud with ten-bit frames, four characters come to about 4167 us.
void Uart16550::restart_timeout() {
    if (timeout_scheduled_) {
        scheduler_.cancel(timeout_event_);
        timeout_scheduled_ = false;
    }
    if (!fifo_on_ || rx_.empty()) return;
    uint64_t at = now_us_() + (timeout_chars * applied_.frame_time_ps() + 999999) / 1000000;
    timeout_scheduled_ = true;
    timeout_event_ = scheduler_.schedule_at(at, [this] {
        timeout_scheduled_ = false;
        timeout_pending_ = true;
        update_irq();
    });
}

} // namespace pc
