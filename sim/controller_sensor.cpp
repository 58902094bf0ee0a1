// The controller's side of the sensor: touches at display pixels, the
// reports it makes of them, and its own two-point calibration ("CX").
#include <algorithm>
#include <cmath>

#include "sim/controller.h"

namespace sim {

void Controller::set_display(uint16_t width, uint16_t height) {
    display_ = DisplaySize{std::max<uint16_t>(width, 1), std::max<uint16_t>(height, 1)};
}

void Controller::show_target(int x, int y) {
    target_x_ = x;
    target_y_ = y;
    target_shown_ = true;
}

void Controller::touch_pixel(int x, int y, uint16_t samples, uint64_t now_us) {
    TouchPoint t;
    t.x = static_cast<uint16_t>(std::clamp(x, 0, display_.width - 1));
    t.y = static_cast<uint16_t>(std::clamp(y, 0, display_.height - 1));
    t.samples = std::clamp<uint16_t>(samples, 1, touch_samples_max);
    t.quiet_ms = 0;
    t.on_display = true;
    add_touch(t, now_us);
}

void Controller::finger_down(int x, int y, uint64_t now_us) {
    apply_due(now_us);
    const auto px = static_cast<uint16_t>(std::clamp(x, 0, display_.width - 1));
    const auto py = static_cast<uint16_t>(std::clamp(y, 0, display_.height - 1));
    if (finger_down_) {
        // Moved while down: the samples from now on are taken there. A
        // finger whose only report has gone (point mode) stays silent.
        for (TouchPoint& t : touches_)
            if (t.held && t.lift_at < 0) {
                t.x = px;
                t.y = py;
            }
        return;
    }
    finger_down_ = true;
    TouchPoint t;
    t.x = px;
    t.y = py;
    t.samples = touch_samples_max;
    t.quiet_ms = 0;
    t.on_display = true;
    t.held = true;
    add_touch(t, now_us);
}

void Controller::finger_up(uint64_t now_us) {
    apply_due(now_us);
    if (!finger_down_) return;
    finger_down_ = false;
    for (size_t i = 0; i < touches_.size(); ++i) {
        TouchPoint& t = touches_[i];
        if (!t.held || t.lift_at >= 0) continue;
        if (i != 0 || (!packet_queued_ && next_packet_ == 0)) {
            // Not in play yet: its first sample, then the lift-off.
            t.lift_at = 1;
            continue;
        }
        // A sample planned but not yet on the wire (in the two-point
        // calibration one that is seconds ahead) gives way to the lift-off.
        if (packet_queued_ && !report_on_wire_) {
            out_.erase(
                std::remove_if(out_.begin(), out_.end(), [](const Out& o) { return o.report; }),
                out_.end());
            retime();
            packet_queued_ = false;
            last_packet_ready_us_ = now_us > report_interval_us ? now_us - report_interval_us : 0;
        }
        t.lift_at = std::max(1, next_packet_ + (packet_queued_ ? 1 : 0));
    }
    plan_report(now_us);
    if (output_listener_) output_listener_();
}

bool Controller::touch_target(uint16_t samples, uint64_t now_us) {
    if (!target_shown_) return false;
    touch_pixel(target_x_, target_y_, samples, now_us);
    return true;
}

Calibration Controller::calibration() const {
    return calibration_from_blocks(config_.model, pen_set_in_use(), block1(), block2_,
                                   personality_.has_coefficients);
}

SensorPoint Controller::report_for_pixel(double x, double y) const {
    return report_position(calibration(),
                           sensor_reading(config_.sensor, display_point(display_, x, y)));
}

// One sample's reading: a touch in controller units is read as it is given;
// one on the display through the sensor, with its jitter.
SensorPoint Controller::sample_reading(const TouchPoint& t) {
    if (!t.on_display) return {double(t.x), double(t.y)};
    SensorPoint r = sensor_reading(config_.sensor, display_point(display_, t.x, t.y));
    r.x += jitter_sample(jitter_state_, config_.sensor.jitter);
    r.y += jitter_sample(jitter_state_, config_.sensor.jitter);
    return r;
}

std::string Controller::touch_packet(const TouchPoint& t, Phase phase) {
    if (cx_.running) return two_point_packet(t, phase);
    SensorPoint r = sample_reading(t);
    if (t.on_display && !calibrated_raw_) r = report_position(calibration(), r);
    auto coordinate = [](double v) {
        return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, long{touch_coordinate_max}));
    };
    return report_packet(coordinate(r.x), coordinate(r.y), phase);
}

std::string Controller::two_point_packet(const TouchPoint& t, Phase phase) {
    // While the finger stays down the controller says it is busy every 2 s.
    constexpr int busy_every = 200;
    if (next_packet_ == 0) {
        cx_.sum = {};
        cx_.samples = 0;
    }
    if (phase != Phase::lift) {
        SensorPoint r = sample_reading(t);
        cx_.sum.x += r.x;
        cx_.sum.y += r.y;
        ++cx_.samples;
        return next_packet_ % busy_every == 0 ? "\x01"
                                                "2\r"
                                              : "";
    }
    SensorPoint mean{cx_.sum.x / cx_.samples, cx_.sum.y / cx_.samples};
    bool taken = near_a_corner(mean) &&
                 (cx_.corner == 0 || !cx_.first_taken || across_from(cx_.first, mean));
    cx_.pending = true;
    cx_.pending_taken = taken;
    cx_.pending_point = mean;
    return taken ? "\x01"
                   "1\r"
                 : "\x01"
                   "0\r";
}

void Controller::finish_two_point_touch() {
    cx_.pending = false;
    if (cx_.corner == 0) {
        cx_.corner = 1;
        cx_.first = cx_.pending_point;
        cx_.first_taken = cx_.pending_taken;
        return;
    }
    cx_.running = false;
    const ExtentPlace* place = extent_place(config_.model, pen_set_in_use());
    if (place == nullptr) return;
    std::array<uint8_t, block1_max>& set = active_set();
    if (cx_.first_taken && cx_.pending_taken) {
        store_two_point_extents(*place, cx_.first, cx_.pending_point, calibration(), set);
        return;
    }
    // A refused touch: the factory calibration.
    std::array<uint8_t, block1_max> factory =
        factory_block1(pen_set_in_use() ? Sensing::pen : Sensing::finger);
    for (uint8_t p : place->position) {
        set[p] = factory[p];
        set[p + 1] = factory[p + 1];
    }
}

} // namespace sim
