/*
 * Moves bytes between the program's port accesses and the aux device through a single output
 * buffer. Bytes from the device queue in aux_waiting_; pull_aux moves the oldest into the buffer,
 * update_irq raises the line, and reading the data port frees the buffer and schedules the next
 * pull. Bytes for the device travel the other way as scheduler events. A command that needs an
 * argument is kept in pending_command_ until the next data write.
 */
#include "pc/kbc8042.h"

namespace pc {

using namespace kbc;

namespace {
constexpr uint16_t data_port = 0x60;
constexpr uint16_t status_port = 0x64;
constexpr uint8_t self_test_passed = 0x55;
constexpr uint8_t interface_ok = 0x00;
} // namespace

Kbc8042::Kbc8042(Scheduler& scheduler, Now now_us, IrqLine irq12)
    : scheduler_(scheduler), now_us_(std::move(now_us)), irq12_(std::move(irq12)) {}

// The port handlers and scheduled events all capture this object, so they must be withdrawn before
// it goes; the bus and the scheduler have to outlive it.
Kbc8042::~Kbc8042() {
    if (bus_)
        for (int h : handles_)
            bus_->unmap(h);
    for (EventId id : deliveries_)
        scheduler_.cancel(id);
    if (pull_scheduled_) scheduler_.cancel(pull_event_);
}

void Kbc8042::map(PortBus& bus) {
    bus_ = &bus;
    handles_[0] = bus.map(
        data_port, data_port, [this](uint16_t) { return read_data(); },
        [this](uint16_t, uint8_t v) { write_data(v); });
    handles_[1] = bus.map(
        status_port, status_port, [this](uint16_t) { return read_status(); },
        [this](uint16_t, uint8_t v) { write_command(v); });
}

uint8_t Kbc8042::read_status() const {
    uint8_t s = status_unlocked;
    if (obf_) s |= status_obf;
    if (obf_ && aux_obf_) s |= status_aux_obf;
    if (command_byte_ & cb_system) s |= status_system;
    if (last_was_command_) s |= status_command;
    if (timeout_) s |= status_timeout;
    return s;
}

// Reading an empty buffer returns the last byte again and changes nothing.
uint8_t Kbc8042::read_data() {
    uint8_t v = output_;
    if (obf_) {
        obf_ = false;
        aux_obf_ = false;
        timeout_ = false;
        // The line drops here and the next byte comes a cable time later, so each byte gives IRQ
        // 12 a fresh rising edge.
        update_irq();
        schedule_pull();
    }
    return v;
}

void Kbc8042::write_command(uint8_t value) {
    last_was_command_ = true;
    // A new command discards an earlier one still waiting for its argument.
    pending_command_ = 0;
    switch (value) {
    case cmd_read_command_byte:
        put_output(command_byte_, false);
        break;
    case cmd_write_command_byte:
    case cmd_write_aux:
    case cmd_write_aux_output:
        pending_command_ = value;
        break;
    case cmd_disable_aux:
        command_byte_ |= cb_aux_disabled;
        break;
    case cmd_enable_aux:
        command_byte_ &= static_cast<uint8_t>(~cb_aux_disabled);
        // Device bytes held back while the port was disabled start to flow again here.
        pull_aux();
        break;
    case cmd_test_aux:
        put_output(interface_ok, false);
        break;
    case cmd_self_test:
        put_output(self_test_passed, false);
        break;
    case cmd_test_keyboard:
        put_output(interface_ok, false);
        break;
    case cmd_disable_keyboard:
        command_byte_ |= cb_keyboard_disabled;
        break;
    case cmd_enable_keyboard:
        command_byte_ &= static_cast<uint8_t>(~cb_keyboard_disabled);
        break;
    default:
        break; // other commands do nothing here
    }
}

void Kbc8042::write_data(uint8_t value) {
    last_was_command_ = false;
    uint8_t command = pending_command_;
    pending_command_ = 0;
    switch (command) {
    case cmd_write_command_byte:
        command_byte_ = value;
        // A new command byte may switch the interrupt on or off for a byte already in the buffer,
        // and may enable the port for bytes that are waiting.
        update_irq();
        pull_aux();
        break;
    case cmd_write_aux:
        send_to_device(value);
        break;
    case cmd_write_aux_output:
        // The byte appears as if the device had sent it, IRQ 12 included.
        put_output(value, true);
        break;
    default:
        break; // a byte for the keyboard: there is none to answer
    }
}

// Bytes may overlap on the way: written at 0 and 100 us, they arrive at 900 and 1000 us. The event
// numbers are kept so that the destructor can cancel those still under way.
void Kbc8042::send_to_device(uint8_t byte) {
    EventId id = scheduler_.schedule_at(now_us_() + aux_byte_time_us, [this, byte] {
        // Every byte takes the same time, so the one arriving is the oldest.
        if (!deliveries_.empty()) deliveries_.erase(deliveries_.begin());
        if (to_device_) {
            if (trace_) trace_->byte(now_us_(), "PS/2", false, byte);
            to_device_(byte);
        } else {
            // The controller's own answer queues behind earlier device bytes and carries the
            // timeout flag into the status.
            aux_waiting_.push_back(Waiting{aux_resend, true});
            pull_aux();
        }
    });
    deliveries_.push_back(id);
}

void Kbc8042::aux_device_sends(uint8_t byte) {
    if (trace_) trace_->byte(now_us_(), "PS/2", true, byte);
    aux_waiting_.push_back(Waiting{byte, false});
    pull_aux();
}

void Kbc8042::pull_aux() {
    if (obf_ || (command_byte_ & cb_aux_disabled) || aux_waiting_.empty()) return;
    Waiting w = aux_waiting_.front();
    aux_waiting_.pop_front();
    put_output(w.byte, true, w.timed_out);
}

// At most one pull is pending. If it finds the buffer full again or the port disabled, pull_aux
// leaves the queue alone, and the next read or enable carries on.
void Kbc8042::schedule_pull() {
    if (pull_scheduled_ || aux_waiting_.empty()) return;
    pull_scheduled_ = true;
    pull_event_ = scheduler_.schedule_at(now_us_() + aux_byte_time_us, [this] {
        pull_scheduled_ = false;
        pull_aux();
    });
}

void Kbc8042::put_output(uint8_t byte, bool aux, bool timed_out) {
    output_ = byte;
    obf_ = true;
    aux_obf_ = aux;
    timeout_ = timed_out;
    update_irq();
}

void Kbc8042::update_irq() {
    bool level = obf_ && aux_obf_ && (command_byte_ & cb_aux_irq);
    // The callback hears only changes of level, so calling this after any state change costs
    // nothing.
    if (level == irq12_level_) return;
    irq12_level_ = level;
    if (irq12_) irq12_(level);
}

} // namespace pc
