// Configuration of the simulated controllers from one text (the value of
// ORVICAL_SIM): controllers separated by ';', each a list of key=value
// pairs separated by ',' (or ':'):
//
//   model=QS3,port=COM2,baud=9600,format=8N1,firmware=2.10,seed=1;model=ZR-B,port=PS2
//
// Keys:
//   model     UNKNOWN QS3 QS PX7 K0 K1 K4 QS3V N8811 N8810 N8840 DEEPPANE OV620
//             ZR-B "ZR-B PX8" (or ZR-B_PX8); case does not matter. Default QS3.
//   port      COM1 to COM8, PS2, or a UART base address in hexadecimal (2E8,
//             0x2E8 or 2E8H). Default COM1.
//   base      the same as port with a hexadecimal base address.
//   irq       2 to 15; defaults to the port's usual IRQ (COM1 4, COM2 3,
//             COM3 5, COM4 7, COM5 9, COM6 10, COM7 11, COM8 15). Needed
//             for a base address that is no COM port's.
//   baud      1200, 2400, 4800, 9600 (default) or 19200.
//   format    8N1 (default) 7N2 8N2 7E1 7E2 8E1 7O1 7O2 8O1, also written
//             parity first (N81, E71).
//   firmware  version such as 2.10 or 2.1, optionally with a revision letter
//             (2.1A); 1.00 to 99.99. Default: the model's own.
//   block     the letter the controller gives as its block-1 revision
//             (A to Z); default: the model's own.
//   selftest  self-test result code, two hexadecimal digits (40 = passed;
//             bits 0 RAM, 1 ROM, 2 AtoD, 3 NOVRAM, 4 ASIC).
//   seed      decimal number for everything the controller makes up
//             (sensor serial number, coefficients). Default 1.
//   touch     touches the sensor feels, played over and over: touches
//             separated by '+', each X/Y, X/Y/N or X/Y/N/Q. X and Y are
//             0 to 2047 (y grows upward); N, 1 to 1000 (default 10), is the
//             number of samples the finger stays down (one report each in
//             stream mode, about 10 ms apart); Q, 0 to 60000 ms (default
//             500), is how long the line must have been quiet (nothing
//             received, nothing left to send) before the touch begins.
//             Example: touch=1024/1024/20+100/1900/5/2000. The reports
//             follow the controller's report format and mode at the time;
//             a character from the host cuts the touch in progress, which
//             starts over once the line has been quiet again. Default: none.
//   noise     noise levels of operating frequencies, joined by '+': each
//             CODE/LEVEL or CODE/CODE2/LEVEL, the frequency code (and the
//             second code of the QS3 family, byte 14 of block 1) as block 1
//             holds it or "FQ" gives it, in decimal, and LEVEL, 0 to 500 with
//             up to three decimals, the mean distance of the raw readings
//             from their average. Frequencies not listed get a level between
//             2 and 6 from the seed. Default: those levels, and 0.5 at one
//             frequency of the model (noise_quiet_codes).
//   badframes every Nth raw frame after "FR" carries a non-zero status (1 = all,
//             0 = none, the default).
//   badstart  the first N raw frames after "FR" carry a non-zero status
//             (default 0).
//   frames    raw frames of the QS family: short (7 bytes, default), long
//             (32 bytes), long12 (12 bytes; the unit type then carries the
//             'R' of the variant that sends them).
//   fq        the ZR-B family's finger frequency code at power-up, decimal 1
//             to 255 (default 40); fqpen the same of the ZR-B PX8's pen
//             frequency (default 192).
//   mute      commands the controller takes without any answer, joined by
//             '+' (mute=FQF00+QW).
//             These touches bypass the sensor: the reports carry X and Y as
//             given, and so does the calibrated-raw output.
//   orient, offset, scale, bow, keystone, jitter, cable
//             the sensor in front of the display, for touches at display
//             pixels (sim/sensor.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/line.h"
#include "sim/models.h"
#include "sim/sensor.h"

namespace sim {

enum class PortKind : uint8_t { com, custom, ps2 };

struct PortPlace {
    PortKind kind = PortKind::com;
    uint16_t base = 0x3F8; // 0x60 for the mouse port
    uint8_t irq = 4;       // 12 for the mouse port
    uint8_t com = 1;       // 1-8 for a COM port, else 0

    bool operator==(const PortPlace&) const = default;
};

// One scripted touch: where, how many samples, and the quiet time before.
struct TouchPoint {
    uint16_t x = 0, y = 0;
    uint16_t samples = 10;
    uint32_t quiet_ms = 500;
    // x and y are a pixel of the display: the touch goes through the sensor
    // and the controller's calibration.
    bool on_display = false;
    // A finger held down (Controller::finger_down) until it lifts: its
    // samples go on until then; lift_at is the packet that reports the
    // lift-off, -1 while the finger is down.
    bool held = false;
    int32_t lift_at = -1;

    bool operator==(const TouchPoint&) const = default;
};

inline constexpr uint16_t touch_coordinate_max = 2047;
inline constexpr uint16_t touch_samples_max = 1000;
inline constexpr uint32_t touch_quiet_max_ms = 60000;
inline constexpr size_t touch_script_max = 64;

// A noise level at one operating frequency; code2 -1 matches any second
// code.
struct NoiseLevel {
    uint8_t code = 0;
    int16_t code2 = -1;
    float level = 0;

    bool operator==(const NoiseLevel&) const = default;
};
inline constexpr float noise_level_max = 500;
inline constexpr size_t noise_levels_max = 64;
inline constexpr size_t mute_max = 16;
inline constexpr size_t mute_command_max = 20;

// Raw frames of the QS family.
enum class RawFrames : uint8_t { short_, long_, long12 };

struct ControllerConfig {
    Model model = Model::qs3;
    PortPlace port;
    LineSettings line;
    uint16_t firmware = 0;   // version x 100; 0: the model's own
    char revision = 0;       // firmware revision letter, or 0
    char block_revision = 0; // 0: the model's own
    int self_test = -1;      // 0-255; -1: passed, as the model reports it
    uint64_t seed = 1;
    std::vector<TouchPoint> touches; // played in order, then again from the first
    std::vector<NoiseLevel> noise;   // empty: the default levels
    uint32_t bad_frames = 0;         // every Nth raw frame has a non-zero status
    uint32_t bad_start = 0;          // so have the first N of each stream
    RawFrames frames = RawFrames::short_;
    uint8_t fq_finger = 40; // ZR-B family frequency codes at power-up
    uint8_t fq_pen = 192;
    std::vector<std::string> mute; // commands never answered
    SensorConfig sensor;
};

// UART base addresses of COM1 to COM8.
inline constexpr uint16_t com_bases[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x2E0, 0x2F0, 0x3E0, 0x3F0};
inline constexpr uint8_t com_irqs[8] = {4, 3, 5, 7, 9, 10, 11, 15};

// Parses `text` into `out` (replacing its contents). Empty items are
// skipped, so "" gives no controllers. On error returns false with a
// message (no trailing newline) that names the controller and the key.
bool parse_config(std::string_view text, std::vector<ControllerConfig>& out, std::string& error);

// "QS3 on COM2 at 9600 8N1", "ZR-B on the mouse port".
std::string describe(const ControllerConfig& config);

} // namespace sim
