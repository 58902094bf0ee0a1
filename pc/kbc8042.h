// The 8042 keyboard controller with its auxiliary (PS/2 mouse) port.
//
//   0x60  data: the output buffer (read), a byte for the keyboard or the
//         argument of the last command (write)
//   0x64  status (read), controller command (write)
//
// Bytes from the aux device enter the output buffer one at a time, with
// status bit 5 set, and raise IRQ 12 when the command byte allows it; the
// next waits in the device until the buffer has been read (the controller
// holds the clock line meanwhile). The keyboard side carries no data: its
// commands are accepted and IRQ 1 is never raised. The controller works
// through a command at once, so the input buffer never stays full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "host/trace.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

namespace kbc {
inline constexpr uint8_t status_obf = 0x01;
inline constexpr uint8_t status_ibf = 0x02;
inline constexpr uint8_t status_system = 0x04;
inline constexpr uint8_t status_command = 0x08; // last write went to port 0x64
inline constexpr uint8_t status_unlocked = 0x10;
inline constexpr uint8_t status_aux_obf = 0x20;
inline constexpr uint8_t status_timeout = 0x40;

inline constexpr uint8_t cmd_read_command_byte = 0x20;
inline constexpr uint8_t cmd_write_command_byte = 0x60;
inline constexpr uint8_t cmd_disable_aux = 0xA7;
inline constexpr uint8_t cmd_enable_aux = 0xA8;
inline constexpr uint8_t cmd_test_aux = 0xA9;
inline constexpr uint8_t cmd_self_test = 0xAA;
inline constexpr uint8_t cmd_test_keyboard = 0xAB;
inline constexpr uint8_t cmd_disable_keyboard = 0xAD;
inline constexpr uint8_t cmd_enable_keyboard = 0xAE;
inline constexpr uint8_t cmd_write_aux_output = 0xD3;
inline constexpr uint8_t cmd_write_aux = 0xD4;

inline constexpr uint8_t cb_keyboard_irq = 0x01;
inline constexpr uint8_t cb_aux_irq = 0x02;
inline constexpr uint8_t cb_system = 0x04;
inline constexpr uint8_t cb_keyboard_disabled = 0x10;
inline constexpr uint8_t cb_aux_disabled = 0x20;

// What a device answers when a byte could not be delivered to it.
inline constexpr uint8_t aux_resend = 0xFE;
} // namespace kbc

class Kbc8042 {
  public:
    using Now = std::function<uint64_t()>;
    using IrqLine = std::function<void(bool level)>;
    using AuxSink = std::function<void(uint8_t byte)>;

    // Time a byte takes on the aux cable, either way (11 bits at ~12 kHz).
    static constexpr uint64_t aux_byte_time_us = 900;

    Kbc8042(Scheduler& scheduler, Now now_us, IrqLine irq12);
    ~Kbc8042();
    Kbc8042(const Kbc8042&) = delete;
    Kbc8042& operator=(const Kbc8042&) = delete;

    // Claims ports 0x60 and 0x64.
    void map(PortBus& bus);

    uint8_t read_data();
    uint8_t read_status() const;
    void write_data(uint8_t value);
    void write_command(uint8_t value);

    // The aux device: `to_device` gets every byte the host sends it (after
    // its time on the cable); with none connected such a byte times out and
    // the controller answers 0xFE itself.
    void connect_aux(AuxSink to_device) { to_device_ = std::move(to_device); }
    // Every aux byte either way from now on goes into `trace` (null: none).
    void set_trace(host::LineTrace* trace) { trace_ = trace; }
    bool aux_connected() const { return static_cast<bool>(to_device_); }
    // A byte from the device; it waits while the output buffer is full or
    // the aux interface is disabled.
    void aux_device_sends(uint8_t byte);
    // Bytes from the device (or the controller's own answers) waiting for
    // the output buffer.
    size_t aux_bytes_waiting() const { return aux_waiting_.size(); }

    uint8_t command_byte() const { return command_byte_; }
    bool irq12_level() const { return irq12_level_; }

  private:
    host::LineTrace* trace_ = nullptr;
    void put_output(uint8_t byte, bool aux, bool timed_out = false);
    void pull_aux();
    void schedule_pull();
    void send_to_device(uint8_t byte);
    void update_irq();

    Scheduler& scheduler_;
    Now now_us_;
    IrqLine irq12_;
    AuxSink to_device_;
    PortBus* bus_ = nullptr;
    int handles_[2] = {0, 0};

    uint8_t command_byte_ = kbc::cb_keyboard_irq | kbc::cb_system | kbc::cb_aux_disabled | 0x40;
    uint8_t pending_command_ = 0; // command waiting for its data byte
    bool last_was_command_ = false;
    uint8_t output_ = 0;
    bool obf_ = false;
    bool aux_obf_ = false;
    bool timeout_ = false;
    struct Waiting {
        uint8_t byte;
        bool timed_out; // the controller's own answer for a missing device
    };
    std::deque<Waiting> aux_waiting_; // from the device, not yet in the buffer
    std::vector<EventId> deliveries_; // bytes on their way to the device
    bool pull_scheduled_ = false;
    EventId pull_event_ = 0;
    bool irq12_level_ = false;
};

} // namespace pc
