/*
 * Plays the host against a simulated controller in virtual time and turns what comes back into
 * texts a test can compare. Sending and collecting advance the same clock, so an exchange starts
 * where the last one ended. Characters go in singly, come out through drain(), and frames() cuts
 * them into replies. Output left uncollected turns up in the next frames() call, so drain one
 * exchange before judging another.
 */
#include "tests/support/sim_wire.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace test {

// EXPECT does not stop the caller after a failed parse, so an empty list yields a default
// configuration instead of an access past the end.
sim::ControllerConfig config_of(const std::string& text) {
    std::vector<sim::ControllerConfig> configs;
    std::string error;
    EXPECT_TRUE(sim::parse_config(text, configs, error)) << text << ": " << error;
    EXPECT_EQ(configs.size(), 1u) << text;
    return configs.empty() ? sim::ControllerConfig{} : configs[0];
}

void Wire::send_raw(const std::string& bytes, const std::set<size_t>& errors) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The character's duration passes first, so receive() gets the time at which the character
        // ends.
        now += c.char_us(now);
        c.receive(static_cast<uint8_t>(bytes[i]), errors.count(i) != 0, now);
        if (c.on_mouse_port()) {
            uint8_t b;
            uint64_t sent_at = now;
            now = c.next_output_time_us();
            ASSERT_TRUE(c.next_output(now, b));
            acks.push_back({now - sent_at, b});
            now += sim::aux_char_us - 1;
        }
    }
}

std::vector<Wire::Char> Wire::drain() {
    std::vector<Char> out;
    while (c.next_output_time_us() != sim::no_output_us) {
        now = std::max(now, c.next_output_time_us());
        uint8_t b;
        EXPECT_TRUE(c.next_output(now, b));
        out.push_back({now, b});
        // Stops one microsecond short of the full character; the step after the loop makes it up.
        // A 1000 us character taken at 5000 leaves 5999 here and 6000 at the end.
        now += c.char_us(now) - 1;
    }
    now += 1;
    return out;
}

std::vector<Wire::Char> Wire::take(size_t count) {
    std::vector<Char> out;
    while (out.size() < count && c.next_output_time_us() != sim::no_output_us) {
        now = std::max(now, c.next_output_time_us());
        uint8_t b;
        EXPECT_TRUE(c.next_output(now, b));
        out.push_back({now, b});
        now += c.char_us(now) - 1;
    }
    now += 1;
    return out;
}

std::vector<std::string> Wire::frames() {
    std::vector<std::string> texts;
    std::string current;
    bool open = false;
    for (const Char& ch : drain()) {
        if (ch.byte == sim::soh) {
            EXPECT_FALSE(open) << "SOH inside a frame";
            open = true;
            current.clear();
        } else if (ch.byte == sim::cr) {
            EXPECT_TRUE(open) << "CR outside a frame";
            texts.push_back(current);
            open = false;
        } else {
            EXPECT_TRUE(open) << "byte " << int{ch.byte} << " outside a frame";
            current.push_back(static_cast<char>(ch.byte));
        }
    }
    EXPECT_FALSE(open) << "unterminated frame";
    return texts;
}

std::string Wire::ask_one(const std::string& command) {
    auto f = ask(command);
    EXPECT_EQ(f.size(), 1u) << command;
    return f.empty() ? std::string() : f[0];
}

std::string Wire::read_block(const std::string& command, const std::string& code) {
    auto f = ask(command);
    EXPECT_EQ(f.size(), 3u) << command;
    if (f.size() != 3) return {};
    EXPECT_EQ(f[0], code) << command;
    EXPECT_EQ(f[2], "0") << command;
    return f[1];
}

std::string Wire::write_block(const std::string& command, const std::string& data,
                              const std::string& code) {
    EXPECT_EQ(ask_one(command), code) << command;
    // The data line has no SOH and goes out after ask_one() has drained the command's code, so the
    // frames read next answer the data.
    send_raw(data + "\r");
    auto f = frames();
    EXPECT_EQ(f.size(), 1u) << command;
    return f.empty() ? std::string() : f[0];
}

} // namespace test
