#include "tests/support/graphics_rig.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "common/state.h"
#include "graphics/video.h"
#include "host/script.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"
#include "ui/window.h"

namespace test {

TempDir::TempDir() {
    char name[] = "/tmp/orvical-test-XXXXXX";
    if (!mkdtemp(name)) {
        ADD_FAILURE() << "cannot make a scratch directory";
        return;
    }
    path_ = name;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
}

int Picture::count(int x1, int y1, int x2, int y2, uint8_t index) const {
    int n = 0;
    for (int y = std::max(y1, 0); y <= std::min(y2, height - 1); ++y)
        for (int x = std::max(x1, 0); x <= std::min(x2, width - 1); ++x)
            n += at(x, y) == index;
    return n;
}

int Picture::count_other(int x1, int y1, int x2, int y2, uint8_t index) const {
    int n = 0;
    for (int y = std::max(y1, 0); y <= std::min(y2, height - 1); ++y)
        for (int x = std::max(x1, 0); x <= std::min(x2, width - 1); ++x)
            n += at(x, y) != index;
    return n;
}

Picture picture_of(const pc::Machine& machine) {
    Picture p;
    const host::GraphicsFrame f = machine.video_adapter().frame();
    if (f.width <= 0) return p;
    p.width = f.width;
    p.height = f.height;
    p.mode = machine.video_adapter().mode().mode;
    p.pixels.assign(f.pixels, f.pixels + size_t(f.width) * size_t(f.height));
    p.palette.assign(f.palette, f.palette + 256 * 3);
    return p;
}

PictureWatch::PictureWatch(pc::Machine& machine, const std::string& question)
    : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    pc::Machine* m = &machine;
    on_every_poll(machine, [state, m, question] {
        if (!m->question() || question != m->question()) return;
        if (!m->video_adapter().in_graphics()) return;
        const uint64_t generation = m->video_adapter().generation();
        if (state->keys_seen == generation) return;
        state->keys_seen = generation;
        state->pictures.push_back(picture_of(*m));
    });
}

GraphicsRig::GraphicsRig(Options options) {
    fresh_program_state();
    host::Script script;
    std::string error;
    if (!host::parse_script(options.script, script, error))
        ADD_FAILURE() << "bad test script: " << error;
    display_ = std::make_shared<host::HeadlessDisplay>(std::move(script));
    pc::MachineConfig config;
    config.clock = std::make_shared<host::VirtualClock>();
    config.display = display_;
    config.output = output_;
    config.graphics_adapter = options.adapter;
    config.drive_c = options.drive_c;
    config.font_dirs = {options.fonts ? std::string(ORVICAL_FONT_DIR) : empty_fonts_.path()};
    machine_ = std::make_unique<pc::Machine>(config);
    run([&] {
        graphics_probe(options.requested);
        ui_start();
        screen_attr = 0x1F;
        status_line_attr = 0x70;
    });
}

GraphicsRig::~GraphicsRig() {
    machine_.reset();
    fresh_program_state();
}

void GraphicsRig::run(const std::function<void()>& body) {
    try {
        body();
    } catch (const pc::ProgramExit& e) {
        ADD_FAILURE() << "the program ended with status " << e.status << ": " << err();
    }
}

} // namespace test
