// A simulated touch controller at the byte level: it takes the characters a
// host sends on its line, answers the command lines it understands, and
// hands out its reply characters with the times they start on the wire.
//
// Framing: a command line is SOH (0x01), text, CR (0x0D); every reply is
// SOH, a status character ("0" accepted, "1" refused) or a text, CR. Data
// lines that follow "SP1", "SP2" and "SP4" come without SOH. A character
// received with a line error spoils its whole line, which is then dropped
// without an answer, as is a line holding anything but printable ASCII:
// what a wrong rate or format turns a command into never gets a reply.
//
// Timing: a reply starts a few milliseconds after the CR that ends its
// command (longer for a reset or a block write) and its characters follow
// one another at the controller's line rate. A command that changes the
// line settings ("RD", a block-1 write with a new rate or format) is
// answered at the old settings; the new ones hold from the end of that
// answer. A line-format command ("PN81") is not answered: the new format
// holds from the CR that ends it.
//
// Pen and finger: the PX7 and ZR-B PX8 keep two block-1 sets. "FO"
// (finger only, the state at power-up) and "PO" (pen only) choose the set
// that "GP1" and "SP1" read and write; "PF" (automatic pen and finger)
// leaves none chosen, and "GP1" and "SP1" are refused until one is.
//
// Touch reports: scripted touches (ControllerConfig::touches, or touch()
// from a test) come out as report packets in the current format ("FT",
// "FD", "FH", "FB"; "CR" raw calibration until "CRD" or a reset) and mode
// ("MS" every sample and the lift-off, "MDU" the first sample and the
// lift-off, "MP" the first sample only, "MQ" and "MI" nothing; "FZ" gives
// nothing either). Packets:
//   Tablet, raw   5 bytes: 0x80 | 0x40 while touching, then for x and y
//                 each (v & 15) << 3 and v >> 4 (v 0-2047; raw: v - 1024 as
//                 11-bit two's complement)
//   Decimal       9 bytes: status, x as three digits 0-999, ',', y the
//                 same, CR
//   Hex           9 bytes: status, x / 2 as three hex digits, ',', y the
//                 same, CR
//   Binary        5 bytes: status, then for x / 2 and y / 2 each 0x40 | the
//                 upper five bits and 0x40 | the lower five
// Status bytes: 0x19 the first report of a touch, 0x1C the following ones,
// 0x18 the lift-off. A character from the host cuts the touch in progress
// (what has not started on the wire is dropped); it starts over once the
// line has been quiet for the touch's quiet time.
//
// Raw output: "FR" starts a stream of raw frames (sim/raw_output.h), one
// after the other at the line rate, until a reset ("R"). Their readings
// carry the noise level of the operating frequency in use (ORVICAL_SIM
// noise=); every Nth has a non-zero status (and readings of 0) with
// badframes=N, and the first N of each stream with badstart=N. XOFF
// (0x13) holds the stream after the character on the wire and XON (0x11)
// lets it go on; replies to commands pass meanwhile. Touches are not
// played while the stream runs.
//
// Operating frequency: the code in block 1 (byte 11, with byte 14 as the
// second code, on the QS3 and QS3V; the low 6 bits of byte 21 on the QS;
// the low 5 bits of byte 27 on the PX7), or on the ZR-B family the code of
// "FQF" (finger) or "FQP" (pen, ZR-B PX8 only): "FQF00" and "FQP00" answer
// the code in use as two hexadecimal digits, any other code is taken and
// answered "0". The register dialogue "QW" (QS3, QS3V, ZR-B) prompts
// "Register= " and "Value= " for two hexadecimal digits each, lines without
// SOH, and ends with CR and the status "0"; register 0x01 holds the
// frequency code and 0x0D the second code until the next reset or block-1
// write.
// The sensor (sim/sensor.h): touches at a pixel of the display (touch_pixel,
// touch_target) go through the sensor's mounting and its reading to the
// controller, which reports them through its extents (block 1) and its
// linearization (block 2); the calibrated-raw output is the reading itself.
//
// Two-point calibration: "CX" (answered "0" by the models that keep
// extents) waits for a touch on a target an eighth in from the lower left
// corner of the picture, then for one on a target an eighth in from the
// upper right. While a finger is down it sends the status "2" (at once, and
// every 2 s while the finger stays), and when it lifts "1" (taken) or "0"
// (refused: the touch is nowhere near a corner of the sensor, or the second
// is not across the picture from the first). After the second touch the
// extents that put both touches on their targets are stored in block 1, or
// the factory extents when either touch was refused. Touches make no
// reports meanwhile; a reset ends the calibration.
//
// On the mouse port the controller talks through the aux channel: it
// acknowledges every character it receives with 0xFA (0xFE, resend, for one
// received with an error), pauses its output after XOFF (0x13) and resumes
// it after XON (0x11); acknowledgements pass even while paused. While raw
// frames stream, XOFF holds only them, as on a serial line.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/config.h"
#include "sim/line.h"
#include "sim/models.h"
#include "sim/raw_output.h"
#include "sim/sensor.h"

namespace sim {

inline constexpr uint8_t soh = 0x01;
inline constexpr uint8_t cr = 0x0D;
inline constexpr uint8_t xon = 0x11;
inline constexpr uint8_t xoff = 0x13;
inline constexpr uint8_t aux_ack = 0xFA;
inline constexpr uint8_t aux_resend = 0xFE;

inline constexpr uint64_t no_output_us = UINT64_MAX;

// Delays from the end of a command to the start of its answer.
inline constexpr uint64_t reply_delay_us = 3000;
inline constexpr uint64_t reset_delay_us = 25000;
inline constexpr uint64_t block_write_delay_us = 40000;
inline constexpr uint64_t factory_delay_us = 60000;
// Report packets of one touch start at least this far apart.
inline constexpr uint64_t report_interval_us = 10000;
// The mouse port: one character every millisecond, acknowledgements 100 us
// after the character they answer.
inline constexpr uint64_t aux_char_us = 1000;
inline constexpr uint64_t aux_ack_delay_us = 100;

inline constexpr size_t block2_size = 50;
inline constexpr size_t block4_size = 60;

// Report formats and modes, numbered as the host's format and mode codes.
enum class ReportFormat : uint8_t { tablet, decimal, hex, zone, binary };
enum class ReportMode : uint8_t { stream, down_up, point, polled, inactive };

// Which parameter set a pen-and-finger model works with: automatic pen and
// finger ("PF"), finger only ("FO") or pen only ("PO").
enum class Sensing : uint8_t { both, finger, pen };

// One line the controller took, in order of arrival.
struct LoggedLine {
    std::string text;
    bool framed; // began with SOH (a command); false for a data line
    uint64_t at_us;
};

class Controller {
  public:
    explicit Controller(const ControllerConfig& config);

    const ControllerConfig& config() const { return config_; }
    Model model() const { return config_.model; }
    const Personality& personality() const { return personality_; }
    bool on_mouse_port() const { return config_.port.kind == PortKind::ps2; }

    // The settings the controller's port runs at, at `now_us`.
    LineSettings line_settings(uint64_t now_us) const;
    // Duration of one of the controller's characters at `now_us`.
    uint64_t char_us(uint64_t now_us) const;
    // When the line settings change next (after the answer to a command
    // that changed them has gone), or no_output_us.
    uint64_t line_change_time_us() const {
        return pending_line_ ? pending_line_at_us_ : no_output_us;
    }

    // One character has arrived complete at `now_us`; `error` says it came
    // with a parity, framing or break error.
    void receive(uint8_t byte, bool error, uint64_t now_us);

    // Start of the next output character on the wire, or no_output_us.
    uint64_t next_output_time_us() const;
    // Takes the next output character when it is due at `now_us`.
    bool next_output(uint64_t now_us, uint8_t& byte);

    const std::vector<LoggedLine>& log() const { return log_; }
    // The texts of the logged lines.
    std::vector<std::string> commands() const;
    void clear_log() { log_.clear(); }

    // Stored state. Block 1 is the set in use (the pen set while pen-only,
    // else the finger set).
    const std::array<uint8_t, block1_max>& block1() const;
    const std::array<uint8_t, block1_max>& block1(Sensing set) const;
    char block_revision() const { return block_revision_; }
    size_t block1_size() const;
    const std::array<uint8_t, block2_size>& block2() const { return block2_; }
    const std::array<uint8_t, block4_size>& block4() const { return block4_; }
    uint16_t firmware() const { return firmware_; }
    uint8_t self_test() const { return self_test_; }
    void set_self_test(uint8_t code) { self_test_ = code; }
    Sensing sensing() const { return sensing_; }
    ReportFormat report_format() const { return format_; }
    ReportMode report_mode() const { return mode_; }
    // Between "CR" and "CRD" (or a reset): raw calibration reports.
    bool calibrated_raw() const { return calibrated_raw_; }

    // A touch at (x, y), 0-2047, down for `samples` samples, played as soon
    // as the output in progress has gone (after the scripted touch in play,
    // if one is), ahead of the rest of the script.
    void touch(uint16_t x, uint16_t y, uint16_t samples, uint64_t now_us);
    // Called when touch() has given the controller new output, so that
    // whatever pumps the output can look at next_output_time_us() again.
    void set_output_listener(std::function<void()> listener) {
        output_listener_ = std::move(listener);
    }
    // The screen the host shows on the display in front of the sensor
    // (640 x 480 until told), and the calibration target it shows there.
    void set_display(uint16_t width, uint16_t height);
    const DisplaySize& display() const { return display_; }
    void show_target(int x, int y);
    void hide_target() { target_shown_ = false; }
    bool target_shown() const { return target_shown_; }
    // A finger on pixel (x, y) of the display for `samples` samples, played
    // as touch() plays its touches.
    void touch_pixel(int x, int y, uint16_t samples, uint64_t now_us);
    // A finger pressed on pixel (x, y) of the display, or moved there while
    // pressed, reported sample after sample as long as it stays down (in
    // stream mode; the first sample and the lift-off in down/up mode, the
    // first in point mode); finger_up lifts it. The pointer of a display
    // that lies on a graphics screen.
    void finger_down(int x, int y, uint64_t now_us);
    void finger_up(uint64_t now_us);
    bool finger_is_down() const { return finger_down_; }
    // A finger on the target shown now; false (and no touch) when none is.
    bool touch_target(uint16_t samples, uint64_t now_us);
    // Where a finger on pixel (x, y) would be reported with the calibration
    // in force, in controller units, without jitter and unclamped.
    SensorPoint report_for_pixel(double x, double y) const;
    // From now on `command` is refused ("1"), as by a controller whose
    // memory behind it has failed.
    void refuse_command(std::string command) { refused_.push_back(std::move(command)); }
    // Between an accepted "CX" and its second touch.
    bool two_point_running() const { return cx_.running; }

    // Touches waiting to be played, the one in play first.
    size_t touches_pending() const { return touches_.size(); }
    // The "UT" answer (empty for a model without one).
    std::string unit_type() const;

    // Raw output and the operating frequency.
    bool raw_output() const { return raw_; }
    FrequencyKey running_frequency() const;
    uint8_t fq_code(Sensing set) const { return set == Sensing::pen ? fq_pen_ : fq_finger_; }
    uint64_t frames_sent() const { return frames_sent_; }
    void set_bad_frames(uint32_t every) { config_.bad_frames = every; }
    // New noise levels, as ORVICAL_SIM noise= gives them, from the next
    // frame on.
    void set_noise(std::vector<NoiseLevel> levels) { config_.noise = std::move(levels); }
    // The next `accepted` block-1 data lines are taken; every one after
    // them is refused. Negative: all are taken (the default).
    void refuse_block1_writes_after(int accepted) { block1_writes_left_ = accepted; }

  private:
    struct Out {
        uint64_t ready_us; // earliest start
        uint64_t at_us;    // start on the wire, after pacing
        uint8_t byte;
        bool ack; // an aux acknowledgement: not held by XOFF
        std::optional<LineSettings> then_line;
        bool report = false;     // part of a touch report
        bool report_end = false; // the last byte of a report packet
        bool raw = false;        // part of a raw frame
        bool raw_end = false;    // the last byte of a raw frame
    };
    enum class Phase : uint8_t { first, more, lift };

    void apply_due(uint64_t now_us);
    void take_byte(uint8_t byte, bool error, uint64_t now_us);
    void end_line(uint64_t now_us);
    void execute(std::string_view command, uint64_t now_us);
    void take_data_line(std::string_view text, uint64_t now_us);
    void reply(std::string_view text, uint64_t delay_us, uint64_t now_us);
    void switch_line_after_reply(const LineSettings& line);
    void queue(uint8_t byte, uint64_t ready_us, bool ack);
    void retime();
    uint64_t output_end_us() const;

    // Touch playback
    int packets_in_touch(const TouchPoint& t) const;
    Phase phase_of(const TouchPoint& t, int packet) const;
    std::string report_packet(uint16_t x, uint16_t y, Phase phase) const;
    void cut_touch(uint64_t now_us);
    void plan_report(uint64_t now_us);
    void add_touch(const TouchPoint& t, uint64_t now_us);

    // The sensor and the two-point calibration
    bool pen_set_in_use() const { return personality_.pen_and_finger && sensing_ == Sensing::pen; }
    Calibration calibration() const;
    SensorPoint sample_reading(const TouchPoint& t);
    std::string touch_packet(const TouchPoint& t, Phase phase);
    std::string two_point_packet(const TouchPoint& t, Phase phase);
    void finish_two_point_touch();

    // Raw output
    void plan_frame(uint64_t now_us);
    void end_raw();
    void send_text(std::string_view text, uint64_t delay_us, uint64_t now_us);
    bool frequency_command(std::string_view c, uint64_t now_us);

    bool has_block1() const { return personality_.block_revision != 0; }
    const Block1Layout* layout() const { return block1_layout(config_.model, block_revision_); }
    std::array<uint8_t, block1_max>& active_set();
    std::string block1_hex() const;
    bool parse_block1_hex(std::string_view hex, std::array<uint8_t, block1_max>& out) const;
    void store_line(std::array<uint8_t, block1_max>& block, const LineSettings& line) const;
    bool line_from_block(const std::array<uint8_t, block1_max>& block, LineSettings& line) const;
    void store_report(std::array<uint8_t, block1_max>& block) const;
    void report_from_block(const std::array<uint8_t, block1_max>& block);
    std::array<uint8_t, block1_max> factory_block1(Sensing set = Sensing::finger) const;
    bool set_chosen() const { return !personality_.pen_and_finger || sensing_ != Sensing::both; }
    bool set_report_format(std::string_view command);
    bool set_report_mode(std::string_view command);

    ControllerConfig config_;
    const Personality& personality_;
    LineSettings line_;
    std::optional<LineSettings> pending_line_;
    uint64_t pending_line_at_us_ = 0;

    // Receiving
    std::string line_buffer_;
    bool in_line_ = false;
    bool line_framed_ = false;
    bool line_spoilt_ = false;
    enum class Awaiting : uint8_t {
        command,
        block1,
        block2,
        block4,
        register_number,
        register_value
    } awaiting_ = Awaiting::command;
    bool swallow_next_ = false;

    // Sending
    std::deque<Out> out_;
    uint64_t wire_free_us_ = 0;
    bool paused_ = false;

    // Stored state
    uint16_t firmware_;
    char revision_;
    char block_revision_;
    uint8_t self_test_;
    std::array<std::array<uint8_t, block1_max>, 2> block1_{}; // [0] finger/both, [1] pen
    std::array<uint8_t, block2_size> block2_{};
    std::array<uint8_t, block4_size> block4_{};
    Sensing sensing_ = Sensing::finger;
    ReportFormat format_ = ReportFormat::tablet;
    ReportMode mode_ = ReportMode::stream;
    bool calibrated_raw_ = false;

    // Touch playback: the touch in play first; packet `next_packet_` of it
    // goes next. `packet_queued_`: one of its packets is in out_.
    std::deque<TouchPoint> touches_;
    int next_packet_ = 0;
    bool packet_queued_ = false;
    bool touch_cut_ = false;      // the host spoke while the queued packet was on the wire
    bool report_on_wire_ = false; // a report packet has started and not ended
    uint64_t last_packet_ready_us_ = 0;
    std::function<void()> output_listener_;

    // Raw output. `raw_held_`: XOFF holds the frames.
    bool raw_ = false;
    bool raw_held_ = false;
    bool frame_queued_ = false;
    uint64_t frames_sent_ = 0;
    uint64_t stream_frames_ = 0; // frames since the last "FR"

    NoiseSource noise_;
    std::optional<uint8_t> register_code_, register_code2_;
    uint8_t register_number_ = 0;
    uint8_t fq_finger_, fq_pen_;
    int block1_writes_left_ = -1;
    std::vector<std::string> refused_;
    DisplaySize display_;
    bool target_shown_ = false;
    int target_x_ = 0, target_y_ = 0;
    bool finger_down_ = false; // the held touch (the newest one) is down
    uint64_t jitter_state_;
    struct TwoPoint {
        bool running = false;
        int corner = 0; // the target waited for: 0 lower left, 1 upper right
        SensorPoint first;
        bool first_taken = false;
        SensorPoint sum; // of the samples of the touch in play
        int samples = 0;
        // The outcome of the touch in play, carried by its last packet and
        // applied when that packet has gone.
        bool pending = false;
        bool pending_taken = false;
        SensorPoint pending_point;
    } cx_;

    std::vector<LoggedLine> log_;
};

} // namespace sim
