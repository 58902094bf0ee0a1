/*
 * Measures how noisy each operating frequency is, so that a quiet one can be chosen.
 * noise_check_intro asks the questions and fetches the ZR-B codes; run_noise_check then reads
 * block 1, selects the list, pre-scans it on a QS3 or QS3V and runs the test pass. Raw bytes
 * become frames in noise_frame, good frames gather in noise_sample_buffer, and noise_figure
 * reduces them to one number per row. Once a raw stream has started, pre_scan and collect_samples
 * leave it through stop_raw_stream. The list, the chosen mode and the progress count are shared
 * through noise_state.
 */
#include "frequency/noise_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/run_options.h"
#include "common/state.h"
#include "frequency/frequency.h"
#include "frequency/results.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "params/transport.h"
#include "pc/pc.h"
#include "ui/dialog.h"
#include "ui/screen.h"

// Refilled for every row by the pre-scan and the test pass, so noise_figure has to run before the
// next row is sampled.
NoiseSample noise_sample_buffer[noise_samples];
// Overwritten by each read_raw_frame; a caller that wants to keep the frame copies it first.
NoiseSample noise_frame;

// Indexed by the result codes 0 to 7, so the order must follow the noise_ constants.
const char* const noise_check_texts[8] = {
    "Success",
    "General failure",
    "Cancelled by user",
    "Unsupported touch screen",
    "Touch screen data block read",
    "Touch screen data block write",
    "Touch screen command",
    "No valid frequencies",
};

namespace {

constexpr int16_t channel = 0;
constexpr int status_ok = '0';
// About 3 s of silence at some 18 ticks a second.
constexpr uint16_t byte_timeout_ticks = 55;
// Bad frames a test pass takes before it gives up; the eleventh ends it.
constexpr int most_bad_frames = 10;
// Frames with a non-zero status that the pre-scan skips for one row before
// it gives up: a controller that never sends a good frame must not hold the
// program for ever.
constexpr int most_skipped_frames = 10 * noise_samples;
// Characters a prompt of the register dialogue may take before its mark.
constexpr int most_prompt_chars = 64;
// Same unit as noise_figure: the mean distance of a channel's samples from their average.
constexpr float rejected_figure = 10.0f;

// Lengths include the first byte. The short frame has one status byte, two bytes of high bits and
// four of low bits; the ZR-B frame has 1 + 8 x 5 = 41 bytes and sets the size of the frame buffer.
constexpr int qs_frame_length = 7;
constexpr int qs_long_frame_length = 32;
constexpr int qs_long12_frame_length = 12;
constexpr int zrb_frame_length = 41;

// Positions of the progress box.
constexpr int box_top = 17;
constexpr int box_left = 25;
constexpr int box_width = 30;
constexpr int bar_row = box_top + 2;

// The rows the test pass measures, copied from the model's list.
FrequencyRow working_rows[most_frequency_rows];

bool qs3_or_qs3v(uint8_t type) {
    return type == type_qs3 || type == type_qs3v;
}
bool zrb_family(uint8_t type) {
    return type == type_zrb || type == type_zrb_px8;
}
// A key ends a pass only during the constant check; a single test runs on regardless of the
// keyboard.
bool key_stops_pass() {
    return noise_state.continuous && key_available();
}

void clear_work_rows() {
    fill_rect(1, 1, 24, 80, ' ', uint8_t(screen_attr));
}

void show_do_not_touch() {
    put_centred(2, 40, "Do not touch screen during test");
}

const MenuItem ok_button[] = {{"OK", 0, nullptr, nullptr, 0, nullptr}};
const MenuItem yes_no_buttons[] = {{"Yes", 0, nullptr, nullptr, 0, nullptr},
                                   {"No", 0, nullptr, nullptr, 0, nullptr}};
const MenuItem pen_finger_buttons[] = {{"Pen", 0, nullptr, nullptr, 0, nullptr},
                                       {"Finger", 0, nullptr, nullptr, 0, nullptr}};

// The text reply of a frequency query into `reply`, "" when none came.
void query_frequency(const char* command, char* reply) {
    // A failed query leaves an empty string, not an older code, and the length checks made before
    // a reply is used then refuse it.
    send_command(command, 1);
    if (!receive_reply(reply, frequency_reply_chars)) reply[0] = '\0';
}

// Waits for `mark` within the reply time-out: 1 seen, 0 not.
int read_until(int mark) {
    int seen = 0;
    // The time-out covers the whole wait and is not restarted by each character. The character
    // limit also ends the wait early when something other than a prompt, such as raw frames, keeps
    // arriving.
    reply_ticks = 0;
    while (reply_ticks.raw() < reply_timeout) {
        if (channel_rx_count(channel) == 0) continue;
        const int16_t c = channel_read(channel);
        if (c == mark) return 1;
        if (c >= 0 && ++seen >= most_prompt_chars) return 0;
    }
    return 0;
}

int read_prompt() {
    // A prompt is recognised by its end, an equals sign and a later space; the text before them is
    // ignored.
    return read_until('=') && read_until(' ');
}

void send_hex_line(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    send_command(text, 0);
}

void put_code_bytes(uint8_t code, uint8_t code2) {
    NoiseCheckState& s = noise_state;
    // The masked bits belong to other parameters and go out with the same block write, so they
    // have to be carried over.
    if (s.code_byte) *s.code_byte = uint8_t((*s.code_byte & s.keep_mask) | code);
    if (s.code2_byte) *s.code2_byte = code2;
}

void draw_bar_cell(int n) {
    // Cells count from 1: cell 1 lands in column 25 + 4 + 1 = 30, on the left end of the track
    // that progress_box draws.
    put_char(bar_row, box_left + 4 + n, 177);
}

// Unpacks the first byte into status and two further bits, then the four channels. The bytes after
// the first have bit 7 clear, because read_raw_frame restarts at any byte that has it set.
void decode_frame(const uint8_t* b) {
    NoiseSample& s = noise_frame;
    s.aux_bits = uint8_t(b[0] >> 4 & 0x03);
    s.status = uint8_t(b[0] & 0x0F);
    if (!zrb_family(controller_info.type)) {
        // Each channel has 10 bits: seven from its own byte and three from half of a shared one.
        // With b[1] = 0x25, b[3] = 0x10 and b[4] = 0x01, channel 0 is 0x10 + 0x100 = 272 and
        // channel 1 is 1 + 5 x 128 = 641.
        s.channel[0] = b[3] | (b[1] & 0x70) << 3;
        s.channel[1] = b[4] | (b[1] & 0x07) << 7;
        s.channel[2] = b[5] | (b[2] & 0x70) << 3;
        s.channel[3] = b[6] | (b[2] & 0x07) << 7;
        return;
    }
    int32_t v[8];
    for (int k = 0; k < 8; ++k) {
        const uint8_t* p = b + 5 * k;
        // Five bytes make one signed 32-bit value, highest bits first. Bytes 7F 7F 7F 7F 0F fill
        // all 32 bits and give -1. The shifts are done unsigned so that the top byte can reach the
        // sign bit.
        v[k] = int32_t(uint32_t(p[5]) | uint32_t(p[4]) << 4 | uint32_t(p[3]) << 11 |
                       uint32_t(p[2]) << 18 | uint32_t(p[1]) << 25);
    }
    auto magnitude = [](int32_t x, int32_t y) {
        // Two values form one strength: 3 and 4 give 5. Doubles keep the squares from overflowing,
        // and the limit is needed because two full-scale values give about 3.04e9, too much for
        // int32_t.
        const double m = std::sqrt(double(x) * x + double(y) * y);
        return m >= 2147483647.0 ? int32_t{2147483647} : int32_t(m);
    };
    // The pairs do not arrive in channel order. noise_figure takes the largest of the four, so the
    // order does not affect it.
    s.channel[1] = magnitude(v[0], v[1]);
    s.channel[2] = magnitude(v[2], v[3]);
    s.channel[0] = magnitude(v[4], v[5]);
    s.channel[3] = magnitude(v[6], v[7]);
}

} // namespace

// Returns 1 when the check may go on. The ZR-B replies fetched here are needed later, both to
// select the list and to put the old frequency back after the test.
int noise_check_intro(uint8_t type) {
    bool available = false;
    switch (type) {
    case type_qs3:
    case type_qs:
    case type_px7:
    case type_qs3v:
        available = true;
        break;
    case type_zrb_px8:
    case type_zrb:
        if (type == type_zrb_px8) query_frequency("FQP00", pen_reply);
        query_frequency("FQF00", finger_reply);
        available = std::strlen(finger_reply) >= 2;
        break;
    default:
        break;
    }
    if (!available) {
        int answer;
        do {
            answer = dialog_box(13, 40, 1, 1, 0, ok_button, 1, 2, "Noise Check is not available",
                                "for this model touch screen.");
        } while (answer != key_escape && answer != 'O');
        return 0;
    }
    // On the /F path nobody is asked whether to continue, but the pen or finger question still
    // comes.
    int answer = 'Y';
    if (!run_options.frequency_only) {
        // The constant check passes here repeatedly; returning now keeps the pen or finger choice
        // already made.
        if (noise_state.continuous) return 1;
        do {
            answer = dialog_box(13, 40, 2, 1, 0, yes_no_buttons, 1, 2,
                                "This test may take several minutes.", "Do you want to continue?");
        } while (answer != key_escape && answer != 'N' && answer != 'Y');
    }
    if ((type == type_px7 || type == type_zrb_px8) && answer == 'Y') {
        int choice;
        do {
            // Escape is not accepted: the code below needs one of the two modes.
            choice = dialog_box(13, 40, 2, 1, 0, pen_finger_buttons, 0, 2,
                                "Do you want to optimize settings", "for Pen or Finger operation?");
        } while (choice != 'P' && choice != 'F');
        noise_state.pen_or_finger = char(choice);
    }
    return answer == 'Y';
}

int16_t run_noise_check(int test) {
    NoiseCheckState& s = noise_state;
    const uint8_t type = controller_info.type;
    show_do_not_touch();
    if (!run_options.frequency_only) {
        put_centred(4, 40, "Press spacebar to begin testing");
        pc::AnswerWait wait("the spacebar to begin testing");
        for (;;) {
            const KeyCode key = get_key();
            if (key == ' ') break;
            if (key == key_escape) return noise_cancelled;
        }
    }
    clear_work_rows();
    show_do_not_touch();

    int r = read_block1(working_block);
    if (type == type_px7 || type == type_zrb_px8) {
        // The mode to return to is taken from block 1 as first read, so this must come before the
        // mode command. Bit 0x40 of byte 4 selects "FO", a clear bit "PO", and a failed read falls
        // back to "PF".
        s.restore_command = r == 0 ? "PF" : (working_block.data[4] & 0x40) ? "FO" : "PO";
        const bool pen = type == type_px7 ? s.pen_or_finger == 'P' : frequency_pen_chosen();
        send_command(pen ? "PO" : "FO", 1);
        if (receive_status() != status_ok) return noise_command;
        // Block 1 is read again after the change of mode, so the codes tested and later put back
        // are those of the chosen mode.
        r = read_block1(working_block);
    }
    if (r != 1) return noise_block_read;
    if (select_frequency_list() != 0) return noise_unsupported;
    if (pre_scan() != 0) return noise_failure;

    // Every row stays in the test pass, also one the pre-scan found too
    // noisy: its mark is shown in the selection list.
    find_current_row();
    if (!s.continuous) {
        // A single test works on a copy, so its figures and tested marks do not reach the model's
        // own list; the constant check uses that list directly. working_rows has room for the
        // longest list, 11 rows.
        for (int i = 0; i < s.count; ++i)
            working_rows[i] = s.rows[i];
        s.rows = working_rows;
    }
    if (s.count == 0) return noise_no_frequencies;

    const int16_t result = test ? test_and_analyse() : noise_success;
    // The result is held until here so that a PX7 gets its mode back after a failed test too.
    if (type == type_px7) {
        send_command(s.restore_command, 1);
        receive_status();
    }
    return result;
}

int16_t test_and_analyse() {
    const int16_t r = test_frequencies();
    // A failed or cancelled pass is not ranked.
    if (r == noise_success) analyse_list();
    return r;
}

int16_t pre_scan() {
    NoiseCheckState& s = noise_state;
    // Other models pass at once, without any rejected marks.
    if (!qs3_or_qs3v(controller_info.type)) return noise_success;
    progress_box("Pre-Scanning...", progress_draw);
    if (!start_raw_stream()) return noise_failure;
    // The stream is held while registers are written, since the prompts of write_register could
    // not be told from frame bytes.
    channel_write(xoff_byte, channel);
    for (int i = 0; i < s.count; ++i) {
        if (key_stops_pass()) break;
        FrequencyRow& row = s.rows[i];
        // Let what was on its way when the stream stopped arrive and go.
        for (int k = 0; k < 6; ++k) {
            reply_ticks = 0;
            channel_flush_rx(channel);
            while (reply_ticks < 2) {
            }
            if (channel_rx_count(channel) == 0) break;
        }
        // The codes go straight into registers here; working_block and the stored block stay as
        // they are.
        if (!write_register(0x01, row.code) ||
            (s.code2_byte != nullptr && !write_register(0x0D, row.code2))) {
            stop_raw_stream();
            return noise_failure;
        }
        channel_write(xon_byte, channel);
        int good = 0, skipped = 0;
        while (good < noise_samples) {
            // The skipped frames are counted per row and in total, not in a run: one more than
            // most_skipped_frames ends the pre-scan.
            if (!read_raw_frame() || (noise_frame.status != 0 && ++skipped > most_skipped_frames)) {
                stop_raw_stream();
                return noise_failure;
            }
            if (noise_frame.status == 0) noise_sample_buffer[good++] = noise_frame;
        }
        channel_write(xoff_byte, channel);
        judge_pre_scan_row(row, noise_figure(noise_samples));
        // Two cells a row: the ten rows of list A fill 20, the six of list B only 12.
        progress_box(nullptr, progress_step);
        progress_box(nullptr, progress_step);
    }
    return stop_raw_stream() ? noise_success : noise_failure;
}

// A figure of exactly 10.0 still passes. The mark has to be cleared for a quiet row, because
// find_current_row keeps rejected marks and one from an earlier run would stay.
void judge_pre_scan_row(FrequencyRow& row, float figure) {
    row.noise = figure;
    if (figure > rejected_figure)
        row.marks |= frequency_rejected;
    else
        row.marks &= uint8_t(~frequency_rejected);
}

int16_t test_frequencies() {
    NoiseCheckState& s = noise_state;
    const bool zrb = zrb_family(controller_info.type);
    const char letter = frequency_pen_chosen() ? 'P' : 'F';
    // Taken before the loop overwrites the code bytes for each row in turn.
    const uint8_t kept = s.code_byte ? *s.code_byte : 0;
    const uint8_t kept2 = s.code2_byte ? *s.code2_byte : 0;
    int16_t result = noise_success;
    for (int i = 0; i < s.count; ++i) {
        // Leaving the loop, here or on an error, goes on to the code below, which puts the old
        // frequency back.
        if (key_stops_pass()) break;
        FrequencyRow& row = s.rows[i];
        char text[32];
        std::snprintf(text, sizeof text, "%s %s kHz", "Testing", row.label);
        progress_box(text, progress_draw);
        if (zrb) {
            if (send_frequency_command(letter, row.code) != status_ok) {
                result = noise_command;
                break;
            }
        } else {
            put_code_bytes(row.code, row.code2);
            reset_controller();
            if (write_block1(working_block) != 1) {
                // The frequencies written before this one are put back below.
                result = noise_block_write;
                break;
            }
            reset_controller();
        }
        const int16_t r = collect_samples();
        if (r != noise_success) {
            // The constant check measures the same rows repeatedly, so the mark of an earlier pass
            // must go when this one fails.
            row.marks &= uint8_t(~frequency_tested);
            result = r;
            break;
        }
        row.marks |= frequency_tested;
        row.noise = noise_figure(noise_samples);
    }

    // The frequency the controller had before the pass.
    if (zrb) {
        const char* reply = letter == 'P' ? pen_reply : finger_reply;
        // The code that noise_check_intro fetched is sent back. A failure here replaces whatever
        // result the pass had.
        if (send_frequency_command(letter, uint8_t(hex_pair_value(reply))) != status_ok)
            result = noise_failure;
        return result;
    }
    if (s.code_byte) *s.code_byte = kept;
    if (s.code2_byte) *s.code2_byte = kept2;
    // A failed write back outranks an earlier error, as the controller may still have a test
    // frequency.
    if (write_block1(working_block) != 1) return noise_block_write;
    if (!reset_controller()) result = noise_failure;
    return result;
}

int16_t collect_samples() {
    if (!start_raw_stream()) return noise_failure;
    // Only QS3 and QS3V frames are judged by their status; on other models every complete frame is
    // a sample.
    const bool counts_bad = qs3_or_qs3v(controller_info.type);
    int16_t result = noise_success;
    int good = 0, bad = 0;
    while (good < noise_samples) {
        if (key_stops_pass()) {
            result = noise_cancelled;
            break;
        }
        if (!read_raw_frame()) {
            result = noise_failure;
            break;
        }
        if (counts_bad && noise_frame.status != 0) {
            if (++bad > most_bad_frames) {
                result = noise_failure;
                break;
            }
            continue;
        }
        noise_sample_buffer[good++] = noise_frame;
        if (good % 5 == 0) progress_box(nullptr, progress_step);
    }
    // Runs after errors and cancelling too, and its own failure replaces the result.
    if (!stop_raw_stream()) return noise_failure;
    return result;
}

int start_raw_stream() {
    if (controller_info.type == type_zrb_px8) {
        send_command(frequency_pen_chosen() ? "PO" : "FO", 1);
        receive_status();
    }
    // Bit 7 marks the first byte of a raw frame, so a line with 7 data bits would lose the frame
    // starts.
    if (!ensure_8n1()) return 0;
    send_command("FR", 1);
    return receive_status() == status_ok;
}

int stop_raw_stream() {
    const uint8_t type = controller_info.type;
    // These models are silenced with XOFF before the reset, and the reset is tried even if bytes
    // still arrive after 12 rounds. XON follows so that the controller is not left held.
    if (qs3_or_qs3v(type) || type == type_px7) {
        channel_write(xoff_byte, channel);
        for (int k = 0; k < 12; ++k) {
            wait_ticks(4);
            if (channel_rx_count(channel) <= 1) break;
            channel_flush_rx(channel);
        }
        if (!reset_controller()) return 0;
        channel_write(xon_byte, channel);
        return 1;
    }
    if (!reset_controller()) return 0;
    receive_status();
    // The other models are reset first and then have to fall silent: at most one byte within 4
    // ticks counts as quiet. After 12 rounds, 48 ticks, the stop has failed.
    for (int k = 0; k < 12; ++k) {
        wait_ticks(4);
        if (channel_rx_count(channel) <= 1) return 1;
        channel_flush_rx(channel);
    }
    return 0;
}

int read_raw_frame() {
    uint8_t frame[zrb_frame_length];
    int length = qs_frame_length, i = 0, taken = 0;
    bool started = false;
    while (i < length) {
        // A frame starts within a receive ring's worth of bytes and ends
        // before the next one starts: frames shorter than their first byte
        // says would start over without end.
        if (++taken > channel_rx_size) return 0;
        const int b = read_raw_byte();
        if (b < 0) return 0;
        // Any byte with bit 7 set starts a frame, even in the middle of another, so a lost byte
        // costs one frame and not the alignment. 0x83 announces 7 bytes; 0xC3 announces 32, or 12
        // when unit_flag_r is set; on the ZR-B family the length is always 41.
        if (b & 0x80) {
            i = 0;
            started = true;
            if (zrb_family(controller_info.type))
                length = zrb_frame_length;
            else if (b & 0x40)
                length = (controller_info.flags & unit_flag_r) ? qs_long12_frame_length
                                                               : qs_long_frame_length;
            else
                length = qs_frame_length;
        }
        // Until a frame starts, bytes are skipped.
        if (!started) continue;
        frame[i++] = uint8_t(b);
    }
    decode_frame(frame);
    return 1;
}

int read_raw_byte() {
    reply_ticks = 0;
    while (reply_ticks.raw() < byte_timeout_ticks) {
        if (channel_rx_count(channel) == 0) continue;
        const int16_t c = channel_read(channel);
        // A negative value from channel_read is no data byte; the wait goes on within the same
        // time-out.
        if (c >= 0) return c;
    }
    return -1;
}

// Returns the mean absolute deviation of the noisiest channel, not an average over all four.
// Samples 10, 12, 10, 13 have the rounded mean (45 + 2) / 4 = 11, distances 1, 1, 1, 2 and a
// deviation of 5 / 4 = 1.25. n must be at least 1 and no more than the samples gathered.
float noise_figure(int n) {
    float figure = 0.0f;
    for (int c = 0; c < 4; ++c) {
        // Sums wrap in 32 bits; the distances use the low 16 bits only.
        uint32_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += uint32_t(noise_sample_buffer[i].channel[c]);
        const int32_t mean = int32_t(sum + uint32_t(n / 2)) / n;
        float distance = 0.0f;
        for (int i = 0; i < n; ++i) {
            const auto d =
                int16_t(uint16_t(uint16_t(mean) - uint16_t(noise_sample_buffer[i].channel[c])));
            distance += float(std::abs(int(d)));
        }
        const float dev = distance / float(n);
        if (c == 0 || dev > figure) figure = dev;
    }
    return figure;
}

// Answers two prompts, first with the register and then with the value, both as hexadecimal text;
// the two carriage returns at the end confirm the write. Register 0x0D with value 11 sends "0D"
// and "0B".
int write_register(uint8_t reg, uint8_t value) {
    send_command("QW", 1);
    if (!read_prompt()) return 0;
    send_hex_line(reg);
    if (!read_prompt()) return 0;
    send_hex_line(value);
    return read_until(cr_byte) && read_until(cr_byte);
}

// Drawing also empties the bar, so it has to come before the steps. Any kind other than draw or
// step fills the remaining cells one by one.
void progress_box(const char* message, int kind) {
    NoiseCheckState& s = noise_state;
    if (kind == progress_draw) {
        s.progress = 0;
        char line[box_width + 1];
        auto frame_line = [&](uint8_t left, uint8_t fill, uint8_t right) {
            std::memset(line, fill, box_width);
            line[0] = char(left);
            line[box_width - 1] = char(right);
            line[box_width] = '\0';
        };
        frame_line(201, 205, 187);
        put_string(box_top, box_left, line);
        frame_line(186, ' ', 186);
        put_string(box_top + 1, box_left, line);
        // The bar's track from box column 5 to 24, and its scale below.
        line[5] = char(195);
        std::memset(line + 6, 196, 18);
        line[24] = char(180);
        put_string(bar_row, box_left, line);
        frame_line(186, ' ', 186);
        std::memcpy(line + 5, "0%", 2);
        std::memcpy(line + 22, "100%", 4);
        put_string(box_top + 3, box_left, line);
        frame_line(200, 205, 188);
        put_string(box_top + 4, box_left, line);
        if (message != nullptr) {
            // Room for 28 characters, the space between the borders; longer messages are cut. A
            // 15-character text starts at column 25 + 15 / 2 = 32.
            char text[box_width - 1];
            std::snprintf(text, sizeof text, "%s", message);
            const int length = int(std::strlen(text));
            put_string(box_top + 1, box_left + (box_width - length) / 2, text);
        }
        return;
    }
    if (kind == progress_step) {
        // A full bar ignores further steps, so callers need not match their number to the cells.
        if (s.progress < progress_cells) draw_bar_cell(++s.progress);
        return;
    }
    while (s.progress < progress_cells) {
        draw_bar_cell(++s.progress);
        wait_ticks(2);
    }
}

void report_noise_check_error(int16_t code) {
    // Codes outside the table, such as noise_already_current (8), show the general failure text.
    const char* text = noise_check_texts[code >= 0 && code < 8 ? code : noise_failure];
    int answer;
    do {
        answer = dialog_box(13, 40, 1, 1, 0, ok_button, 1, 2, "NoiseCheck Error:", text);
    } while (answer != key_escape && answer != 'O');
}
