// The 8259 interrupt controller pair: primary at ports 0x20/0x21 (IRQ 0-7,
// vectors 08h-0Fh), secondary at 0xA0/0xA1 (IRQ 8-15, vectors 70h-77h),
// cascaded on IRQ 2. Edge-triggered: a request is latched in IRR when its
// line rises and has to stay up until the CPU acknowledges it (a line that
// falls first withdraws its request); the acknowledge moves it to ISR; a
// non-specific EOI clears the highest-priority ISR bit. A handler that never
// sends its EOI blocks its own and every lower-priority interrupt, as on the
// real machine.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

class Pic8259 {
  public:
    explicit Pic8259(uint8_t vector_base) : vector_base_(vector_base) {}

    void set_line(int line, bool level);
    // A request from a source that holds its line up until it is
    // acknowledged (the timer's output, a test's single request).
    void pulse_line(int line);
    // Highest-priority request that is unmasked and above everything in
    // service, or -1.
    int pending() const;
    // Acknowledge: moves `line` from IRR to ISR, returns its vector.
    uint8_t acknowledge(int line);

    uint8_t read(bool odd_port);
    void write(bool odd_port, uint8_t value);

    uint8_t imr() const { return imr_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }

  private:
    uint8_t vector_base_;
    uint8_t imr_ = 0xFF;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t levels_ = 0;
    bool read_isr_ = false;
    int init_step_ = 0; // ICW2..ICW4 expected after ICW1
    bool icw4_needed_ = false;
    bool single_ = false;
};

// The pair as the CPU sees it.
class PicPair {
  public:
    PicPair() : primary_(0x08), secondary_(0x70) {}

    // Raises or lowers IRQ line 0-15.
    void set_irq(int irq, bool level);
    // One request that stays until the CPU takes it.
    void pulse_irq(int irq);
    // The vector of the interrupt the CPU would take now, acknowledging it,
    // or nothing when no request is deliverable.
    std::optional<uint8_t> acknowledge();
    bool has_pending() const;

    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);

    Pic8259& primary() { return primary_; }
    Pic8259& secondary() { return secondary_; }

  private:
    void update_cascade();
    Pic8259 primary_;
    Pic8259 secondary_;
};

} // namespace pc
