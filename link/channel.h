// The byte-stream channel to the controller: a UART driven by its own
// interrupt routine, or the PS/2 mouse (aux) port through the BIOS
// pointing-device services with one-byte packets. Either way received bytes
// go into a receive ring and bytes to send into a transmit ring, both in one
// channel block. Three numbered channel slots hide the difference; the
// program uses channel 0.
//
// Return codes (signed 16-bit):
//    0  success
//    1  write: byte sent or queued
//   -1  UART open: 115200 is no exact multiple of the rate; PS/2 close: the
//       IRQ 12 vector is no longer ours; PS/2 open: the first byte was not
//       accepted; read: no byte waiting
//   -2  channel not open
//   -3  channel already open
//   -4  channel number not 0 to 2, or the block's marks are damaged
//   -6  IRQ not supported (0, 1, above 15)
//   -13 to -8  PS/2 open: the BIOS pointing-device service failed with
//       status 0 to 5 (the code is the status minus 13)
#pragma once

#include <cstdint>

#include "pc/pc.h"

// Positions count from the start of the channel block.
struct RingBuffer {
    uint16_t start; // first byte of the ring's storage
    uint16_t end;   // one past its last byte
    uint16_t read;  // next byte to take
    uint16_t write; // where the next byte goes
};

// The header of a channel block. The block is one contiguous area: this
// header, the transmit ring storage, the receive ring storage, one guard
// byte. The marks ('S', 'J' and the guard 'Q') are checked on every call.
struct ChannelBlock {
    uint8_t start_mark;     // 'S' while open
    uint16_t base;          // UART base address, or 0x60 for the PS/2 port
    uint8_t vector_or_last; // UART: vector in use; PS/2: last byte sent to the device
    uint8_t mask_or_state;  // UART: the IRQ's mask bit; PS/2: ps2_sending | ps2_resend
    uint16_t pic_port;      // UART: 0x20 or 0xA0
    uint16_t entry_slot;    // UART: interrupt entry stub serving the IRQ
    pc::FarPtr old_vector;  // vector found at open
    uint8_t saved_ier, saved_iir, saved_lcr, saved_mcr;
    uint8_t saved_dll, saved_dlm;
    uint8_t line_errors; // OR of line status bits 1-4 seen since last cleared
    RingBuffer tx;
    RingBuffer rx;
    uint8_t end_mark; // 'J' while open
};

inline constexpr uint8_t channel_start_mark = 'S';
inline constexpr uint8_t channel_end_mark = 'J';
inline constexpr uint8_t channel_guard_mark = 'Q';
inline constexpr uint8_t ps2_sending = 0x01; // a byte is out, its acknowledge awaited
inline constexpr uint8_t ps2_resend = 0x02;  // the device asked for it again

inline constexpr uint16_t channel_rx_size = 1024;
inline constexpr uint16_t channel_tx_size = 128;
inline constexpr int channel_count = 3;

// The program's one static channel block (channel 0).
struct ChannelArea {
    ChannelBlock block;
    uint8_t storage[channel_tx_size + channel_rx_size + 1];
};
extern ChannelArea channel_area;

// The channel table: a slot is free while it holds null.
extern ChannelBlock* channel_table[channel_count];

// --- channel table --------------------------------------------------------------

int16_t channel_open(int16_t channel, ChannelBlock* block, uint16_t base, uint16_t irq,
                     uint16_t baud_div10, uint16_t line_control, uint16_t rx_size,
                     uint16_t tx_size);
void channel_close(int16_t channel);
// The next received byte (0-255), or -1.
int16_t channel_read(int16_t channel);
// 1 sent or queued, 0 transmit ring full (the byte is dropped).
int16_t channel_write(uint8_t byte, int16_t channel);
int16_t channel_flush_rx(int16_t channel);
int16_t channel_flush_tx(int16_t channel);
// Bytes waiting. Asking is a poll of a wait.
int16_t channel_rx_count(int16_t channel);
int16_t channel_tx_count(int16_t channel);

// --- drivers ---------------------------------------------------------------------

int16_t uart_open(ChannelBlock* block, uint16_t base, uint16_t irq, uint16_t baud_div10,
                  uint16_t line_control, uint16_t rx_size, uint16_t tx_size);
int16_t uart_close(ChannelBlock* block);
int16_t uart_write(ChannelBlock* block, uint8_t byte);
// The common interrupt routine behind the entry stub `slot`.
void uart_interrupt(int slot);

int16_t ps2_open(ChannelBlock* block, uint16_t rx_size, uint16_t tx_size);
int16_t ps2_close(ChannelBlock* block);
int16_t ps2_write(ChannelBlock* block, uint8_t byte);
void ps2_device_handler(uint16_t status, uint16_t x, uint16_t y, uint16_t z);
void ps2_irq_handler();
void kbc_wait();
void aux_send(uint8_t byte);

// --- rings -------------------------------------------------------------------------

enum RingPut : int16_t { ring_stored_behind = 0, ring_was_empty = 1, ring_full = -1 };
RingPut ring_put(ChannelBlock* block, RingBuffer& ring, uint8_t byte);
// The next byte, or -1 when the ring is empty.
int16_t ring_get(ChannelBlock* block, RingBuffer& ring);
// True while the three marks are intact and the ring positions lie inside
// the block's storage.
bool channel_marks_ok(const ChannelBlock* block);
