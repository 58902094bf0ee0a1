// The 8250/16450/16550 register file: offsets from the UART's base address
// and the bits of each register, as the chip and the code that drives it
// name them.
#pragma once

#include <cstdint>

namespace pc::uart_reg {

// Offsets. Several share an address: the receiver buffer is read where the
// transmitter holding register is written, the IIR is read where the FCR is
// written, and while LCR bit 7 (DLAB) is set the first two hold the divisor
// latch.
inline constexpr unsigned reg_rbr = 0; // receiver buffer (read)
inline constexpr unsigned reg_thr = 0; // transmitter holding register (write)
inline constexpr unsigned reg_dll = 0; // divisor latch, low byte (DLAB)
inline constexpr unsigned reg_ier = 1; // interrupt enable
inline constexpr unsigned reg_dlm = 1; // divisor latch, high byte (DLAB)
inline constexpr unsigned reg_iir = 2; // interrupt identification (read)
inline constexpr unsigned reg_fcr = 2; // FIFO control (write)
inline constexpr unsigned reg_lcr = 3; // line control
inline constexpr unsigned reg_mcr = 4; // modem control
inline constexpr unsigned reg_lsr = 5; // line status
inline constexpr unsigned reg_msr = 6; // modem status
inline constexpr unsigned reg_scr = 7; // scratch

inline constexpr uint8_t ier_rx_data = 0x01;
inline constexpr uint8_t ier_thr_empty = 0x02;
inline constexpr uint8_t ier_line_status = 0x04;
inline constexpr uint8_t ier_modem_status = 0x08;

inline constexpr uint8_t iir_none = 0x01;
inline constexpr uint8_t iir_modem_status = 0x00;
inline constexpr uint8_t iir_thr_empty = 0x02;
inline constexpr uint8_t iir_rx_data = 0x04;
inline constexpr uint8_t iir_line_status = 0x06;
inline constexpr uint8_t iir_char_timeout = 0x0C;
inline constexpr uint8_t iir_cause_bits = 0x0F;
inline constexpr uint8_t iir_fifo_on = 0xC0;
inline constexpr uint8_t iir_fifo_unusable = 0x80;

inline constexpr uint8_t fcr_enable = 0x01;
inline constexpr uint8_t fcr_clear_rx = 0x02;
inline constexpr uint8_t fcr_clear_tx = 0x04;
// Bits 7-6: the receive FIFO's trigger level.
inline constexpr uint8_t fcr_trigger_1 = 0x00;
inline constexpr uint8_t fcr_trigger_4 = 0x40;
inline constexpr uint8_t fcr_trigger_8 = 0x80;
inline constexpr uint8_t fcr_trigger_14 = 0xC0;

// Bits 1-0: data bits less five.
inline constexpr uint8_t lcr_word_length = 0x03;
inline constexpr uint8_t lcr_word_7 = 0x02;
inline constexpr uint8_t lcr_word_8 = 0x03;
inline constexpr uint8_t lcr_two_stop = 0x04;
inline constexpr uint8_t lcr_parity_enable = 0x08;
inline constexpr uint8_t lcr_even_parity = 0x10;
inline constexpr uint8_t lcr_stick_parity = 0x20;
inline constexpr uint8_t lcr_break = 0x40;
inline constexpr uint8_t lcr_dlab = 0x80;

inline constexpr uint8_t mcr_dtr = 0x01;
inline constexpr uint8_t mcr_rts = 0x02;
inline constexpr uint8_t mcr_out1 = 0x04;
inline constexpr uint8_t mcr_out2 = 0x08;
inline constexpr uint8_t mcr_loopback = 0x10;

inline constexpr uint8_t lsr_data_ready = 0x01;
inline constexpr uint8_t lsr_overrun = 0x02;
inline constexpr uint8_t lsr_parity = 0x04;
inline constexpr uint8_t lsr_framing = 0x08;
inline constexpr uint8_t lsr_break = 0x10;
inline constexpr uint8_t lsr_thr_empty = 0x20;
inline constexpr uint8_t lsr_tx_empty = 0x40;
inline constexpr uint8_t lsr_fifo_error = 0x80;
inline constexpr uint8_t lsr_errors = lsr_overrun | lsr_parity | lsr_framing | lsr_break;

// Bits 3-0 tell what changed since the last read; bits 7-4 are the input
// lines themselves (pc::modem_cts, modem_dsr, modem_ri, modem_dcd).
inline constexpr uint8_t msr_delta_cts = 0x01;
inline constexpr uint8_t msr_delta_dsr = 0x02;
inline constexpr uint8_t msr_trailing_ri = 0x04;
inline constexpr uint8_t msr_delta_dcd = 0x08;
inline constexpr uint8_t msr_deltas = 0x0F;
inline constexpr uint8_t msr_lines = 0xF0;

} // namespace pc::uart_reg
