// BIOS pointing-device services (INT 15h, AH = C2h) and the BIOS IRQ 12
// handler, on top of the 8042's aux port.
//
//   AL = 00h  enable (BH = 1) / disable (BH = 0) the device
//        01h  reset; BL, BH = the bytes the device sends after its acknowledge
//        02h  sample rate (BH = 0..6: 10, 20, 40, 60, 80, 100, 200 per second)
//        03h  resolution (BH = 0..3)
//        04h  device type in BH
//        05h  initialise with packet size BH (1 to 8)
//        06h  extended: BH = 0 status in BL, CL, DL; 1 scaling 1:1; 2 scaling 2:1
//        07h  device handler at ES:BX (far-called with status, X, Y, Z)
//
// Status in AH, carry set when it is not 0: 1 invalid function, 2 invalid
// input, 3 interface error (no answer), 4 resend asked for, 5 no device
// handler installed.
//
// The IRQ 12 handler reads port 0x60, gathers a packet and, while the device
// is enabled and a handler is set, far-calls the handler with it, then sends
// the end-of-interrupt to both interrupt controllers.
#pragma once

#include <cstdint>

#include "pc/kbc8042.h"
#include "pc/pc.h"

namespace pc {

class Machine;

namespace aux_status {
inline constexpr uint8_t ok = 0;
inline constexpr uint8_t invalid_function = 1;
inline constexpr uint8_t invalid_input = 2;
inline constexpr uint8_t interface_error = 3;
inline constexpr uint8_t resend = 4;
inline constexpr uint8_t no_handler = 5;
} // namespace aux_status

class BiosAux {
  public:
    // How long the BIOS waits for each answer of the device.
    static constexpr uint64_t answer_timeout_us = 25000;

    BiosAux(Machine& machine, Kbc8042& kbc);
    BiosAux(const BiosAux&) = delete;
    BiosAux& operator=(const BiosAux&) = delete;

    // Takes over INT 15h (functions other than C2h answer "unsupported":
    // AH = 86h with carry) and points vector 74h (IRQ 12) at the handler.
    void install();

    void service(Regs& r);
    void irq12();

    bool enabled() const { return enabled_; }
    uint8_t packet_size() const { return packet_size_; }
    FarPtr handler() const { return handler_; }

  private:
    // Sends `byte` to the device and returns its answer (0xFA acknowledge,
    // 0xFE resend, 0xFC error), or -1 when none came.
    int device_command(uint8_t byte);
    int device_byte(); // a further byte of an answer, or -1
    uint8_t status_of(int answer) const;
    uint8_t command(uint8_t byte);                   // status of a one-byte command
    uint8_t command_with(uint8_t byte, uint8_t arg); // status of a command with its argument
    void set_command_byte(uint8_t value);
    void unmask_irq12();

    Machine& machine_;
    Kbc8042& kbc_;
    FarPtr handler_;
    bool enabled_ = false;
    uint8_t packet_size_ = 3;
    uint8_t packet_[8] = {};
    uint8_t packet_fill_ = 0;
    bool last_timed_out_ = false;
};

} // namespace pc
