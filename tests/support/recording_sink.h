// An input sink for the display tests: it keeps every key and mouse report
// a display hands over, shows an empty screen and fails the test when the
// display gives up.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/display.h"

namespace test {

class RecordingSink : public host::InputSink {
  public:
    void key(uint16_t k) override { keys.push_back(k); }
    void mouse(int x, int y, bool left) override { mice.push_back({x, y, left ? 1 : 0}); }
    host::TextScreen screen() const override { return {}; }
    uint64_t mouse_reads() const override { return 0; }
    size_t keys_waiting() const override { return keys.size(); }
    [[noreturn]] void fail(const std::string& message) override {
        ADD_FAILURE() << message;
        std::abort();
    }
    std::vector<uint16_t> keys;
    std::vector<std::array<int, 3>> mice; // x, y, left button
};

} // namespace test
