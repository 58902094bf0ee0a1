#include "link/channel.h"

#include "pc/dos.h"

ChannelArea channel_area;
ChannelBlock* channel_table[channel_count];

namespace {

// UART registers, offsets from the base address.
constexpr uint16_t uart_data = 0;
constexpr uint16_t uart_ier = 1;
constexpr uint16_t uart_iir_fcr = 2;
constexpr uint16_t uart_lcr = 3;
constexpr uint16_t uart_mcr = 4;
constexpr uint16_t uart_lsr = 5;
constexpr uint16_t uart_msr = 6;
constexpr uint16_t uart_scratch = 7;

constexpr uint8_t lcr_dlab = 0x80;
constexpr uint8_t lcr_8n1 = 0x03;
constexpr uint8_t mcr_dtr_rts_out2 = 0x0B;
constexpr uint8_t ier_all = 0x0F;
constexpr uint8_t ier_thr_empty = 0x02;
constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_errors = 0x1E;
constexpr uint8_t lsr_thr_empty = 0x20;
constexpr uint8_t fcr_on_clear_trigger1 = 0x07;
constexpr uint8_t fcr_clear_both = 0x06;
constexpr uint8_t iir_no_interrupt = 0x01;
constexpr uint8_t iir_fifo_bits = 0xC0;
constexpr uint8_t iir_reserved_bits = 0x30;
constexpr uint8_t eoi = 0x20;
constexpr uint16_t pic1 = 0x20;
constexpr uint16_t pic2 = 0xA0;
constexpr uint16_t uart_clock_div10 = 11520; // 115200 / 10

constexpr uint16_t kbc_data = 0x60;
constexpr uint16_t kbc_status = 0x64;
constexpr uint8_t kbc_ibf = 0x02;
constexpr uint8_t kbc_obf = 0x01;
constexpr uint8_t kbc_test_aux = 0xA9;
constexpr uint8_t kbc_disable_keyboard = 0xAD;
constexpr uint8_t kbc_enable_keyboard = 0xAE;
constexpr uint8_t kbc_write_aux = 0xD4;
constexpr uint8_t aux_ack = 0xFA;
constexpr uint8_t aux_error = 0xFC;
constexpr uint8_t aux_resend = 0xFE;
constexpr uint8_t irq12_vector = 0x74;
constexpr uint16_t ps2_base = 0x60;
constexpr uint8_t xon = 0x11;
constexpr uint8_t xoff = 0x13;
// Bounds for loops on the keyboard controller: far more than a working one
// ever needs, so that a broken one cannot hang the program.
constexpr unsigned kbc_poll_limit = 0x10000;
constexpr unsigned resend_settle_loops = 65536;

// Interrupt entry stubs: each one enters the common routine with its own
// slot, which holds the block that owns the IRQ. Slot 14 is the PS/2 path's.
constexpr int uart_stub_count = 14;
constexpr int ps2_slot = 14;
ChannelBlock* stub_slots[uart_stub_count + 1];
// Stub serving each IRQ; IRQ 0 and 1 have none.
constexpr int8_t stub_of_irq[16] = {-1, -1, 0, 1, 2, 3, 10, 4, 11, 5, 6, 7, 8, 12, 13, 9};
constexpr uint8_t irq_of_stub[uart_stub_count] = {2, 3, 4, 5, 7, 9, 10, 11, 12, 15, 6, 8, 13, 14};

template <int N> void uart_entry() {
    uart_interrupt(N);
}
const pc::InterruptHandler uart_stubs[uart_stub_count] = {
    uart_entry<0>,  uart_entry<1>,  uart_entry<2>,  uart_entry<3>,  uart_entry<4>,
    uart_entry<5>,  uart_entry<6>,  uart_entry<7>,  uart_entry<8>,  uart_entry<9>,
    uart_entry<10>, uart_entry<11>, uart_entry<12>, uart_entry<13>,
};

uint8_t* area(ChannelBlock* block) {
    return reinterpret_cast<uint8_t*>(block);
}
const uint8_t* area(const ChannelBlock* block) {
    return reinterpret_cast<const uint8_t*>(block);
}

// Clears the interrupt flag for a ring access or a state change and puts
// back what was there before (PUSHF / CLI ... POPF).
class InterruptsOff {
  public:
    InterruptsOff() : was_on_(pc::interrupts_enabled()) { pc::disable(); }
    ~InterruptsOff() {
        if (was_on_) pc::enable();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

  private:
    bool was_on_;
};

bool ring_ok(const RingBuffer& r, uint16_t lowest) {
    return r.start >= lowest && r.end > r.start && r.read >= r.start && r.read < r.end &&
           r.write >= r.start && r.write < r.end;
}

void setup_rings(ChannelBlock* block, uint16_t rx_size, uint16_t tx_size) {
    uint16_t tx_start = sizeof(ChannelBlock);
    block->tx = RingBuffer{tx_start, uint16_t(tx_start + tx_size), tx_start, tx_start};
    uint16_t rx_start = block->tx.end;
    block->rx = RingBuffer{rx_start, uint16_t(rx_start + rx_size), rx_start, rx_start};
}

void write_marks(ChannelBlock* block) {
    block->start_mark = channel_start_mark;
    block->end_mark = channel_end_mark;
    area(block)[block->rx.end] = channel_guard_mark;
}

void flush(RingBuffer& ring) {
    InterruptsOff off;
    ring.read = ring.start;
    ring.write = ring.start;
}

int16_t count(const RingBuffer& ring) {
    int n = int(ring.write) - int(ring.read);
    if (n < 0) n += ring.end - ring.start;
    return int16_t(n);
}

// Channel numbers 0 to 2. Scaling by the slot size first and comparing the
// product would let numbers such as 0x4000 wrap round to a valid slot and
// index far past the table, so the number itself is checked.
bool channel_number_ok(int16_t channel) {
    return channel >= 0 && channel < channel_count;
}

// The slot's block after the checks common to all operations but open, or
// null with `code` set.
ChannelBlock* open_block(int16_t channel, int16_t& code) {
    if (!channel_number_ok(channel)) {
        code = -4;
        return nullptr;
    }
    ChannelBlock* block = channel_table[channel];
    if (!block) {
        code = -2;
        return nullptr;
    }
    if (!channel_marks_ok(block)) {
        code = -4;
        return nullptr;
    }
    code = 0;
    return block;
}

} // namespace

// --- rings ---------------------------------------------------------------------

bool channel_marks_ok(const ChannelBlock* block) {
    if (!block || block->start_mark != channel_start_mark || block->end_mark != channel_end_mark)
        return false;
    // Positions are checked before the guard byte is looked at, so that a
    // damaged header never leads a read or a write outside the block.
    if (!ring_ok(block->tx, sizeof(ChannelBlock)) || !ring_ok(block->rx, block->tx.end))
        return false;
    return area(block)[block->rx.end] == channel_guard_mark;
}

RingPut ring_put(ChannelBlock* block, RingBuffer& ring, uint8_t byte) {
    InterruptsOff off;
    area(block)[ring.write] = byte;
    bool was_empty = ring.read == ring.write;
    uint16_t next = uint16_t(ring.write + 1);
    if (next == ring.end) next = ring.start;
    if (next == ring.read) return ring_full; // the byte is lost
    ring.write = next;
    return was_empty ? ring_was_empty : ring_stored_behind;
}

int16_t ring_get(ChannelBlock* block, RingBuffer& ring) {
    InterruptsOff off;
    if (ring.read == ring.write) return -1;
    uint8_t byte = area(block)[ring.read];
    uint16_t next = uint16_t(ring.read + 1);
    if (next == ring.end) next = ring.start;
    ring.read = next;
    return byte;
}

// --- channel table ---------------------------------------------------------------

int16_t channel_open(int16_t channel, ChannelBlock* block, uint16_t base, uint16_t irq,
                     uint16_t baud_div10, uint16_t line_control, uint16_t rx_size,
                     uint16_t tx_size) {
    if (!channel_number_ok(channel)) return -4;
    if (channel_table[channel]) return -3;
    int16_t result;
    if (base == ps2_base) {
        result = ps2_open(block, rx_size, tx_size);
        if (result == 0) result = int16_t(ps2_write(block, xon) - 1);
        if (result != 0 && channel_marks_ok(block)) ps2_close(block); // leave nothing hooked
    } else {
        result = uart_open(block, base, irq, baud_div10, line_control, rx_size, tx_size);
    }
    if (result != 0) return result;
    channel_table[channel] = block;
    return 0;
}

void channel_close(int16_t channel) {
    int16_t code;
    ChannelBlock* block = open_block(channel, code);
    if (block) {
        if (block->base == ps2_base) {
            ps2_write(block, xoff);
            ps2_close(block);
        } else {
            uart_close(block);
        }
    }
    if (channel_number_ok(channel)) channel_table[channel] = nullptr;
}

int16_t channel_read(int16_t channel) {
    int16_t code;
    ChannelBlock* block = open_block(channel, code);
    if (!block) return code;
    return ring_get(block, block->rx);
}

int16_t channel_write(uint8_t byte, int16_t channel) {
    int16_t code;
    ChannelBlock* block = open_block(channel, code);
    if (!block) return code;
    return block->base == ps2_base ? ps2_write(block, byte) : uart_write(block, byte);
}

int16_t channel_flush_rx(int16_t channel) {
    int16_t code;
    ChannelBlock* block = open_block(channel, code);
    if (!block) return code;
    flush(block->rx);
    return 0;
}

int16_t channel_flush_tx(int16_t channel) {
    int16_t code;
    ChannelBlock* block = open_block(channel, code);
    if (!block) return code;
    flush(block->tx);
    return 0;
}

int16_t channel_rx_count(int16_t channel) {
    pc::idle();
    int16_t code;
    ChannelBlock* block = open_block(channel, code);
    if (!block) return code;
    return count(block->rx);
}

int16_t channel_tx_count(int16_t channel) {
    pc::idle();
    int16_t code;
    ChannelBlock* block = open_block(channel, code);
    if (!block) return code;
    return count(block->tx);
}

// --- UART --------------------------------------------------------------------------

int16_t uart_open(ChannelBlock* block, uint16_t base, uint16_t irq, uint16_t baud_div10,
                  uint16_t line_control, uint16_t rx_size, uint16_t tx_size) {
    *block = ChannelBlock{};
    if (irq > 15 || stub_of_irq[irq] < 0) return -6;
    uint16_t divisor = 0;
    if (baud_div10 != 0) {
        if (uart_clock_div10 % baud_div10 != 0) return -1;
        divisor = uint16_t(uart_clock_div10 / baud_div10);
    }

    block->base = base;
    block->saved_ier = pc::inp(base + uart_ier);
    block->saved_iir = pc::inp(base + uart_iir_fcr);
    block->saved_lcr = pc::inp(base + uart_lcr);
    block->saved_mcr = pc::inp(base + uart_mcr);

    // (On the real bus a short I/O delay separates these accesses.)
    pc::outp(base + uart_lcr, lcr_dlab);
    block->saved_dll = pc::inp(base + uart_data);
    block->saved_dlm = pc::inp(base + uart_ier);
    if (divisor != 0) {
        pc::outp(base + uart_ier, uint8_t(divisor >> 8));
        pc::outp(base + uart_data, uint8_t(divisor));
    }
    if (line_control & 0x1F) {
        pc::outp(base + uart_lcr, uint8_t(line_control));
    } else {
        // No format asked for: keep the one found, with the divisor latch
        // closed again (left open, the interrupt enable write below would
        // land in the divisor's high byte).
        pc::outp(base + uart_lcr, uint8_t(block->saved_lcr & ~lcr_dlab));
    }
    pc::outp(base + uart_iir_fcr, 0); // FIFO off

    setup_rings(block, rx_size, tx_size);

    int slot = stub_of_irq[irq];
    stub_slots[slot] = block;
    block->entry_slot = uint16_t(slot);
    uint8_t vector = irq < 8 ? uint8_t(0x08 + irq) : uint8_t(0x70 + irq - 8);
    block->vector_or_last = vector;
    block->pic_port = irq < 8 ? pic1 : pic2;
    block->old_vector = pc::dos::getvect(vector);
    pc::dos::setvect(vector, uart_stubs[slot]);

    block->mask_or_state = uint8_t(1u << (irq % 8));
    pc::disable();
    pc::outp(block->pic_port + 1, uint8_t(pc::inp(block->pic_port + 1) & ~block->mask_or_state));

    pc::outp(base + uart_mcr, mcr_dtr_rts_out2);
    pc::outp(base + uart_ier, ier_all);

    write_marks(block);
    pc::enable();

    // FIFO detection: a UART with FIFOs has a scratch register, shows
    // nothing in IIR bits 4-5, and shows both FIFO bits once they are on.
    uint8_t scratch = pc::inp(base + uart_scratch);
    pc::outp(base + uart_scratch, uint8_t(~scratch));
    uint8_t back = pc::inp(base + uart_scratch);
    pc::outp(base + uart_scratch, scratch);
    if (back != uint8_t(~scratch)) return 0;
    if (pc::inp(base + uart_iir_fcr) & iir_reserved_bits) return 0;
    pc::outp(base + uart_iir_fcr, fcr_on_clear_trigger1);
    if ((pc::inp(base + uart_iir_fcr) & iir_fifo_bits) != iir_fifo_bits)
        pc::outp(base + uart_iir_fcr, 0);
    return 0;
}

int16_t uart_close(ChannelBlock* block) {
    if (!channel_marks_ok(block)) return -4;
    uint16_t base = block->base;
    pc::disable();
    pc::dos::setvect(block->vector_or_last, block->old_vector);
    block->start_mark = 0;
    block->end_mark = 0;
    pc::outp(block->pic_port + 1, uint8_t(pc::inp(block->pic_port + 1) | block->mask_or_state));
    pc::outp(base + uart_lcr, lcr_dlab);
    pc::outp(base + uart_data, block->saved_dll);
    pc::outp(base + uart_ier, block->saved_dlm);
    pc::outp(base + uart_lcr, lcr_8n1);
    pc::outp(base + uart_ier, block->saved_ier);
    uint8_t fifo = block->saved_iir & 0xF0;
    pc::outp(base + uart_iir_fcr, fifo ? uint8_t(fifo | fcr_on_clear_trigger1) : fcr_clear_both);
    pc::outp(base + uart_lcr, block->saved_lcr);
    pc::outp(base + uart_mcr, block->saved_mcr);
    pc::enable();
    if (block->entry_slot < uart_stub_count && stub_slots[block->entry_slot] == block)
        stub_slots[block->entry_slot] = nullptr;
    return 0;
}

int16_t uart_write(ChannelBlock* block, uint8_t byte) {
    if (!channel_marks_ok(block)) return -4;
    RingPut put = ring_put(block, block->tx, byte);
    if (put == ring_stored_behind) return 1; // the transmitter is already at work
    // Start the transmitter: writing the enable register without and then
    // with the holding-register interrupt makes the UART raise it at once
    // when its holding register is empty.
    {
        InterruptsOff off;
        uint16_t base = block->base;
        uint8_t ier = pc::inp(base + uart_ier);
        pc::outp(base + uart_ier, 0);
        pc::outp(base + uart_ier, uint8_t(ier | ier_thr_empty));
    }
    return put == ring_full ? 0 : 1;
}

void uart_interrupt(int slot) {
    // Interrupts are allowed again, as a DOS interrupt routine does; the PC
    // delivers the next interrupt only once this routine has returned, so
    // nothing nests here.
    pc::enable();
    ChannelBlock* block = stub_slots[slot];
    if (!block || !channel_marks_ok(block)) {
        // Nothing to serve: acknowledge the interrupt so the line stays usable.
        pc::disable();
        pc::outp(pic1, eoi);
        if (irq_of_stub[slot] >= 8) pc::outp(pic2, eoi);
        return;
    }
    uint16_t base = block->base;
    uint8_t iir = pc::inp(base + uart_iir_fcr);
    if (!(iir & iir_no_interrupt)) {
        uint8_t lsr = pc::inp(base + uart_lsr);
        block->line_errors |= lsr & lsr_errors;
        switch ((iir >> 1) & 3) {
        case 0:
            pc::inp(base + uart_msr);
            break;
        case 1:
            if (lsr & lsr_thr_empty) {
                int16_t c = ring_get(block, block->tx);
                if (c >= 0) {
                    pc::outp(base + uart_data, uint8_t(c));
                } else {
                    InterruptsOff off;
                    pc::outp(base + uart_ier, uint8_t(pc::inp(base + uart_ier) & ~ier_thr_empty));
                }
            }
            break;
        default: // received data, line status
            while (lsr & lsr_data_ready) {
                ring_put(block, block->rx,
                         pc::inp(base + uart_data)); // a byte that does not fit is dropped
                lsr = pc::inp(base + uart_lsr);
                // Every read of the status clears its error bits: keep them all.
                block->line_errors |= lsr & lsr_errors;
            }
            break;
        }
    }
    pc::disable();
    // Rewriting the enable register makes the UART raise its line again if
    // another cause is still pending: the edge-triggered controller needs
    // a new edge for it.
    uint8_t ier = pc::inp(base + uart_ier);
    pc::outp(base + uart_ier, 0);
    pc::outp(base + uart_ier, ier);
    pc::outp(pic1, eoi);
    if (block->vector_or_last >= 0x70) pc::outp(pic2, eoi);
}

// --- PS/2 aux port -------------------------------------------------------------------

void kbc_wait() {
    for (unsigned n = 0; n < kbc_poll_limit; ++n) {
        uint8_t s = pc::inp(kbc_status);
        if (s & kbc_ibf) continue;
        if (s & kbc_obf) {
            pc::inp(kbc_data); // thrown away
            continue;
        }
        return;
    }
}

void aux_send(uint8_t byte) {
    kbc_wait();
    pc::outp(kbc_status, kbc_disable_keyboard);
    kbc_wait();
    pc::outp(kbc_status, kbc_write_aux);
    kbc_wait();
    pc::outp(kbc_data, byte);
    kbc_wait();
    pc::outp(kbc_status, kbc_enable_keyboard);
}

int16_t ps2_open(ChannelBlock* block, uint16_t rx_size, uint16_t tx_size) {
    *block = ChannelBlock{};
    setup_rings(block, rx_size, tx_size);

    pc::Regs r;
    for (int attempt = 0; attempt < 4; ++attempt) {
        r = pc::Regs{};
        r.ax = 0xC205;
        r.set_bh(1); // one-byte packets
        pc::int86(0x15, r);
        if (!r.carry) break;
    }
    if (!r.carry) {
        pc::FarPtr handler = pc::address_of(&ps2_device_handler);
        r = pc::Regs{};
        r.ax = 0xC207;
        r.es = handler.seg;
        r.bx = handler.off;
        pc::int86(0x15, r);
    }
    if (!r.carry) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            r = pc::Regs{};
            r.ax = 0xC200;
            r.set_bh(1);
            pc::int86(0x15, r);
            if (!r.carry) break;
        }
    }
    if (r.carry) {
        uint8_t status = r.ah();
        pc::Regs off;
        off.ax = 0xC200;
        off.set_bh(0);
        pc::int86(0x15, off);
        return int16_t(status - 13);
    }

    block->old_vector = pc::dos::getvect(irq12_vector);
    pc::dos::setvect(irq12_vector, &ps2_irq_handler);
    stub_slots[ps2_slot] = block;
    block->base = ps2_base;
    write_marks(block);
    return 0;
}

int16_t ps2_close(ChannelBlock* block) {
    if (!channel_marks_ok(block)) return -4;
    // Give the last byte out up to two timer ticks to be acknowledged.
    uint16_t seen = pc::peekw(0x0000, 0x046C);
    for (int changes = 0; (block->mask_or_state & ps2_sending) && changes < 2;) {
        pc::idle();
        uint16_t now = pc::peekw(0x0000, 0x046C);
        if (now != seen) {
            seen = now;
            ++changes;
        }
    }
    pc::Regs r;
    r.ax = 0xC200;
    r.set_bh(0);
    pc::int86(0x15, r);
    if (pc::dos::getvect(irq12_vector).seg != pc::address_of(&ps2_irq_handler).seg) return -1;
    pc::dos::setvect(irq12_vector, block->old_vector);
    stub_slots[ps2_slot] = nullptr;
    block->start_mark = 0;
    block->end_mark = 0;
    return 0;
}

int16_t ps2_write(ChannelBlock* block, uint8_t byte) {
    if (!channel_marks_ok(block)) return -4;
    InterruptsOff off;
    if (block->mask_or_state & ps2_sending)
        return ring_put(block, block->tx, byte) == ring_full ? 0 : 1;
    int16_t stored = 1;
    uint8_t next = byte;
    if (block->tx.read != block->tx.write) {
        // Bytes left queued when a data byte ended the last wait go out
        // first, so the device sees them in the order they were written.
        stored = ring_put(block, block->tx, byte) == ring_full ? 0 : 1;
        next = uint8_t(ring_get(block, block->tx));
    }
    block->mask_or_state |= ps2_sending;
    block->vector_or_last = next;
    aux_send(next);
    return stored;
}

void ps2_device_handler(uint16_t status, uint16_t, uint16_t, uint16_t) {
    ChannelBlock* block = stub_slots[ps2_slot];
    if (!channel_marks_ok(block)) return;
    uint8_t byte = uint8_t(status);
    bool sending = block->mask_or_state & ps2_sending;
    if (byte == aux_ack || byte == aux_error) {
        if (sending) return; // the answer to our byte
    } else if (byte == aux_resend) {
        if (sending) {
            block->mask_or_state |= ps2_resend;
            return;
        }
    } else {
        block->mask_or_state &= uint8_t(~ps2_sending);
    }
    ring_put(block, block->rx, byte);
}

void ps2_irq_handler() {
    ChannelBlock* block = stub_slots[ps2_slot];
    if (!channel_marks_ok(block)) {
        // Not ours to serve: take the byte and acknowledge the interrupt.
        pc::inp(kbc_data);
        pc::outp(pic2, eoi);
        pc::outp(pic1, eoi);
        return;
    }
    // The BIOS handler reads the byte, calls ps2_device_handler and sends
    // the end-of-interrupt commands.
    pc::call_interrupt_routine(block->old_vector);
    if (!(block->mask_or_state & ps2_sending)) return;
    if (block->mask_or_state & ps2_resend) {
        pc::disable();
        block->mask_or_state &= uint8_t(~ps2_resend);
        kbc_wait();
        pc::outp(kbc_status, kbc_test_aux);
        // The controller's settle time after the test: a busy loop.
        volatile unsigned settle = 0;
        for (unsigned n = 0; n < resend_settle_loops; ++n)
            settle = n;
        (void)settle;
        for (unsigned n = 0; n < kbc_poll_limit && !(pc::inp(kbc_status) & (kbc_obf | kbc_ibf));
             ++n) {
        }
        pc::inp(kbc_data);
        aux_send(block->vector_or_last);
        return;
    }
    int16_t c = ring_get(block, block->tx);
    if (c < 0) {
        block->mask_or_state &= uint8_t(~ps2_sending);
        return;
    }
    block->vector_or_last = uint8_t(c);
    aux_send(uint8_t(c));
}
