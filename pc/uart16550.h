// The 8250/16450/16550 UART at eight consecutive ports (offsets and bits in
// pc/uart_registers.h).
//
// Interrupt causes are kept as a set of pending bits; one function applies
// the fixed priority (line status, received data / character time-out,
// transmitter empty, modem status) and moves the IRQ line only when the
// result changes. MCR OUT2 gates the line to the interrupt controller.
// The register logic knows nothing of its far end: bytes go out and come in
// through a SerialLine, which also times them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/trace.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"
#include "pc/serial_line.h"
#include "pc/uart_registers.h"

namespace pc {

enum class UartModel : uint8_t {
    uart_8250,   // no FIFO, no scratch register
    uart_16450,  // scratch register, no FIFO
    uart_16550,  // FIFO whose IIR shows it as unusable (bits 7-6 = 10)
    uart_16550a, // working 16-byte FIFOs
};

class Uart16550 final : public LinePeer {
  public:
    using Now = std::function<uint64_t()>;
    using IrqLine = std::function<void(bool level)>;

    // The UART sends and receives on the uart side of `line`.
    Uart16550(Scheduler& scheduler, Now now_us, IrqLine irq, SerialLine& line,
              UartModel model = UartModel::uart_16550a);
    ~Uart16550() override;
    Uart16550(const Uart16550&) = delete;
    Uart16550& operator=(const Uart16550&) = delete;

    // Claims base..base+7 on `bus` (unmapped again on destruction).
    void map(PortBus& bus, uint16_t base);

    uint8_t read(unsigned reg);
    void write(unsigned reg, uint8_t value);

    // State for inspection (tests, diagnostics); reading these has no side
    // effects.
    UartModel model() const { return model_; }
    uint16_t divisor() const { return divisor_; }
    uint8_t ier() const { return ier_; }
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t fcr() const { return fcr_; }
    bool fifo_enabled() const { return fifo_on_; }
    unsigned rx_trigger_level() const { return trigger_; }
    bool irq_level() const { return irq_level_; }
    size_t rx_waiting() const { return rx_.size(); }
    LineSettings line_settings() const;

    // Every byte sent and received from now on goes into `trace` (null:
    // none) under the name `port`.
    void set_trace(host::LineTrace* trace, std::string port) {
        trace_ = trace;
        trace_port_ = std::move(port);
    }

    // LinePeer
    void receive(const LineByte& byte) override;
    void peer_modem_changed(uint8_t lines) override;

  private:
    host::LineTrace* trace_ = nullptr;
    std::string trace_port_;

    // A FIFO of the chip, or its one holding register: at most 16 entries,
    // in place.
    template <class T> class Fifo {
      public:
        static constexpr size_t capacity = 16;
        bool empty() const { return size_ == 0; }
        size_t size() const { return size_; }
        const T& operator[](size_t i) const { return slots_[(head_ + i) % capacity]; }
        const T& front() const { return slots_[head_]; }
        T& back() { return slots_[(head_ + size_ - 1) % capacity]; }
        // Only with room left (the callers keep to their FIFO's size).
        void push_back(const T& v) { slots_[(head_ + size_++) % capacity] = v; }
        void pop_front() {
            head_ = (head_ + 1) % capacity;
            --size_;
        }
        void clear() { head_ = size_ = 0; }

      private:
        std::array<T, capacity> slots_{};
        size_t head_ = 0;
        size_t size_ = 0;
    };
    struct RxEntry {
        uint8_t value;
        uint8_t errors; // LSR bits parity, framing, break
    };
    bool has_fifo() const {
        return model_ == UartModel::uart_16550 || model_ == UartModel::uart_16550a;
    }
    unsigned rx_capacity() const { return fifo_on_ ? 16u : 1u; }
    unsigned tx_capacity() const { return fifo_on_ ? 16u : 1u; }
    uint8_t pending_cause() const; // IIR low bits of the cause to report now
    void update_irq();
    void apply_line_settings();
    void start_transmitter(uint64_t from_us);
    void transmitter_done(uint64_t ended_us);
    void latch_top_errors();
    void restart_timeout();
    uint8_t modem_inputs() const;
    void set_modem_inputs(uint8_t inputs);
    void write_fcr(uint8_t value);
    void write_mcr(uint8_t value);

    Scheduler& scheduler_;
    Now now_us_;
    IrqLine irq_;
    SerialLine& line_;
    UartModel model_;
    PortBus* bus_ = nullptr;
    int bus_handle_ = 0;

    uint16_t divisor_ = 12; // 9600 baud, as the BIOS leaves a COM port
    uint8_t ier_ = 0;
    uint8_t lcr_ = 0x03;
    uint8_t mcr_ = 0;
    uint8_t fcr_ = 0;
    uint8_t scratch_ = 0;
    bool fifo_on_ = false;
    unsigned trigger_ = 1;

    Fifo<RxEntry> rx_;
    uint8_t rbr_ = 0;        // the byte last read from the receiver
    uint8_t lsr_errors_ = 0; // OE, PE, FE, BI until LSR is read
    struct TxEntry {
        uint8_t value;
        uint64_t written_us; // no frame of it starts before it was written
    };
    Fifo<TxEntry> tx_;
    bool shifting_ = false;
    EventId shift_event_ = 0;
    bool thre_pending_ = false;
    bool timeout_pending_ = false;
    EventId timeout_event_ = 0;
    bool timeout_scheduled_ = false;
    uint8_t msr_deltas_ = 0;
    uint8_t modem_in_ = 0; // CTS, DSR, RI, DCD as last seen
    bool irq_level_ = false;
    LineSettings applied_;
};

} // namespace pc
