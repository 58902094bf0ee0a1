// The line trace: how bytes are gathered into lines and how a line reads.
#include "host/trace.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs `feed` against a trace writing into memory and returns the text.
template <typename Feed> std::string traced(Feed feed) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* mem = open_memstream(&data, &size);
    {
        host::LineTrace trace(mem);
        feed(trace);
    }
    std::fclose(mem);
    std::string text(data, size);
    std::free(data);
    return text;
}

void send(host::LineTrace& t, uint64_t at_us, const std::string& port, bool from_device,
          const std::string& bytes, uint64_t step_us = 1000, uint8_t errors = 0) {
    for (char c : bytes) {
        t.byte(at_us, port, from_device, uint8_t(c), errors);
        at_us += step_us;
    }
}

std::string line(const char* time, const char* port, const char* dir, const std::string& hex,
                 const std::string& text, const std::string& errors = "") {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%17s %-6s %s %-48s|%s|%s\n", time, port, dir, hex.c_str(),
                  text.c_str(), errors.c_str());
    return buf;
}

TEST(LineTrace, FramesAreLines) {
    const std::string text = traced([](host::LineTrace& t) {
        send(t, 1'000'000, "COM1", false, "\x01Z\r");
        send(t, 1'010'000, "COM1", true,
             "\x01"
             "0\r");
        // A tablet report: its sync byte starts a line, and so does the next.
        send(t, 2'000'000, "COM1", true, "\xC0\x01\x02\x03\x04\x80\x05");
        // The other direction answers: the report in progress is complete.
        send(t, 2'100'000, "COM1", false, "\x01");
        // A pause splits a line; so do 16 bytes.
        send(t, 3'000'000, "COM2", false, "AB");
        send(t, 3'500'000, "COM2", false, "0123456789abcdefXY");
        // Errors are named; the line keeps them all.
        t.byte(4'000'000, "PS/2", true, 0x3F, host::trace_framing);
        t.byte(4'001'000, "PS/2", true, 0x00, host::trace_parity | host::trace_overrun);
    });
    const std::string want =
        line("1.000000", "COM1", "->", "01 5A 0D ", ".Z.") +
        line("1.010000", "COM1", "<-", "01 30 0D ", ".0.") +
        line("2.000000", "COM1", "<-", "C0 01 02 03 04 ", ".....") +
        line("2.005000", "COM1", "<-", "80 05 ", "..") +
        line("3.000000", "COM2", "->", "41 42 ", "AB") +
        line("3.500000", "COM2", "->", "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 ",
             "0123456789abcdef") +
        // Written at the end: what was still gathered, in the order begun.
        line("2.100000", "COM1", "->", "01 ", ".") +
        line("3.516000", "COM2", "->", "58 59 ", "XY") +
        line("4.000000", "PS/2", "<-", "3F 00 ", "?.", " parity framing overrun");
    EXPECT_EQ(text, want);
}

TEST(LineTrace, OpenSaysWhyItCannot) {
    std::string error;
    EXPECT_EQ(host::LineTrace::open("/nonexistent-dir/trace.txt", error), nullptr);
    EXPECT_EQ(error, "/nonexistent-dir/trace.txt: No such file or directory");
}

} // namespace
