// Feeds arbitrary text to the script parser, checks what it accepts, and
// runs an accepted script for a while against a sink that takes every key.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "host/headless.h"
#include "host/script.h"

namespace {

// Thrown by Sink::fail and caught around the read loop: a script that fails while running is a
// valid outcome, not a finding.
struct Stop {};

class Sink : public host::InputSink {
  public:
    // 80 x 25 cells at two bytes each; they stay zero, so the script sees the same screen at every
    // read.
    uint8_t cells[4000] = {};
    uint64_t reads = 0;
    size_t waiting = 0;

    void key(uint16_t k) override {
        if (k == 0) std::abort(); // no step may hand over an empty key word
        ++waiting;
    }
    void mouse(int x, int y, bool) override {
        // Positions are in pixels, 8 to a cell: column 79 gives x = 632, row 24 gives y = 192.
        if (x < 0 || x > 79 * 8 || y < 0 || y > 24 * 8) std::abort();
    }
    host::TextScreen screen() const override {
        host::TextScreen s;
        s.cells = cells;
        return s;
    }
    uint64_t mouse_reads() const override { return reads; }
    size_t keys_waiting() const override { return waiting; }
    [[noreturn]] void fail(const std::string&) override { throw Stop{}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    host::Script script;
    std::string error;
    if (!host::parse_script(text, script, error)) {
        // rfind from position 0 can match only at the start, so this is a prefix test.
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    int last_line = 0;
    for (const host::ScriptStep& s : script.steps) {
        // Starting from 0, this demands line numbers of 1 or more and at most one step per line.
        if (s.line <= last_line) std::abort();
        last_line = s.line;
        if (s.kind == host::StepKind::wait && s.screen_text.empty()) std::abort();
    }
    std::ostringstream log;
    host::HeadlessDisplay display(std::move(script), log);
    Sink sink;
    uint64_t now_us = 0;
    try {
        for (int i = 0; i < 256 && !display.input_exhausted(); ++i) {
            display.read_input(now_us, sink);
            // Plays a program that has taken all its keys and polled the mouse before the next
            // read.
            sink.waiting = 0;
            ++sink.reads;
            uint64_t next = display.next_input_deadline_us();
            // Jumps straight to the deadline, so no real time passes; UINT64_MAX leaves the time
            // as it is.
            if (next != UINT64_MAX && next > now_us) now_us = next;
        }
    } catch (const Stop&) {
    }
    return 0;
}
