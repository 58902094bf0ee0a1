/*
 * Gathers bytes into one frame per port and direction and prints a frame as a line once something
 * ends it. byte() first writes out the opposite direction's frame, then its own if the new byte
 * cannot join it, and only then stores the byte. Written frames stay in the list, emptied for
 * reuse.
 */
#include "host/trace.h"

#include <cerrno>
#include <cstring>

namespace host {

std::unique_ptr<LineTrace> LineTrace::open(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "we");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Whole lines reach the file as they are made, so a run that is killed
    // leaves its trace up to the last complete frame.
    std::setvbuf(f, nullptr, _IOLBF, 0);
    return std::make_unique<LineTrace>(f, true);
}

LineTrace::LineTrace(std::FILE* out, bool owned) : out_(out), owned_(owned) {}

LineTrace::~LineTrace() {
    flush();
    // The flush needs the stream still open; a stream that is not owned stays open for its owner.
    if (owned_) std::fclose(out_);
}

LineTrace::Frame* LineTrace::frame_for(const std::string& port, bool from_device) {
    for (Frame& f : open_)
        if (f.port == port && f.from_device == from_device) return &f;
    return nullptr;
}

void LineTrace::byte(uint64_t time_us, const std::string& port, bool from_device, uint8_t value,
                     uint8_t errors) {
    // The other direction of the port answers: what went before is complete.
    if (Frame* other = frame_for(port, !from_device); other && !other->bytes.empty()) {
        write_line(*other);
        other->bytes.clear();
    }
    Frame* f = frame_for(port, from_device);
    if (f == nullptr) {
        // The pointer is taken after the insertion, since growing the vector may move its frames.
        open_.push_back(Frame{port, from_device, 0, 0, {}, 0});
        f = &open_.back();
    }
    // Tested before the byte is stored, so this byte becomes the first of the new line. A gap of
    // 20000 us still joins, 20001 does not; a 17th byte starts afresh.
    const bool starts_anew =
        !f->bytes.empty() && ((value & 0x80) != 0 || time_us - f->last_us > pause_us ||
                              f->bytes.size() >= most_bytes_a_line);
    if (starts_anew) {
        write_line(*f);
        f->bytes.clear();
    }
    if (f->bytes.empty()) {
        f->first_us = time_us;
        f->errors = 0;
    }
    f->bytes.push_back(value);
    f->errors |= errors;
    f->last_us = time_us;
    if (value == '\r') {
        write_line(*f);
        f->bytes.clear();
    }
}

void LineTrace::write_line(const Frame& f) {
    std::string hex, text;
    for (uint8_t b : f.bytes) {
        char h[4];
        std::snprintf(h, sizeof h, "%02X ", b);
        hex += h;
        text += (b >= 0x20 && b < 0x7F) ? char(b) : '.';
    }
    std::string errors;
    if (f.errors & trace_parity) errors += " parity";
    if (f.errors & trace_framing) errors += " framing";
    if (f.errors & trace_break) errors += " break";
    if (f.errors & trace_overrun) errors += " overrun";
    // The hex column is padded to 16 * 3 = 48 characters so that the text lines up; 12345678 us
    // prints as 12.345678.
    std::fprintf(out_, "%10llu.%06llu %-6s %s %-*s|%s|%s\n",
                 static_cast<unsigned long long>(f.first_us / 1000000),
                 static_cast<unsigned long long>(f.first_us % 1000000), f.port.c_str(),
                 f.from_device ? "<-" : "->", int(most_bytes_a_line * 3), hex.c_str(), text.c_str(),
                 errors.c_str());
}

void LineTrace::flush() {
    for (Frame& f : open_) {
        if (!f.bytes.empty()) write_line(f);
        f.bytes.clear();
    }
    std::fflush(out_);
}

} // namespace host
