/*
 * Runs graphics screens on a headless machine and examines what they draw. GraphicsRig clears the
 * program's global state, builds the machine and starts the text interface on it. picture_of
 * copies the adapter's frame into a Picture, which the counting, ink box and target checks then
 * read. PictureWatch takes such copies by itself while the program waits for one question. The
 * copies own their pixels, so they stay valid when the screen changes or the machine is gone.
 */
#include "tests/support/graphics_rig.h"

#include <algorithm>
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
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/orvical-test-XXXXXX";
    if (!mkdtemp(name)) {
        ADD_FAILURE() << "cannot make a scratch directory";
        return;
    }
    path_ = name;
}

TempDir::~TempDir() {
    // The path is empty when the constructor failed, and then there is nothing to remove.
    if (path_.empty()) return;
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
}

int Picture::count(int x1, int y1, int x2, int y2, uint8_t index) const {
    int n = 0;
    // The rectangle is clipped to the picture, so parts outside it are not counted, and an empty
    // picture gives 0.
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
    // Takes the rows as lying end to end without padding, the layout that Picture::at() relies on.
    p.pixels.assign(f.pixels, f.pixels + size_t(f.width) * size_t(f.height));
    p.palette.assign(f.palette, f.palette + 256 * 3);
    return p;
}

InkBox ink_box(const Picture& p, int x1, int y1, int x2, int y2, uint8_t background) {
    InkBox box;
    for (int y = std::max(y1, 0); y <= std::min(y2, p.height - 1); ++y)
        for (int x = std::max(x1, 0); x <= std::min(x2, p.width - 1); ++x) {
            if (p.at(x, y) == background) continue;
            // The first ink pixel sets all four sides; growing the empty box from its 0 and -1
            // instead would tie the left and top sides to 0.
            if (box.pixels++ == 0) {
                box.left = box.right = x;
                box.top = box.bottom = y;
            }
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

std::string target_drawn_at(const Picture& p, int x, int y) {
    struct Spot {
        int dx, dy;
        uint8_t colour;
        const char* what;
    };
    // Off the cross and the diagonals where a ring is meant.
    const Spot spots[] = {
        {0, 0, 12, "the red centre"},    {3, -3, 12, "the red centre"},
        {7, 4, 0, "the black ring"},     {-4, -7, 0, "the black ring"},
        {12, 5, 10, "the green ring"},   {-5, 12, 10, "the green ring"},
        {21, 0, 15, "the cross"},        {0, -21, 15, "the cross"},
        {-21, 1, 15, "the cross"},       {1, 21, 15, "the cross"},
        {16, 16, 15, "a diagonal"},      {-16, 16, 15, "a diagonal"},
        {23, 0, 0, "the background"},    {0, 23, 0, "the background"},
        {-20, -12, 0, "the background"},
    };
    for (const Spot& s : spots) {
        const int px = x + s.dx, py = y + s.dy;
        // Lets a target near an edge be judged by its visible spots. If none of them is visible,
        // the result is empty, as for a well drawn target.
        if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
        if (p.at(px, py) != s.colour)
            return std::string(s.what) + " is not at " + std::to_string(px) + "," +
                   std::to_string(py) + " (colour " + std::to_string(p.at(px, py)) + ")";
    }
    return "";
}

PictureWatch::PictureWatch(pc::Machine& machine, const std::string& question)
    : state_(std::make_shared<State>()) {
    // The poll callback shares the state, so it can still run after the watch itself has gone.
    std::shared_ptr<State> state = state_;
    pc::Machine* m = &machine;
    on_every_poll(machine, [state, m, question] {
        // The null test must come first, as a string cannot be compared with a null pointer.
        if (!m->question() || question != m->question()) return;
        if (!m->video_adapter().in_graphics()) return;
        const uint64_t generation = m->video_adapter().generation();
        // One copy for each generation of the picture, however often the wait polls. The starting
        // value UINT64_MAX lets the first picture through.
        if (state->keys_seen == generation) return;
        state->keys_seen = generation;
        state->pictures.push_back(picture_of(*m));
    });
}

GraphicsRig::GraphicsRig(Options options) {
    // Done before the machine exists, so that nothing an earlier test left in the globals reaches
    // this one.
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
    // Goes through run() so that a program exit during start-up is reported as a failure and does
    // not leave the constructor as an exception.
    run([&] {
        graphics_probe(options.requested);
        ui_start();
        screen_attr = 0x1F;
        status_line_attr = 0x70;
    });
}

GraphicsRig::~GraphicsRig() {
    // The machine goes before the globals are reset, so the next test finds neither.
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
