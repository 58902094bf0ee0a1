// How well the four-point calibration makes a distorted sensor report where
// it is touched, against the affine fit from five touches that common host
// calibrators compute.
//
// The sensor (simulated): off centre, a little small, with a pronounced
// pincushion (which the controller's coefficients from the cable mostly
// take out), read as a trapezoid whose top edge is 200 sensor units wider
// than its bottom (which nothing but a calibration can know), and the usual
// jitter. A second run on the same sensor without the trapezoid shows what
// each method leaves when the distortion is one an affine map can follow.
// Ours: the program's four-point
// calibration, touched on its targets, writes the extents and the
// linearization into the controller, whose reports are then read. The
// affine fit: on the same sensor with the controller as it came, the
// reports of touches 50 pixels in from each corner and at the centre,
// fitted by least squares to the six coefficients of an affine map from
// report to pixel, which is then applied to the controller's reports.
//
// Both are measured on a 9 x 9 grid of touches across the picture (each the
// mean of the reports of one touch), as the distance in pixels between the
// touch and where it is reported. The linearization grid reaches from
// controller position 102 to 1945 on both axes; beyond it the controller
// holds the edge coefficients.
//
// Goal, on the distorted sensor: ours lower than the affine fit's, in the
// maximum and the mean, over the points the linearization grid reaches; and
// ours within 4 pixels there. (Ours carries up to a pixel and a half of the
// program's own rounding: its targets are drawn at xmax x position / 2048,
// truncated, a little left of and below where those positions lie.)
// With ORVICAL_ACCURACY_PNG=file the two error fields are drawn side by side
// as arrows from each touch to its report, the error magnified 4 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calibration/four_point.h"
#include "calibration/targets.h"
#include "common/run_options.h"
#include "common/state.h"
#include "host/clock.h"
#include "host/headless.h"
#include "host/script.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "link/touch_report.h"
#include "params/transport.h"
#include "pc/machine.h"
#include "pc/serial_ports.h"
#include "pc/sim_attach.h"
#include "sim/config.h"
#include "sim/sensor.h"
#include "tests/support/screen_watch.h"

namespace {

constexpr const char* distorted_sensor =
    "model=QS3,port=COM1,offset=-60/45,scale=88/92,bow=40,keystone=200,jitter=2";
constexpr const char* plain_sensor =
    "model=QS3,port=COM1,offset=-60/45,scale=88/92,bow=40,jitter=2";
constexpr int width = 640, height = 480;
constexpr int grid_points = 9;
// Where the grid of touches lies, in pixels.
constexpr int grid_left = 8, grid_right = 631, grid_top = 6, grid_bottom = 473;
// The linearization grid, in controller units.
constexpr double lin_low = 102, lin_high = 1945;
// Touches of the affine fit: 50 pixels in from each corner, and the centre.
constexpr int fit_points[5][2] = {{50, 50}, {589, 50}, {589, 429}, {50, 429}, {320, 240}};
constexpr uint16_t samples_per_touch = 8;
constexpr uint16_t samples_per_target = 120;
// Goals.
constexpr double goal_ours_max_px = 4.0;

struct Rig {
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::SerialPorts> ports;
    std::unique_ptr<pc::SimulatedControllers> sims;
    sim::Controller& controller() { return sims->controller(0); }
};

Rig make_rig(const char* sensor_config) {
    Rig r;
    pc::MachineConfig cfg;
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.output = std::make_shared<host::CapturedOutput>();
    char dir[] = "/tmp/orvical-accuracy-XXXXXX";
    cfg.drive_c = mkdtemp(dir) ? dir : "";
    host::Script script;
    std::string error;
    host::parse_script("sleep 3600000", script, error);
    cfg.display = std::make_shared<host::HeadlessDisplay>(script);
    r.machine = std::make_unique<pc::Machine>(cfg);
    r.ports = std::make_unique<pc::SerialPorts>(*r.machine);
    std::vector<sim::ControllerConfig> configs;
    sim::parse_config(sensor_config, configs, error);
    r.sims = pc::attach_simulated_controllers(*r.machine, *r.ports, configs, error);
    timer_hook_install();
    channel_open(0, &channel_area.block, 0x3F8, 4, 960, 0x03, channel_rx_size, channel_tx_size);
    port_config = PortConfig{960, 0x3F8, 4, 0x03, 0, 0};
    reply_timeout = 12;
    controller_info.type = type_qs3;
    controller_found = 1;
    bind_param_blocks();
    return r;
}

// The mean report of a touch at a pixel, in controller units.
sim::SensorPoint report_at(Rig& r, int x, int y) {
    while (r.controller().touches_pending() != 0)
        pc::idle();
    output_format = report_tablet;
    channel_flush_rx(0);
    r.controller().touch_pixel(x, y, samples_per_touch, r.machine->now_us());
    double sx = 0, sy = 0;
    int n = 0;
    uint16_t rx, ry, touching = 1;
    while (touching && wait_touch_report(&rx, &ry, &touching))
        if (touching) {
            sx += rx;
            sy += ry;
            ++n;
        }
    while (r.controller().touches_pending() != 0)
        pc::idle();
    return {sx / std::max(n, 1), sy / std::max(n, 1)};
}

sim::SensorPoint pixel_of(const sim::SensorPoint& report) {
    return sim::display_pixel(sim::DisplaySize{width, height}, report);
}

// Least squares of pixel = a rx + b ry + c on the five touches, per axis.
struct Affine {
    double x[3], y[3];
    sim::SensorPoint apply(const sim::SensorPoint& p) const {
        return {x[0] * p.x + x[1] * p.y + x[2], y[0] * p.x + y[1] * p.y + y[2]};
    }
};

Affine fit(const std::vector<sim::SensorPoint>& reports) {
    // Normal equations: (A^T A) c = A^T b with rows (rx, ry, 1).
    double m[3][3] = {}, bx[3] = {}, by[3] = {};
    for (size_t i = 0; i < reports.size(); ++i) {
        const double row[3] = {reports[i].x, reports[i].y, 1};
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b)
                m[a][b] += row[a] * row[b];
            bx[a] += row[a] * fit_points[i][0];
            by[a] += row[a] * fit_points[i][1];
        }
    }
    auto solve = [&](const double rhs[3], double out[3]) {
        double a[3][4];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                a[i][j] = m[i][j];
            a[i][3] = rhs[i];
        }
        for (int c = 0; c < 3; ++c) {
            int pivot = c;
            for (int i = c + 1; i < 3; ++i)
                if (std::abs(a[i][c]) > std::abs(a[pivot][c])) pivot = i;
            std::swap(a[c], a[pivot]);
            for (int i = 0; i < 3; ++i) {
                if (i == c) continue;
                double f = a[i][c] / a[c][c];
                for (int j = c; j < 4; ++j)
                    a[i][j] -= f * a[c][j];
            }
        }
        for (int i = 0; i < 3; ++i)
            out[i] = a[i][3] / a[i][i];
    };
    Affine f;
    solve(bx, f.x);
    solve(by, f.y);
    return f;
}

struct Point {
    int x, y;
    bool inside;                   // where the linearization grid reaches
    sim::SensorPoint ours, affine; // reported pixels
};

double error_of(const Point& p, const sim::SensorPoint& at) {
    return std::hypot(at.x - p.x, at.y - p.y);
}

// --- a small PNG writer: 8-bit RGB, stored (uncompressed) deflate ---------

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

bool write_png(const char* path, int w, int h, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
    }
    std::vector<uint8_t> z{0x78, 0x01};
    for (size_t at = 0; at < raw.size();) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ihdr;
    put32(ihdr, static_cast<uint32_t>(w));
    put32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

struct Canvas {
    int w, h;
    std::vector<uint8_t> rgb;
    Canvas(int width_, int height_)
        : w(width_), h(height_), rgb(size_t(width_ * height_ * 3), 255) {}
    void dot(int x, int y, std::array<uint8_t, 3> c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::copy(c.begin(), c.end(), rgb.begin() + (y * w + x) * 3);
    }
    void line(double x0, double y0, double x1, double y1, std::array<uint8_t, 3> c) {
        int n = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int i = 0; i <= n; ++i)
            dot(static_cast<int>(std::lround(x0 + (x1 - x0) * i / n)),
                static_cast<int>(std::lround(y0 + (y1 - y0) * i / n)), c);
    }
    void arrow(double x0, double y0, double x1, double y1, std::array<uint8_t, 3> c) {
        line(x0, y0, x1, y1, c);
        double len = std::hypot(x1 - x0, y1 - y0);
        if (len < 1) return;
        double ux = (x1 - x0) / len, uy = (y1 - y0) / len, head = std::min(5.0, len / 2);
        line(x1, y1, x1 - head * (ux + uy * 0.5), y1 - head * (uy - ux * 0.5), c);
        line(x1, y1, x1 - head * (ux - uy * 0.5), y1 - head * (uy + ux * 0.5), c);
    }
};

void draw(const char* path, const std::vector<Point>& points, double lin_px[4]) {
    constexpr int margin = 10, magnify = 4;
    Canvas c(2 * (width + 2 * margin), height + 2 * margin);
    for (int panel = 0; panel < 2; ++panel) {
        const int ox = panel * (width + 2 * margin) + margin, oy = margin;
        const std::array<uint8_t, 3> frame{160, 160, 160}, reach{120, 170, 240};
        c.line(ox, oy, ox + width - 1, oy, frame);
        c.line(ox, oy + height - 1, ox + width - 1, oy + height - 1, frame);
        c.line(ox, oy, ox, oy + height - 1, frame);
        c.line(ox + width - 1, oy, ox + width - 1, oy + height - 1, frame);
        // Where the linearization grid reaches.
        double l = ox + lin_px[0], r = ox + lin_px[1], t = oy + lin_px[2], b = oy + lin_px[3];
        c.line(l, t, r, t, reach);
        c.line(l, b, r, b, reach);
        c.line(l, t, l, b, reach);
        c.line(r, t, r, b, reach);
        const std::array<uint8_t, 3> colour =
            panel == 0 ? std::array<uint8_t, 3>{0, 120, 0} : std::array<uint8_t, 3>{200, 0, 0};
        for (const Point& p : points) {
            const sim::SensorPoint& at = panel == 0 ? p.ours : p.affine;
            double x0 = ox + p.x, y0 = oy + p.y;
            c.arrow(x0, y0, x0 + (at.x - p.x) * magnify, y0 + (at.y - p.y) * magnify, colour);
            for (int d = -1; d <= 1; ++d) {
                c.dot(static_cast<int>(x0) + d, static_cast<int>(y0), {0, 0, 0});
                c.dot(static_cast<int>(x0), static_cast<int>(y0) + d, {0, 0, 0});
            }
        }
    }
    if (!write_png(path, c.w, c.h, c.rgb)) std::fprintf(stderr, "cannot write %s\n", path);
}

void BM_CalibrationAccuracy(benchmark::State& state, const char* sensor_config, bool goal) {
    for (auto _ : state) {
        Rig r = make_rig(sensor_config);
        std::vector<Point> points;
        for (int j = 0; j < grid_points; ++j)
            for (int i = 0; i < grid_points; ++i) {
                Point p{};
                p.x = grid_left + (grid_right - grid_left) * i / (grid_points - 1);
                p.y = grid_top + (grid_bottom - grid_top) * j / (grid_points - 1);
                sim::SensorPoint d = sim::display_point(sim::DisplaySize{width, height}, p.x, p.y);
                p.inside = d.x >= lin_low && d.x <= lin_high && d.y >= lin_low && d.y <= lin_high;
                points.push_back(p);
            }

        // The affine fit, on the controller as it came.
        std::vector<sim::SensorPoint> fit_reports;
        for (const auto& f : fit_points)
            fit_reports.push_back(report_at(r, f[0], f[1]));
        const Affine affine = fit(fit_reports);
        for (Point& p : points)
            p.affine = affine.apply(report_at(r, p.x, p.y));

        // Ours: the four-point calibration, touched on its targets.
        uint16_t drawn = 0;
        test::on_every_poll(*r.machine, [&r, &drawn] {
            if (!shown_target.visible || shown_target.drawn == drawn) return;
            drawn = shown_target.drawn;
            r.controller().show_target(shown_target.x, shown_target.y);
            r.controller().touch_target(samples_per_target, r.machine->now_us());
        });
        calibration_screen = CalibrationScreen{width, height, 1};
        if (four_point_calibration() != four_point_done) state.SkipWithError("calibration failed");
        for (Point& p : points)
            p.ours = pixel_of(report_at(r, p.x, p.y));

        std::printf("%s\n%5s %5s %7s %9s %s\n", sensor_config, "x", "y", "ours", "affine",
                    "(pixels; * = beyond the "
                    "linearization grid)");
        double ours_max = 0, ours_sum = 0, aff_max = 0, aff_sum = 0, all_ours_max = 0,
               all_aff_max = 0;
        int inside = 0;
        for (const Point& p : points) {
            double eo = error_of(p, p.ours), ea = error_of(p, p.affine);
            std::printf("%5d %5d %7.2f %9.2f %s\n", p.x, p.y, eo, ea, p.inside ? "" : "*");
            all_ours_max = std::max(all_ours_max, eo);
            all_aff_max = std::max(all_aff_max, ea);
            if (!p.inside) continue;
            ++inside;
            ours_max = std::max(ours_max, eo);
            aff_max = std::max(aff_max, ea);
            ours_sum += eo;
            aff_sum += ea;
        }
        std::printf("within the linearization grid (%d points): ours max %.2f mean %.2f, "
                    "affine max %.2f mean %.2f px\n",
                    inside, ours_max, ours_sum / inside, aff_max, aff_sum / inside);
        std::printf("all %zu points: ours max %.2f, affine max %.2f px\n", points.size(),
                    all_ours_max, all_aff_max);
        if (goal)
            std::printf("goal: ours below the affine fit in max and mean within the grid, and "
                        "ours max within %.1f px: %s\n",
                        goal_ours_max_px,
                        ours_max < aff_max && ours_sum < aff_sum && ours_max <= goal_ours_max_px
                            ? "met"
                            : "NOT MET");
        state.counters["ours_max_px"] = ours_max;
        state.counters["ours_mean_px"] = ours_sum / inside;
        state.counters["affine_max_px"] = aff_max;
        state.counters["affine_mean_px"] = aff_sum / inside;
        if (goal) state.counters["goal_ours_max_px"] = goal_ours_max_px;

        const char* png = std::getenv("ORVICAL_ACCURACY_PNG");
        if (goal && png) {
            sim::DisplaySize d{width, height};
            sim::SensorPoint lo = sim::display_pixel(d, {lin_low, lin_high});
            sim::SensorPoint hi = sim::display_pixel(d, {lin_high, lin_low});
            double lin_px[4] = {lo.x, hi.x, lo.y, hi.y};
            draw(png, points, lin_px);
        }

        channel_close(0);
        timer_hook_remove();
        std::string cmd = "rm -rf '" + r.machine->dos().drive_c() + "'";
        r.sims.reset();
        r.ports.reset();
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", cmd.c_str());
    }
}

BENCHMARK_CAPTURE(BM_CalibrationAccuracy, distorted, distorted_sensor, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalibrationAccuracy, plain, plain_sensor, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
