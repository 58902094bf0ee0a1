// Support for tests of the graphics library and the graphics screens: a
// scratch directory, copies of the picture the program shows, and a machine
// on the headless display with the text interface started, on which one
// graphics screen can be run alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "pc/machine.h"

namespace test {

// A directory under /tmp, removed with what it holds when this goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The picture of a graphics mode at one moment.
struct Picture {
    int width = 0;
    int height = 0;
    uint16_t mode = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette; // 256 x 3, 6-bit levels

    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    std::array<int, 3> colour(int index) const {
        return {palette[size_t(index) * 3], palette[size_t(index) * 3 + 1],
                palette[size_t(index) * 3 + 2]};
    }
    // Pixels of colour `index` in the rectangle (corners included).
    int count(int x1, int y1, int x2, int y2, uint8_t index) const;
    // Pixels of any colour but `index` in the rectangle.
    int count_other(int x1, int y1, int x2, int y2, uint8_t index) const;
};
// The machine's picture now (width 0 in a text mode).
Picture picture_of(const pc::Machine& machine);

// The box around the pixels other than `background` in a rectangle of a
// picture (pixels 0: none, and the box empty).
struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1;
    int pixels = 0;
};
InkBox ink_box(const Picture& p, int x1, int y1, int x2, int y2, uint8_t background = 0);
// Checks that the calibration target is drawn centred on (x, y): the red
// centre, the black and the green rings, the white cross, and the
// background beyond its 45 x 45 pixels. Empty when it is, else what is
// wrong.
std::string target_drawn_at(const Picture& p, int x, int y);

// Copies the picture whenever the program waits for `question` and the
// picture has changed since the last copy (the screen as the user sees it
// before the next key is dealt with); keeps all of them, in order.
class PictureWatch {
  public:
    PictureWatch(pc::Machine& machine, const std::string& question);
    bool seen() const { return !state_->pictures.empty(); }
    size_t count() const { return state_->pictures.size(); }
    const Picture& first() const { return state_->pictures.front(); }
    const Picture& last() const { return state_->pictures.back(); }
    const Picture& at(size_t i) const { return state_->pictures.at(i); }

  private:
    struct State {
        std::vector<Picture> pictures;
        uint64_t keys_seen = UINT64_MAX;
    };
    std::shared_ptr<State> state_;
};

// A machine on the headless display, driven by `script`, with the text
// interface started, screen_attr set as the interactive program sets it and
// the graphics mode probed. Without `fonts` the font directory is an empty
// one, so no screen font can be found.
class GraphicsRig {
  public:
    struct Options {
        std::string script;
        int adapter = -1;       // the adapter code (-1: what the display offers)
        uint16_t requested = 0; // the mode asked for at start-up
        bool fonts = true;
        std::string drive_c; // empty: no drive C
    };
    explicit GraphicsRig(Options options);
    ~GraphicsRig();

    pc::Machine& machine() { return *machine_; }
    host::HeadlessDisplay& display() { return *display_; }
    // Runs `body` as part of the program: a run the program ends (its exit,
    // or a question nobody is left to answer) fails the test.
    void run(const std::function<void()>& body);
    const std::string& err() const { return output_->err_text(); }

  private:
    TempDir empty_fonts_;
    std::shared_ptr<host::HeadlessDisplay> display_;
    std::shared_ptr<host::CapturedOutput> output_ = std::make_shared<host::CapturedOutput>();
    std::unique_ptr<pc::Machine> machine_;
};

} // namespace test
