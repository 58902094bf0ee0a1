#include "pc/pic.h"

namespace pc {

namespace {
constexpr uint8_t icw1_flag = 0x10;
constexpr uint8_t icw1_icw4 = 0x01;
constexpr uint8_t icw1_single = 0x02;
constexpr uint8_t ocw3_flag = 0x08;
constexpr uint8_t ocw3_read_register = 0x02;
constexpr uint8_t ocw3_select_isr = 0x01;
constexpr uint8_t ocw2_eoi = 0x20;
constexpr uint8_t ocw2_specific = 0x40;
constexpr int cascade_line = 2;
} // namespace

void Pic8259::set_line(int line, bool level) {
    uint8_t bit = static_cast<uint8_t>(1u << line);
    bool was = levels_ & bit;
    if (level && !was) irr_ |= bit; // rising edge latches the request
    // Falling before the acknowledge takes the request back. Above all
    // this keeps IRQ 2 honest: the secondary's output drops when its request
    // goes away (masked, or withdrawn by its device), and a request left
    // latched on IRQ 2 would hold off IRQ 3-7 with nothing to deliver.
    if (!level && was) irr_ &= static_cast<uint8_t>(~bit);
    if (level)
        levels_ |= bit;
    else
        levels_ &= static_cast<uint8_t>(~bit);
}

void Pic8259::pulse_line(int line) {
    uint8_t bit = static_cast<uint8_t>(1u << line);
    if (!(levels_ & bit)) irr_ |= bit;
}

int Pic8259::pending() const {
    uint8_t req = irr_ & static_cast<uint8_t>(~imr_);
    for (int line = 0; line < 8; ++line) {
        uint8_t bit = static_cast<uint8_t>(1u << line);
        if (isr_ & bit) return -1; // fully nested: nothing at or below this
        if (req & bit) return line;
    }
    return -1;
}

uint8_t Pic8259::acknowledge(int line) {
    uint8_t bit = static_cast<uint8_t>(1u << line);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
    return static_cast<uint8_t>(vector_base_ + line);
}

uint8_t Pic8259::read(bool odd_port) {
    if (odd_port) return imr_;
    return read_isr_ ? isr_ : irr_;
}

void Pic8259::write(bool odd_port, uint8_t value) {
    if (!odd_port) {
        if (value & icw1_flag) { // ICW1: start of initialisation
            imr_ = 0;
            isr_ = 0;
            irr_ = 0;
            read_isr_ = false;
            icw4_needed_ = value & icw1_icw4;
            single_ = value & icw1_single;
            init_step_ = 1;
            return;
        }
        if (value & ocw3_flag) { // OCW3
            if (value & ocw3_read_register) read_isr_ = value & ocw3_select_isr;
            return;
        }
        if (value & ocw2_eoi) { // OCW2 EOI
            if (value & ocw2_specific) {
                isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
            } else {
                for (int line = 0; line < 8; ++line) {
                    uint8_t bit = static_cast<uint8_t>(1u << line);
                    if (isr_ & bit) {
                        isr_ &= static_cast<uint8_t>(~bit);
                        break;
                    }
                }
            }
        }
        return;
    }
    switch (init_step_) {
    case 1: // ICW2: vector base
        vector_base_ = value & 0xF8;
        init_step_ = single_ ? (icw4_needed_ ? 3 : 0) : 2;
        return;
    case 2: // ICW3: cascade wiring
        init_step_ = icw4_needed_ ? 3 : 0;
        return;
    case 3: // ICW4: mode
        init_step_ = 0;
        return;
    default:
        imr_ = value; // OCW1
    }
}

void PicPair::set_irq(int irq, bool level) {
    if (irq < 8)
        primary_.set_line(irq, level);
    else
        secondary_.set_line(irq - 8, level);
    update_cascade();
}

void PicPair::pulse_irq(int irq) {
    if (irq < 8)
        primary_.pulse_line(irq);
    else
        secondary_.pulse_line(irq - 8);
    update_cascade();
}

void PicPair::update_cascade() {
    // The secondary's INT output drives the primary's IRQ 2 input.
    primary_.set_line(cascade_line, secondary_.pending() >= 0);
}

bool PicPair::has_pending() const {
    int line = primary_.pending();
    if (line < 0) return false;
    if (line == cascade_line) return secondary_.pending() >= 0;
    return true;
}

std::optional<uint8_t> PicPair::acknowledge() {
    int line = primary_.pending();
    if (line < 0) return std::nullopt;
    if (line == cascade_line) {
        int sec = secondary_.pending();
        if (sec < 0) return std::nullopt; // spurious: the request went away
        primary_.acknowledge(line);
        uint8_t v = secondary_.acknowledge(sec);
        update_cascade();
        return v;
    }
    return primary_.acknowledge(line);
}

uint8_t PicPair::read_port(uint16_t port) {
    return (port & 0xFE) == 0xA0 ? secondary_.read(port & 1) : primary_.read(port & 1);
}

void PicPair::write_port(uint16_t port, uint8_t value) {
    if ((port & 0xFE) == 0xA0)
        secondary_.write(port & 1, value);
    else
        primary_.write(port & 1, value);
    update_cascade();
}

} // namespace pc
