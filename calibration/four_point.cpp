/*
 * Runs a calibration in which the user touches four targets, then works out new coefficients and
 * extents and writes both to the controller. four_point_calibration shows the target that
 * four_point.corner selects and calls collect_corner, which feeds reports to stable_touch_average
 * until a touch yields an average. The fourth average sets off four_point_results, which assigns
 * the touches to grid points and calls adjust_linearization and write_calibration_extents. These
 * steps share the globals four_point and sample_ring, so one calibration can run at a time.
 * choose_pen_or_finger has to come first, because finger_mode decides where some models keep their
 * extents.
 */
#include "calibration/four_point.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "calibration/data_files.h"
#include "calibration/targets.h"
#include "common/run_options.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "link/touch_report.h"
#include "params/transport.h"
#include "pc/pc.h"
#include "ui/dialog.h"
#include "ui/screen.h"

FourPointState four_point;
SampleRing sample_ring;
uint16_t finger_mode = 0;

namespace {

constexpr uint8_t key_space = ' ';

// The column of point k is k % 5 and its row k / 5: point 20 is column 0 of row 4, so target_x
// gives 102 and target_y 1945.
int16_t target_x(int k) {
    return LINEARIZATION_GRID[k % 5];
}
int16_t target_y(int k) {
    return LINEARIZATION_GRID[k / 5];
}

void acknowledge(uint16_t hz) {
    if (!run_options.quiet) beep(hz, 100);
}

// The models that four_point_calibration takes out of raw reports by a reset; the others are sent
// "CRD".
bool stops_with_reset(uint8_t type) {
    return type == type_qs3 || type == type_px7 || type == type_qs3v || type == type_ov620 ||
           type == type_zrb_px8;
}

// The warning of an invalid calibration, until a key is pressed.
void invalid_touches_warning() {
    acknowledge(175);
    calibration_clear();
    // Without the font no text appears, so the wait is left out too: the user could not know that
    // a key is wanted.
    if (!calibration_screen.font_loaded) return;
    const int32_t y0 = four_point.ymax / 2 - 60;
    const int32_t x0 = four_point.xmax / 2;
    calibration_text_centred_on(x0, y0, "WARNING");
    calibration_text_centred_on(x0, y0 + 30,
                                "One or more of the calibration touches were invalid.");
    calibration_text_centred_on(x0, y0 + 45, "Will use a factory default calibration instead.");
    calibration_text_centred_on(x0, y0 + 75, "Hit any key to continue...");
    {
        pc::AnswerWait answer("a key after the calibration warning");
        while (!key_available()) {
        }
    }
    // Empties the keyboard, so that no leftover key is taken as an answer by a later step.
    while (key_available())
        get_key();
}

// A sample_count of 0 makes the next stable_touch_average call clear `full`, so the old samples
// can stay in the ring.
void reset_sample_ring() {
    four_point.sample_count = 0;
    four_point.ring_head = 0;
}

} // namespace

// Called once per report: it stores samples while the sensor is touched and evaluates them on the
// first call after the release. Each evaluation, good or bad, empties the ring for the next touch.
// ax and ay are set only with touch_average_ready.
int stable_touch_average(int16_t* ax, int16_t* ay) {
    FourPointState& s = four_point;
    SampleRing& r = sample_ring;
    if (s.sample_count == 0) r.full = 0;
    if (s.touching) {
        r.x[s.ring_head] = static_cast<int16_t>(s.x);
        r.y[s.ring_head] = static_cast<int16_t>(s.y);
        s.ring_head = static_cast<uint16_t>((s.ring_head + 1) % s.ring_size);
        // `full` is set by the 101st sample, not the 100th. From then on the count stands still,
        // so a long touch cannot overflow it.
        if (!r.full && ++s.sample_count > s.ring_size) r.full = 1;
        return touch_collecting;
    }
    if (!r.full) {
        reset_sample_ring();
        return touch_too_short;
    }
    // ring_head is the slot to be written next and so holds the oldest sample. With ring_head 30
    // the evaluation starts at slot 70 and uses 70-99 and 0-9; the newest 20 samples, in slots
    // 10-29, are left out as well, so the lifting of the finger does not count.
    int i = (s.ring_head + s.skip_count) % s.ring_size;
    r.min_x = r.max_x = r.x[i];
    r.min_y = r.max_y = r.y[i];
    int32_t sum_x = 0, sum_y = 0;
    for (int n = 0; n < s.use_count; ++n, i = (i + 1) % s.ring_size) {
        if (r.x[i] < r.min_x) r.min_x = r.x[i];
        if (r.x[i] > r.max_x) r.max_x = r.x[i];
        if (r.y[i] < r.min_y) r.min_y = r.y[i];
        if (r.y[i] > r.max_y) r.max_y = r.y[i];
        // A spread of exactly 50 still passes; 51 on either axis rejects the whole touch, and the
        // user has to touch the same target again.
        if (r.max_x - r.min_x > steady_spread || r.max_y - r.min_y > steady_spread) {
            reset_sample_ring();
            return touch_not_steady;
        }
        sum_x += r.x[i];
        sum_y += r.y[i];
    }
    // The trimmed mean: the lowest and the highest sample left out.
    *ax = static_cast<int16_t>((sum_x - r.min_x - r.max_x) / (s.use_count - 2));
    *ay = static_cast<int16_t>((sum_y - r.min_y - r.max_y) / (s.use_count - 2));
    reset_sample_ring();
    return touch_average_ready;
}

int collect_corner() {
    FourPointState& s = four_point;
    // Taken as touched until a report says otherwise, so that waits without a report are passed
    // over below.
    s.touching = 1;
    pc::AnswerWait answer("a touch on the calibration target");
    for (;;) {
        int got = wait_touch_report(&s.x, &s.y, &s.touching);
        // Moves the zero point from the middle of the range to its lower end, modulo 2048: -1024
        // becomes 0, 0 becomes 1024 and 1023 becomes 2047.
        s.x = static_cast<uint16_t>((s.x + 1024) & 2047);
        s.y = static_cast<uint16_t>((s.y + 1024) & 2047);
        if (key_available()) {
            KeyCode key = get_key();
            if (key >= 256) { // a key of two codes
                acknowledge(175);
                return 0;
            }
            if (key == key_space) {
                acknowledge(330);
                // Back to the previous target, whose average will be overwritten; on the first
                // target the same one is shown again.
                if (s.corner > 0) --s.corner;
                return 0;
            }
            if (key == 'q' || key == 'Q' || key == key_escape) {
                acknowledge(175);
                return 1;
            }
        }
        // With no new report during a touch the old position must not enter the ring a second
        // time. After a release the call goes on, so that the touch is evaluated.
        if (!got && s.touching) continue;
        int16_t ax, ay;
        if (stable_touch_average(&ax, &ay) != touch_average_ready) continue;
        acknowledge(330);
        // Stored by order of showing; four_point_results moves the averages to their grid points
        // once all four are there.
        s.raw[s.corner] = PointPair{ax, ay};
        if (++s.corner < 4) return 0;
        four_point_results();
        return 0;
    }
}

// At each corner d is the measured half error minus the base coefficient. The bilinear sum equals
// d at the corners, so there the result is the measured half error itself, within the int8_t
// range, while the points between keep the shape of the base set and are shifted by a blend of the
// four differences.
void spread_corner_errors(const LinearizationSet& base, LinearizationSet& adjusted) {
    const FourPointState& s = four_point;
    double d[2][4];
    const int corners[4] = {point_bottom_left, point_bottom_right, point_top_left, point_top_right};
    for (int c = 0; c < 4; ++c) {
        int k = corners[c];
        d[0][c] = double(s.half_error[k].x) - base.pair[k].x;
        d[1][c] = double(s.half_error[k].y) - base.pair[k].y;
    }
    for (int k = 0; k < linearization_points; ++k) {
        double u = double(GRID_OFFSETS[k % 5]) / grid_span;
        double v = double(GRID_OFFSETS[k / 5]) / grid_span;
        int8_t* out[2] = {&adjusted.pair[k].x, &adjusted.pair[k].y};
        const int8_t in[2] = {base.pair[k].x, base.pair[k].y};
        for (int axis = 0; axis < 2; ++axis) {
            const double* a = d[axis];
            // u and v run from 0 to 1 across the grid. At the centre point both are 922 / 1844 =
            // 0.5 and f is the mean of the four differences: 10, 0, 0, 0 give 2.5, of which 2 is
            // added.
            double f =
                a[0] + (a[1] - a[0]) * u + (a[2] - a[0]) * v + (a[0] + a[3] - a[2] - a[1]) * u * v;
            // Summed as long and then limited, because a cast of, say, 130 straight to int8_t
            // would turn it into -126.
            long c = in[axis] + static_cast<long>(std::trunc(f));
            *out[axis] = static_cast<int8_t>(c < -128 ? -128 : c > 127 ? 127 : c);
        }
    }
}

void adjust_linearization() {
    const FourPointState& s = four_point;
    const int mx = s.xmax / 8, my = s.ymax / 2;

    uint8_t bytes[coefficient_buffer_bytes];
    if (read_block(4, bytes) == 1 && !cable_has_identification(bytes) && !set_is_blank(bytes))
        return; // a cable of another make: its coefficients are left alone

    char tag[5];
    port_tag(tag);
    LinearizationSet base;
    int32_t highest;
    // The base comes from the disk where possible, because block 2 is overwritten below: starting
    // from block 2 each time would pile one calibration's shifts on the last.
    if (!find_stored_set(tag, base, highest)) {
        if (read_block(2, bytes) != 1) {
            calibration_text(mx, my, "No linearization data available.");
            wait_ticks(45);
            return;
        }
        // First calibration on this connection: the set in block 2 is kept before it is replaced.
        // `highest` was filled in by find_stored_set even though it found no match. If the file
        // cannot be saved, the calibration still goes on with the set in memory.
        set_from_bytes(bytes, base);
        char path[data_path_size];
        switch (store_new_set(tag, base, highest, path)) {
        case store_no_free_number:
            calibration_text(mx, my, "ERROR: Linearization data saved file, no more file names.");
            break;
        case store_not_saved: {
            char text[96];
            std::snprintf(text, sizeof text, "ERROR: Could NOT save linearization data in file: %s",
                          path);
            calibration_text(mx, my, text);
            wait_ticks(25);
            break;
        }
        default:
            break;
        }
    }

    LinearizationSet adjusted;
    spread_corner_errors(base, adjusted);
    set_to_bytes(adjusted, bytes);
    if (write_block(2, bytes) != 1) {
        calibration_text(mx, my + 45, "ERROR writing 4-point calibration data");
        wait_ticks(45);
    }
}

// Reads block 1, changes the eight bytes of the extents and writes the block back, so that its
// other settings survive.
int write_calibration_extents(int16_t x_low, int16_t x_high, int16_t y_low, int16_t y_high) {
    // read_parameters without its error box, which would open on the text
    // screen under the graphics screen and wait there for a key the user
    // cannot know is wanted: the caller shows the failure on the graphics
    // screen.
    reset_controller();
    wait_null_ok();
    if (read_block1(working_block) != 1) return extents_block1_failed;
    // Byte positions of x_low, x_high, y_low and y_high in block 1, each a 16-bit value with the
    // low byte first.
    static constexpr int plain[4] = {0, 2, 4, 6};
    static constexpr int centred[4] = {0, 2, 6, 8};
    static constexpr int pen_set[4] = {32, 34, 36, 38};
    const int* positions;
    int16_t shift = 1024;
    switch (controller_info.type) {
    case type_qs3:
    case type_qs3v:
    case type_ov620:
    case type_zrb:
        positions = plain;
        shift = 0;
        break;
    case type_qs:
        positions = centred;
        break;
    case type_px7:
    case type_zrb_px8:
        // The PX7 and ZR-B PX8 have separate places for pen and finger extents; only the set
        // chosen in choose_pen_or_finger is changed.
        positions = finger_mode ? centred : pen_set;
        break;
    default:
        // Returns before anything is written, so block 1 stays as it was.
        return extents_not_kept;
    }
    const int16_t values[4] = {x_low, x_high, y_low, y_high};
    for (int i = 0; i < 4; ++i) {
        // Negative results are stored in two's complement: 100 - 1024 = -924 is 0xFC64, written as
        // 0x64, 0xFC.
        auto v = static_cast<uint16_t>(values[i] - shift);
        working_block.data[positions[i]] = static_cast<uint8_t>(v & 0xFF);
        working_block.data[positions[i] + 1] = static_cast<uint8_t>(v >> 8);
    }
    return write_block1(working_block) == 1 ? extents_written : extents_block1_failed;
}

void four_point_results() {
    FourPointState& s = four_point;
    // Where the first touch lies on the sensor tells how the sensor is
    // mounted; the touches go to the grid points they lie on.
    const PointPair first = s.raw[0];
    // The first target is the top left one. A first touch at (1700, 300) is right and down, so the
    // orientation is 2 and the touches go to points 4, 0, 24 and 20.
    const bool left = first.x <= 1022, up = first.y >= 1023;
    s.orientation = left ? (up ? 0 : 1) : (up ? 3 : 2);
    // raw is source and destination, and index 0 belongs to both uses, hence the copy. Afterwards
    // raw[1] to raw[3] still hold touches in the order shown and must not be read as grid points.
    PointPair touches[4];
    std::memcpy(touches, s.raw, sizeof touches);
    for (int c = 0; c < 4; ++c)
        s.raw[ORIENTATION_ORDERS[s.orientation][c]] = touches[c];

    // Two opposite corners alone fix the extents. For low.x 300 and high.x 1222, ex is 922 * 102 /
    // 1844 = 51, which gives x_low 249, x_high 1273 and a span of 1024.
    const PointPair low = s.raw[point_bottom_left], high = s.raw[point_top_right];
    const double ex = double(high.x - low.x) * extrapolation_units / grid_span;
    const double ey = double(high.y - low.y) * extrapolation_units / grid_span;
    s.x_high = static_cast<int16_t>(std::trunc(high.x + ex));
    s.y_high = static_cast<int16_t>(std::trunc(high.y + ey));
    s.x_low = static_cast<int16_t>(std::trunc(low.x - ex));
    s.y_low = static_cast<int16_t>(std::trunc(low.y - ey));
    s.offset_x = s.x_low;
    s.offset_y = s.y_low;
    s.span_x = static_cast<int16_t>(s.x_high - s.x_low);
    s.span_y = static_cast<int16_t>(s.y_high - s.y_low);
    // Also catches negative spans, from touches in the wrong order, and keeps zero out of the
    // divisions below. Nothing has been written to the controller yet.
    if (s.span_x < least_span || s.span_y < least_span) {
        invalid_touches_warning();
        return;
    }

    for (int k : {point_bottom_left, point_bottom_right, point_top_left, point_top_right}) {
        // Scales the touch to controller units: with x_low 249 and span 1024, a raw 300 becomes 51
        // * 2048 / 1024 = 102, just the target. The two corners that fixed the extents thus come
        // out near zero error, and skew shows in the other two.
        s.normalised[k].x = (s.raw[k].x - s.offset_x) * 2048 / s.span_x;
        s.normalised[k].y = (s.raw[k].y - s.offset_y) * 2048 / s.span_y;
        s.error[k].x = s.normalised[k].x - target_x(k);
        s.error[k].y = s.normalised[k].y - target_y(k);
        // Halved because one coefficient unit is 2 controller units; the division rounds toward
        // zero, so an error of -3 gives -1.
        s.half_error[k].x = s.error[k].x / 2;
        s.half_error[k].y = s.error[k].y / 2;
    }

    adjust_linearization();

    switch (write_calibration_extents(s.x_low, s.x_high, s.y_low, s.y_high)) {
    case extents_written:
        break;
    case extents_not_kept:
        // Shown on the calibration screen, where the user looks, and long
        // enough to be read.
        calibration_error(s.ymax / 2 + 90, "ERROR: this controller keeps no extents");
        wait_ticks(45);
        break;
    default:
        calibration_error(s.ymax / 2 + 90, "ERROR writing block 1");
        wait_ticks(45);
        break;
    }
}

int four_point_calibration() {
    FourPointState& s = four_point;
    calibration_screen_open();
    // Clears everything left by an earlier run, `corner` included. finger_mode lies outside this
    // state, so the choice made before survives.
    s = FourPointState{};
    s.skip_count = samples_skipped;
    s.use_count = samples_used;
    s.ring_size = sample_ring_size;
    s.orientation = 3;
    s.xmax = calibration_screen.width - 1;
    s.ymax = calibration_screen.height - 1;

    reset_controller();
    wait_ticks(5);
    send_command("CR", 1);
    // Leaves before output_format is changed, so there is nothing to restore.
    if (receive_status() != '0') return four_point_refused;

    const uint8_t format_before = output_format;
    output_format = report_raw_calibration;
    wait_ticks(5);

    int r = 0;
    while (s.corner < 4) {
        const int k = CORNER_ORDER[s.corner];
        // Controller y runs upward and pixel y downward, hence the subtraction. On 640 x 480 point
        // 20 lands on pixel (31, 24) and point 0 on (31, 455).
        calibration_target(s.xmax * target_x(k) / 2048, s.ymax - 1 - s.ymax * target_y(k) / 2048);
        r = collect_corner();
        if (r != 0) break;
        // collect_corner has already moved `corner`, or left it to repeat the target. The clearing
        // also wipes any error text, which is why four_point_results waits after showing one.
        calibration_clear();
    }

    // Reached after a finished and an ended calibration alike, so that the controller and
    // output_format both leave raw reports.
    if (stops_with_reset(controller_info.type)) {
        reset_controller();
    } else {
        send_command("CRD", 1);
        receive_status();
    }
    output_format = format_before;
    wait_ticks(5);
    if (r == 0) {
        beep(1200, 100);
        reset_controller();
        wait_ticks(5);
    }
    return r;
}

int choose_pen_or_finger() {
    // Set before the model is checked, so that a finger choice from an earlier calibration does
    // not carry over.
    finger_mode = 0;
    if (controller_info.type != type_px7 && controller_info.type != type_zrb_px8) return 1;
    static const MenuItem buttons[3] = {
        {"Pen", 0, nullptr, nullptr, 0, nullptr},
        {"Finger", 0, nullptr, nullptr, 0, nullptr},
        {"Cancel", 0, nullptr, nullptr, 0, nullptr},
    };
    int answer;
    do {
        answer = dialog_box(13, 40, 3, 1, 0, buttons, 1, 2, "Do you want to calibrate",
                            "with Pen or Finger?");
    } while (answer != key_escape && answer != 'C' && answer != 'P' && answer != 'F');
    // Cancelled before any command has gone to the controller.
    if (answer == key_escape || answer == 'C') return 0;
    send_command(answer == 'F' ? "FO" : "PO", 1);
    receive_status();
    finger_mode = answer == 'F' ? 1 : 0;
    return 1;
}

void end_pen_or_finger() {
    send_command("PF", 1);
    receive_status();
}
