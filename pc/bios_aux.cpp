/*
 * Serves INT 15h, AH = C2h, by turning each subfunction into commands for the pointing device
 * behind the 8042 and the device's answer into a status in AH and carry. A command and its
 * acknowledgement are polled with the aux interrupt off, while movement data arrives byte by byte
 * through irq12, which builds packets for the installed handler. Both paths share enabled_,
 * packet_size_ and packet_fill_. A caller has to install a handler (07h) before enabling (00h); a
 * disable, a reset or 05h stops delivery until the next successful enable.
 */
#include "pc/bios_aux.h"

#include "pc/machine.h"

namespace pc {

using namespace aux_status;

namespace {
// Device commands of a PS/2 pointing device.
constexpr uint8_t dev_set_scaling_1 = 0xE6;
constexpr uint8_t dev_set_scaling_2 = 0xE7;
constexpr uint8_t dev_set_resolution = 0xE8;
constexpr uint8_t dev_status_request = 0xE9;
constexpr uint8_t dev_get_id = 0xF2;
constexpr uint8_t dev_set_rate = 0xF3;
constexpr uint8_t dev_enable = 0xF4;
constexpr uint8_t dev_disable = 0xF5;
constexpr uint8_t dev_set_defaults = 0xF6;
constexpr uint8_t dev_reset = 0xFF;
constexpr uint8_t ack = 0xFA;
constexpr uint8_t error = 0xFC;
constexpr uint8_t unsupported = 0x86;
constexpr uint8_t irq12_vector = 0x74;
constexpr uint8_t irq12_mask_bit = 0x10; // bit 4 of the secondary's mask
constexpr uint8_t sample_rates[7] = {10, 20, 40, 60, 80, 100, 200};
} // namespace

BiosAux::BiosAux(Machine& machine, Kbc8042& kbc) : machine_(machine), kbc_(kbc) {}

void BiosAux::install() {
    machine_.set_service(0x15, [this](Regs& r) { service(r); });
    machine_.set_vector(irq12_vector, machine_.register_bios_routine([this] { irq12(); }));
}

void BiosAux::set_command_byte(uint8_t value) {
    kbc_.write_command(kbc::cmd_write_command_byte);
    kbc_.write_data(value);
}

void BiosAux::unmask_irq12() {
    uint8_t imr = machine_.pic().read_port(0xA1);
    machine_.pic().write_port(0xA1, static_cast<uint8_t>(imr & ~irq12_mask_bit));
}

// Polls until a byte marked as coming from the aux port is ready, for up to 25 ms of machine time.
// Each call starts its own deadline, so three reads from a silent device can take 75 ms.
int BiosAux::device_byte() {
    uint64_t deadline = machine_.now_us() + answer_timeout_us;
    for (;;) {
        uint8_t s = kbc_.read_status();
        if ((s & kbc::status_obf) && (s & kbc::status_aux_obf)) {
            // The controller's own 0xFE for a byte no device took.
            last_timed_out_ = s & kbc::status_timeout;
            return kbc_.read_data();
        }
        if (s & kbc::status_obf) kbc_.read_data(); // a controller byte nobody asked for
        // Inside an interrupt routine time cannot move on: give up at once.
        if (machine_.now_us() >= deadline || machine_.in_interrupt()) return -1;
        machine_.idle();
    }
}

int BiosAux::device_command(uint8_t byte) {
    // The device's answer is read here, not by the IRQ 12 handler.
    uint8_t saved = kbc_.command_byte();
    set_command_byte(static_cast<uint8_t>((saved & ~kbc::cb_aux_irq) & ~kbc::cb_aux_disabled));
    kbc_.write_command(kbc::cmd_write_aux);
    kbc_.write_data(byte);
    int answer = -1;
    last_timed_out_ = false;
    // A device that never stops sending gets no longer than a silent one.
    const uint64_t give_up = machine_.now_us() + answer_timeout_us;
    // Each device_byte call may itself wait 25 ms, so a stray byte arriving just before give_up
    // can stretch the command to nearly 50 ms.
    for (;;) {
        int b = device_byte();
        if (b < 0) break;
        // A device that was sending data may have a packet in flight.
        if (b == ack || b == kbc::aux_resend || b == error) {
            // FEh may come from the controller instead of the device; the timeout flag then turns
            // it into -1, so the caller gets interface_error and not resend.
            answer = last_timed_out_ ? -1 : b;
            break;
        }
        if (machine_.now_us() >= give_up) break;
    }
    // The interrupt bit comes back as it was, but the aux port stays enabled even if it was
    // disabled before the command.
    set_command_byte(static_cast<uint8_t>(saved & ~kbc::cb_aux_disabled));
    return answer;
}

uint8_t BiosAux::status_of(int answer) const {
    if (answer == ack) return ok;
    if (answer == kbc::aux_resend) return resend;
    return interface_error;
}

uint8_t BiosAux::command(uint8_t byte) {
    return status_of(device_command(byte));
}

uint8_t BiosAux::command_with(uint8_t byte, uint8_t arg) {
    // The argument travels as a second device command with its own acknowledgement. It is held
    // back when the first byte was refused, since the device could then take it for a command.
    uint8_t s = command(byte);
    return s == ok ? command(arg) : s;
}

void BiosAux::service(Regs& r) {
    if (r.ah() != 0xC2) {
        r.set_ah(unsupported);
        r.carry = true;
        return;
    }
    uint8_t status = ok;
    switch (r.al()) {
    case 0x00: // enable / disable
        if (r.bh() == 1) {
            if (handler_ == FarPtr{}) {
                status = no_handler;
                break;
            }
            kbc_.write_command(kbc::cmd_enable_aux);
            status = command(dev_enable);
            if (status == ok) {
                // The interrupt is switched on only after the acknowledgement, so a refused enable
                // leaves it alone. Emptying the packet makes the next byte to arrive count as the
                // first of a packet.
                enabled_ = true;
                packet_fill_ = 0;
                set_command_byte(kbc_.command_byte() | kbc::cb_aux_irq);
                unmask_irq12();
            }
        } else if (r.bh() == 0) {
            status = command(dev_disable);
            enabled_ = false;
        } else {
            status = invalid_input;
        }
        break;
    case 0x01: { // reset
        status = command(dev_reset);
        enabled_ = false;
        packet_fill_ = 0;
        if (status == ok) {
            int first = device_byte();
            // The second byte is not waited for when the first never came. A missing byte is
            // returned as 0 while the status stays ok.
            int second = first >= 0 ? device_byte() : -1;
            r.set_bl(first >= 0 ? static_cast<uint8_t>(first) : 0);
            r.set_bh(second >= 0 ? static_cast<uint8_t>(second) : 0);
        }
        break;
    }
    case 0x02: // sample rate
        if (r.bh() > 6) {
            status = invalid_input;
            break;
        }
        status = command_with(dev_set_rate, sample_rates[r.bh()]);
        break;
    case 0x03: // resolution
        if (r.bh() > 3) {
            status = invalid_input;
            break;
        }
        status = command_with(dev_set_resolution, r.bh());
        break;
    case 0x04: { // device type
        status = command(dev_get_id);
        if (status == ok) {
            int id = device_byte();
            r.set_bh(id >= 0 ? static_cast<uint8_t>(id) : 0);
        }
        break;
    }
    case 0x05: // initialise with a packet size
        if (r.bh() < 1 || r.bh() > 8) {
            status = invalid_input;
            break;
        }
        // The limit of 8 matches the size of packet_, which irq12 fills without a check of its
        // own. The size is kept even when the device refuses the command below.
        packet_size_ = r.bh();
        packet_fill_ = 0;
        enabled_ = false;
        status = command(dev_set_defaults);
        break;
    case 0x06: // extended commands
        if (r.bh() == 0) {
            status = command(dev_status_request);
            if (status == ok) {
                int a = device_byte(), b = device_byte(), c = device_byte();
                r.set_bl(a >= 0 ? static_cast<uint8_t>(a) : 0);
                r.set_cl(b >= 0 ? static_cast<uint8_t>(b) : 0);
                r.set_dl(c >= 0 ? static_cast<uint8_t>(c) : 0);
            }
        } else if (r.bh() == 1 || r.bh() == 2) {
            status = command(r.bh() == 1 ? dev_set_scaling_1 : dev_set_scaling_2);
        } else {
            status = invalid_function;
        }
        break;
    case 0x07: // device handler
        handler_ = FarPtr{r.bx, r.es};
        break;
    default:
        status = invalid_function;
        break;
    }
    r.set_ah(status);
    r.carry = status != ok;
}

void BiosAux::irq12() {
    // The byte is read even when it will be dropped, because the 8042 passes on nothing more until
    // its output buffer is emptied.
    uint8_t byte = kbc_.read_data();
    if (enabled_ && !(handler_ == FarPtr{})) {
        packet_[packet_fill_++] = byte;
        if (packet_fill_ >= packet_size_) {
            packet_fill_ = 0;
            if (DeviceHandler h = machine_.device_routine_at(handler_)) {
                // Positions beyond the packet size are passed as 0, so Z is 0 with the default
                // size of 3. Above a size of 4 the later bytes are gathered but not handed over.
                uint16_t x = packet_size_ > 1 ? packet_[1] : 0;
                uint16_t y = packet_size_ > 2 ? packet_[2] : 0;
                uint16_t z = packet_size_ > 3 ? packet_[3] : 0;
                h(packet_[0], x, y, z);
            }
        }
    }
    // IRQ 12 reaches the processor through the secondary controller and its cascade into the
    // primary, so each must be told that the interrupt has ended.
    machine_.pic().write_port(0xA0, 0x20);
    machine_.pic().write_port(0x20, 0x20);
}

} // namespace pc
