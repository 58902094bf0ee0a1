// Decoder of terminal input: bytes from an xterm-like terminal in, BIOS key
// words and mouse-driver positions out.
//
// Keys come as single bytes (ASCII, control codes), as UTF-8, or as escape
// sequences:
//   ESC x            Alt + letter or digit
//   ESC [ params F   CSI: cursor and editing keys, function keys, SGR mouse
//   ESC O F          SS3: cursor keys and F1-F4 in application mode
// A lone ESC is the Escape key only once no further byte has followed it
// within `escape_timeout_us`; until then it may start a sequence. A sequence
// that cannot be completed is dropped up to the byte that broke it, which is
// then read again on its own.
//
// The decoder is pure: time is passed in, so the ESC time-out behaves the
// same in every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

struct TermEvent {
    enum class Type : uint8_t { key, mouse };
    Type type = Type::key;
    uint16_t key = 0; // BIOS key word: scan code << 8 | character
    int x_px = 0;     // mouse position, 8 pixels a cell
    int y_px = 0;
    bool left = false; // left button held
    bool operator==(const TermEvent&) const = default;

    static TermEvent key_event(uint16_t k) { return TermEvent{Type::key, k, 0, 0, false}; }
    static TermEvent mouse_event(int x, int y, bool l) {
        return TermEvent{Type::mouse, 0, x, y, l};
    }
};

class TermInput {
  public:
    static constexpr uint64_t escape_timeout_us = 50'000;
    // Longest escape sequence accepted; a longer one is dropped.
    static constexpr size_t max_sequence = 64;

    // Decodes `bytes` that arrived at `now_us`. A sequence left incomplete
    // at the end waits for more bytes or for its time-out. Bytes pending
    // from a read whose time-out has passed are settled first.
    void feed(std::string_view bytes, uint64_t now_us);
    // Settles what is pending once its time-out has passed: a lone ESC
    // becomes the Escape key, ESC [ and ESC O become Alt+[ and Alt+O, any
    // other incomplete sequence is dropped.
    void flush_expired(uint64_t now_us);
    // When flush_expired has something to settle, or UINT64_MAX.
    uint64_t deadline_us() const;
    bool pending() const { return !pending_.empty(); }

    // The events decoded so far, oldest first; the list is emptied.
    std::vector<TermEvent> take_events();

  private:
    size_t decode_one(size_t at, bool final);
    size_t decode_escape(size_t at, bool final);
    size_t decode_csi(size_t at, bool final);
    size_t decode_ss3(size_t at, bool final);
    size_t decode_legacy_mouse(size_t at, bool final);
    size_t decode_utf8(size_t at, bool final);
    void apply_csi(std::string_view params, char final_byte);
    void apply_sgr_mouse(std::string_view params, bool press);
    void mouse_report(int button_bits, bool press, int col, int row);
    void decode(bool final);
    void key(uint16_t k) {
        if (k != 0) events_.push_back(TermEvent::key_event(k));
    }

    std::vector<uint8_t> pending_;
    uint64_t pending_since_us_ = 0;
    std::vector<TermEvent> events_;
    uint64_t last_byte_us_ = 0;
    bool skipping_ = false; // inside a sequence too long to keep
    bool left_ = false;
};

} // namespace host
