#include "sim/controller.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// Longest line the controller buffers; a longer one is dropped at its CR.
constexpr size_t max_line_chars = 160;

// splitmix64: the controller's made-up values follow from its seed.
uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Data lines carry upper-case digits only; a host that sends lower case
// gets its block refused.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_hex_bytes(std::string_view hex, uint8_t* out, size_t count) {
    if (hex.size() != count * 2) return false;
    for (size_t i = 0; i < count; ++i) {
        int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::string hex_bytes(const uint8_t* data, size_t count) {
    std::string s;
    char two[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02X", data[i]);
        s += two;
    }
    return s;
}

void put_word(std::array<uint8_t, block1_max>& b, int p, int value) {
    b[p] = static_cast<uint8_t>(value & 0xFF);
    b[p + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

bool printable_line(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // The ETX that begins the ETX 'E' command is the one control
        // character a command holds.
        if (c == 0x03 && i == 0) continue;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Block 1 bytes of the report format and mode as a QS keeps them.
constexpr uint8_t qs_format_bits[5] = {0x08, 0x01, 0x02, 0x40, 0x04};
constexpr uint8_t qs_mode_bits[5] = {0x04, 0x10, 0x02, 0x08, 0x01};

} // namespace

Controller::Controller(const ControllerConfig& config)
    : config_(config), personality_(sim::personality(config.model)), line_(config.line),
      noise_(config.seed) {
    fq_finger_ = config.fq_finger;
    fq_pen_ = config.fq_pen;
    firmware_ = config.firmware != 0 ? config.firmware : personality_.firmware;
    revision_ = config.revision;
    block_revision_ =
        config.block_revision != 0 ? config.block_revision : personality_.block_revision;
    if (config.self_test >= 0)
        self_test_ = static_cast<uint8_t>(config.self_test);
    else // An early PX7 reports its non-volatile memory fault in bit 6.
        self_test_ = (config.model == Model::px7 && firmware_ <= 200) ? 0x00 : 0x40;

    if (has_block1()) {
        block1_[0] = factory_block1(Sensing::finger);
        block1_[1] = factory_block1(Sensing::pen);
        for (auto& set : block1_)
            store_line(set, line_);
    }

    // The sensor's cable: its own coefficients, then its identification.
    // The controller starts with the cable's set (none from a blank cable).
    uint64_t state = config.seed;
    cable_memory(config.sensor, state, block4_);
    if (config.sensor.cable != CableMemory::blank)
        std::copy_n(block4_.begin(), block2_size, block2_.begin());
    jitter_state_ = next_random(state);

    touches_.assign(config.touches.begin(), config.touches.end());
    plan_report(0);
}

std::array<uint8_t, block1_max> Controller::factory_block1(Sensing set) const {
    std::array<uint8_t, block1_max> b{};
    // Filler that tells every position apart.
    for (int i = 0; i < block1_max; ++i)
        b[i] = static_cast<uint8_t>(0x11 * i + 7);
    switch (config_.model) {
    case Model::qs3:
    case Model::qs3v:
    case Model::ov620:
    case Model::zrb:
    case Model::deeppane:
        // Raw extents x low, x high, y low, y high.
        put_word(b, 0, 0x0040);
        put_word(b, 2, 0x07C0);
        put_word(b, 4, 0x0048);
        put_word(b, 6, 0x07B8);
        b[10] = 0x42;
        b[11] = 13; // 38.7 kHz: codes 13 and 10
        b[14] = 10;
        b[16] = 20; // touchdown, liftoff
        b[17] = 12;
        b[19] = 0x00; // Tablet, Stream
        break;
    case Model::px7:
    case Model::zrb_px8:
        // Finger extents at 0, 2, 6, 8 and pen extents at 32-38, centred
        // on 1024.
        put_word(b, 0, -960);
        put_word(b, 2, 960);
        put_word(b, 6, -950);
        put_word(b, 8, 950);
        put_word(b, 32, -980);
        put_word(b, 34, 980);
        put_word(b, 36, -970);
        put_word(b, 38, 970);
        b[4] = 0x05;
        b[12] = 0x20; // rate code 2
        b[24] = 30;
        b[25] = 25;
        b[27] = 0x20 | 17; // 22.7 kHz
        if (set == Sensing::pen) {
            // A pen presses harder and lifts sooner.
            b[24] = 45;
            b[25] = 40;
        } else if (config_.model == Model::px7) {
            b[4] |= 0x40; // a PX7 marks its finger set in bit 6 of byte 4
        }
        break;
    case Model::qs:
    case Model::k4:
        put_word(b, 0, -960);
        put_word(b, 2, 960);
        put_word(b, 6, -950);
        put_word(b, 8, 950);
        b[18] = 40;
        b[19] = 30;
        b[21] = 0x40 | 24; // 15.63 kHz, automatic rate off
        b[24] = qs_mode_bits[0];
        b[25] = qs_format_bits[0];
        b[26] = 0x42;
        break;
    default:
        break;
    }
    return b;
}

LineSettings Controller::line_settings(uint64_t now_us) const {
    if (pending_line_ && now_us >= pending_line_at_us_) return *pending_line_;
    return line_;
}

uint64_t Controller::char_us(uint64_t now_us) const {
    return on_mouse_port() ? aux_char_us : line_settings(now_us).frame_us();
}

void Controller::apply_due(uint64_t now_us) {
    if (pending_line_ && now_us >= pending_line_at_us_) {
        line_ = *pending_line_;
        pending_line_.reset();
        retime();
    }
}

// --- receiving -------------------------------------------------------------

void Controller::receive(uint8_t byte, bool error, uint64_t now_us) {
    apply_due(now_us);
    // Whatever the host sends cuts the touch in progress; touches wait for
    // a quiet line.
    cut_touch(now_us);
    take_byte(byte, error, now_us);
    plan_report(now_us);
}

void Controller::take_byte(uint8_t byte, bool error, uint64_t now_us) {
    if (on_mouse_port()) {
        queue(error ? aux_resend : aux_ack, now_us + aux_ack_delay_us, true);
        if (error) return;
    }
    if (!error && (byte == xon || byte == xoff)) {
        const bool off = byte == xoff;
        raw_held_ = off;
        // On the mouse port XOFF holds all output, except while raw frames
        // stream: then, as on a serial line, it holds only them.
        if (on_mouse_port()) paused_ = off && !raw_;
        retime();
        return;
    }
    if (byte == soh && !error) {
        line_buffer_.clear();
        in_line_ = true;
        line_framed_ = true;
        line_spoilt_ = false;
        return;
    }
    if (byte == cr && !error) {
        end_line(now_us);
        return;
    }
    if (!in_line_) {
        in_line_ = true;
        line_framed_ = false;
        line_spoilt_ = false;
        line_buffer_.clear();
    }
    if (error || line_buffer_.size() >= max_line_chars)
        line_spoilt_ = true;
    else
        line_buffer_.push_back(static_cast<char>(byte));
}

void Controller::end_line(uint64_t now_us) {
    bool framed = line_framed_, spoilt = line_spoilt_ || !in_line_;
    std::string text;
    text.swap(line_buffer_);
    in_line_ = false;
    line_framed_ = false;
    line_spoilt_ = false;
    if (spoilt || !printable_line(text)) return;
    if (!framed && awaiting_ == Awaiting::command) return; // stray text
    log_.push_back(LoggedLine{text, framed, now_us});
    if (swallow_next_) {
        swallow_next_ = false;
        return;
    }
    if (framed) {
        // A new command abandons a block write that never got its data.
        awaiting_ = Awaiting::command;
        execute(text, now_us);
    } else {
        take_data_line(text, now_us);
    }
}

// --- commands --------------------------------------------------------------

void Controller::execute(std::string_view c, uint64_t now_us) {
    const Personality& p = personality_;
    auto ok = [&](uint64_t delay = reply_delay_us) { reply("0", delay, now_us); };
    auto refuse = [&] { reply("1", reply_delay_us, now_us); };

    for (const std::string& m : config_.mute)
        if (c == m) return;
    if (std::find(refused_.begin(), refused_.end(), c) != refused_.end()) return refuse();
    if (c == "Z") return ok();
    if (c == "R") {
        // A reset keeps the stored settings and the pen or finger choice;
        // it ends any pause of the output, raw output and raw calibration
        // output, and the frequency goes back to the one block 1 holds.
        paused_ = false;
        calibrated_raw_ = false;
        end_raw();
        register_code_.reset();
        register_code2_.reset();
        cx_ = TwoPoint{};
        return ok(reset_delay_us);
    }
    if (c == "FR") {
        if (!streams_raw(config_.model)) return refuse();
        ok();
        raw_ = true;
        stream_frames_ = 0;
        plan_frame(now_us);
        return;
    }
    if (c == "QW") {
        if (!has_registers(config_.model)) return refuse();
        awaiting_ = Awaiting::register_number;
        return send_text("Register= ", reply_delay_us, now_us);
    }
    if (c.size() == 5 && c.substr(0, 2) == "FQ") {
        if (!frequency_command(c, now_us)) refuse();
        return;
    }
    if (c == "GF") {
        // Get features: the newer units accept it and report their feature
        // check with a second status; the others refuse it and say so a
        // second time where that status would stand. A host reads both.
        if (!p.answers_gf) {
            refuse();
            return refuse();
        }
        ok();
        return ok();
    }
    if (c == "\x03"
             "E") {
        // ETX 'E': end any continuous output and stay in command mode.
        if (!p.knows_etx) return refuse();
        return ok();
    }
    if (c == "OI") {
        if (p.identity == nullptr) {
            // The N8810 takes "OI" for a command with an argument line: it
            // refuses it and then reads the next line as that argument,
            // without an answer.
            if (config_.model == Model::n8810) swallow_next_ = true;
            return refuse();
        }
        char field[5];
        version_field(p, firmware_, revision_, field);
        return reply(std::string(p.identity) + field, reply_delay_us, now_us);
    }
    if (c == "UT" || c == "UV") {
        if (p.unit_code == nullptr || (c == "UT" && p.unit_type_via_uv)) return refuse();
        return reply(unit_type(), reply_delay_us, now_us);
    }
    if (c == "NM") {
        if (p.long_name == nullptr) return refuse();
        return reply(p.long_name, reply_delay_us, now_us);
    }
    if (c == "OS") {
        // The self-test result as one character: 0x40 plus the failure
        // bits ('@' passed, 'A' RAM, 'B' ROM, 'D' AtoD, 'H' NOVRAM, 'P'
        // ASIC).
        if (!p.self_test_command) return refuse();
        return reply(std::string(1, static_cast<char>(self_test_)), reply_delay_us, now_us);
    }
    if (c == "GP1") {
        if (!has_block1() || !set_chosen()) return refuse();
        reply(std::string(1, block_revision_), reply_delay_us, now_us);
        reply(block1_hex(), reply_delay_us, now_us);
        return ok();
    }
    if (c == "SP1") {
        if (!has_block1() || !set_chosen()) return refuse();
        awaiting_ = Awaiting::block1;
        return ok();
    }
    if (c == "GP2" || c == "GP4") {
        if (!p.has_coefficients) return refuse();
        reply("A", reply_delay_us, now_us);
        if (c == "GP2")
            reply(hex_bytes(block2_.data(), block2_size), reply_delay_us, now_us);
        else
            reply(hex_bytes(block4_.data(), block4_size), reply_delay_us, now_us);
        return ok();
    }
    if (c == "SP2" || c == "SP4") {
        if (!p.has_coefficients) return refuse();
        awaiting_ = c == "SP2" ? Awaiting::block2 : Awaiting::block4;
        return reply("A", reply_delay_us, now_us);
    }
    if (c == "RD") {
        // Factory settings: both block-1 sets, Tablet reports in stream
        // mode and the factory line settings, 9600 baud 8N1, which hold
        // once the answer has gone. The pen or finger choice stays.
        if (has_block1()) {
            block1_[0] = factory_block1(Sensing::finger);
            block1_[1] = factory_block1(Sensing::pen);
        }
        format_ = ReportFormat::tablet;
        mode_ = ReportMode::stream;
        calibrated_raw_ = false;
        ok(factory_delay_us);
        const LineSettings factory{};
        if (factory != line_ && !on_mouse_port()) switch_line_after_reply(factory);
        return;
    }
    if (c == "FO" || c == "PO" || c == "PF") {
        if (!p.pen_and_finger) return refuse();
        sensing_ = c == "FO" ? Sensing::finger : c == "PO" ? Sensing::pen : Sensing::both;
        return ok();
    }
    if (c.size() == 4 && c[0] == 'P') {
        // "PN81", "PE71", ...: a new line format at the same rate, in force
        // at once and not answered (a host could not read an answer sent
        // at settings it has not switched to yet).
        LineSettings next = line_;
        char text[3] = {c[1], c[2], c[3]};
        if (!parse_line_format(std::string_view(text, 3), next) || !(c[2] == '7' || c[2] == '8'))
            return refuse();
        for (auto& set : block1_)
            store_line(set, next);
        if (next != line_ && !on_mouse_port()) {
            line_ = next;
            pending_line_.reset();
            retime();
        }
        return;
    }
    if (set_report_format(c) || set_report_mode(c)) {
        for (auto& set : block1_)
            store_report(set);
        return ok();
    }
    if (c == "CR" || c == "CRD") {
        // Raw calibration output, for the models that calibrate.
        if (!p.has_coefficients) return refuse();
        calibrated_raw_ = c == "CR";
        return ok();
    }
    if (c == "CX") {
        if (extent_place(config_.model, pen_set_in_use()) == nullptr) return refuse();
        cx_ = TwoPoint{};
        cx_.running = true;
        return ok();
    }
    // Ends the touch in progress in stream mode, as any command line does.
    if (c == "MT") return ok();
    refuse();
}

bool Controller::set_report_format(std::string_view c) {
    static constexpr const char* commands[5] = {"FT", "FD", "FH", "FZ", "FB"};
    for (int i = 0; i < 5; ++i)
        if (c == commands[i]) {
            format_ = static_cast<ReportFormat>(i);
            return true;
        }
    return false;
}

bool Controller::set_report_mode(std::string_view c) {
    static constexpr const char* commands[5] = {"MS", "MDU", "MP", "MQ", "MI"};
    for (int i = 0; i < 5; ++i)
        if (c == commands[i]) {
            mode_ = static_cast<ReportMode>(i);
            return true;
        }
    return false;
}

void Controller::take_data_line(std::string_view text, uint64_t now_us) {
    Awaiting what = awaiting_;
    awaiting_ = Awaiting::command;
    bool good = false;
    std::optional<LineSettings> next;
    switch (what) {
    case Awaiting::block1: {
        std::array<uint8_t, block1_max> data = active_set();
        if (block1_writes_left_ != 0 && parse_block1_hex(text, data)) {
            if (block1_writes_left_ > 0) --block1_writes_left_;
            active_set() = data;
            register_code_.reset();
            register_code2_.reset();
            report_from_block(data);
            LineSettings l = line_;
            if (line_from_block(data, l) && l != line_ && !on_mouse_port()) next = l;
            good = true;
        }
        break;
    }
    case Awaiting::block2:
        good = parse_hex_bytes(text, block2_.data(), block2_size);
        break;
    case Awaiting::block4:
        good = parse_hex_bytes(text, block4_.data(), block4_size);
        break;
    case Awaiting::register_number:
    case Awaiting::register_value: {
        uint8_t value;
        if (!parse_hex_bytes(text, &value, 1)) break;
        if (what == Awaiting::register_number) {
            register_number_ = value;
            awaiting_ = Awaiting::register_value;
            send_text("Value= ", reply_delay_us, now_us);
            return;
        }
        if (register_number_ == 0x01) register_code_ = value;
        if (register_number_ == 0x0D) register_code2_ = value;
        // The value line is ended on the controller's side too.
        send_text("\r", reply_delay_us, now_us);
        reply("0", 0, now_us);
        return;
    }
    case Awaiting::command:
        return;
    }
    reply(good ? "0" : "1", block_write_delay_us, now_us);
    if (next) switch_line_after_reply(*next);
}

// --- block 1 ---------------------------------------------------------------

std::array<uint8_t, block1_max>& Controller::active_set() {
    return block1_[personality_.pen_and_finger && sensing_ == Sensing::pen ? 1 : 0];
}

const std::array<uint8_t, block1_max>& Controller::block1() const {
    return block1_[personality_.pen_and_finger && sensing_ == Sensing::pen ? 1 : 0];
}

const std::array<uint8_t, block1_max>& Controller::block1(Sensing set) const {
    return block1_[set == Sensing::pen ? 1 : 0];
}

size_t Controller::block1_size() const {
    const Block1Layout* l = layout();
    return l != nullptr ? l->size : personality_.block1_size;
}

std::string Controller::block1_hex() const {
    const std::array<uint8_t, block1_max>& b = block1();
    const Block1Layout* l = layout();
    size_t size = block1_size();
    std::string s;
    char text[5];
    for (size_t p = 0; p < size; ++p) {
        if (l != nullptr && l->word_at(static_cast<int>(p)) && p + 1 < size) {
            if (personality_.word_order == WordOrder::high_first)
                std::snprintf(text, sizeof text, "%02X%02X", b[p + 1], b[p]);
            else
                std::snprintf(text, sizeof text, "%02X%02X", b[p], b[p + 1]);
            ++p;
        } else {
            std::snprintf(text, sizeof text, "%02X", b[p]);
        }
        s += text;
    }
    return s;
}

bool Controller::parse_block1_hex(std::string_view hex,
                                  std::array<uint8_t, block1_max>& out) const {
    size_t size = block1_size();
    uint8_t wire[block1_max];
    if (!parse_hex_bytes(hex, wire, size)) return false;
    const Block1Layout* l = layout();
    for (size_t p = 0; p < size; ++p) {
        bool swap = l != nullptr && personality_.word_order == WordOrder::high_first &&
                    l->word_at(static_cast<int>(p)) && p + 1 < size;
        if (swap) {
            out[p] = wire[p + 1];
            out[p + 1] = wire[p];
            ++p;
        } else {
            out[p] = wire[p];
        }
    }
    // Bit 6 of byte 4 of a PX7 tells its sets apart, whatever a host writes.
    if (config_.model == Model::px7) {
        if (sensing_ == Sensing::pen)
            out[4] &= static_cast<uint8_t>(~0x40);
        else
            out[4] |= 0x40;
    }
    return true;
}

void Controller::store_line(std::array<uint8_t, block1_max>& b, const LineSettings& line) const {
    uint8_t code = baud_code(line.baud);
    switch (personality_.line_field) {
    case LineField::none:
        break;
    case LineField::byte10_rate:
        b[10] = static_cast<uint8_t>((b[10] & 0xF0) | code);
        break;
    case LineField::byte10_rate_format:
        b[10] = static_cast<uint8_t>(format_nibble(line) | code);
        break;
    case LineField::byte26_rate_format:
        b[26] = static_cast<uint8_t>(format_nibble(line) | code);
        break;
    case LineField::byte12_rate:
        b[12] = static_cast<uint8_t>((b[12] & 0x0F) | code << 4);
        break;
    }
}

bool Controller::line_from_block(const std::array<uint8_t, block1_max>& b,
                                 LineSettings& line) const {
    auto rate = [&](int code) {
        if (code >= 1 && code <= 5) line.baud = baud_by_code[code - 1];
    };
    switch (personality_.line_field) {
    case LineField::none:
        return false;
    case LineField::byte10_rate:
        rate(b[10] & 0x0F);
        return true;
    case LineField::byte10_rate_format:
        rate(b[10] & 0x0F);
        apply_format_nibble(b[10], line);
        return true;
    case LineField::byte26_rate_format:
        rate(b[26] & 0x0F);
        apply_format_nibble(b[26], line);
        return true;
    case LineField::byte12_rate:
        rate(b[12] >> 4);
        return true;
    }
    return false;
}

void Controller::store_report(std::array<uint8_t, block1_max>& b) const {
    auto f = static_cast<int>(format_), m = static_cast<int>(mode_);
    switch (personality_.report_field) {
    case ReportField::none:
        break;
    case ReportField::byte19:
        // Inactive has no code here; the stored mode stays.
        b[19] = static_cast<uint8_t>((b[19] & 0xE0) | f << 2 |
                                     (mode_ == ReportMode::inactive ? (b[19] & 0x03) : m));
        break;
    case ReportField::bytes24_25:
        b[24] = static_cast<uint8_t>((b[24] & 0xE0) | qs_mode_bits[m]);
        b[25] = static_cast<uint8_t>((b[25] & 0xB0) | qs_format_bits[f]);
        break;
    }
}

void Controller::report_from_block(const std::array<uint8_t, block1_max>& b) {
    switch (personality_.report_field) {
    case ReportField::none:
        break;
    case ReportField::byte19: {
        int f = (b[19] >> 2) & 0x07;
        format_ = static_cast<ReportFormat>(f >= 4 ? 4 : f);
        mode_ = static_cast<ReportMode>(b[19] & 0x03);
        break;
    }
    case ReportField::bytes24_25:
        for (int i = 0; i < 5; ++i) {
            if ((b[25] & 0x4F) == qs_format_bits[i]) format_ = static_cast<ReportFormat>(i);
            if ((b[24] & 0x1F) == qs_mode_bits[i]) mode_ = static_cast<ReportMode>(i);
        }
        break;
    }
}

std::string Controller::unit_type() const {
    if (personality_.unit_code == nullptr) return {};
    // Two self-test characters: '0' plus each half of the code.
    std::string s = personality_.unit_code;
    // The variant with 12-byte long raw frames carries an 'R' after the
    // family letters.
    if (config_.frames == RawFrames::long12 && s.rfind("QM", 0) == 0) {
        s.insert(2, 1, 'R');
        s.resize(6);
    }
    s += static_cast<char>('0' + (self_test_ >> 4));
    s += static_cast<char>('0' + (self_test_ & 0x0F));
    return s;
}

// --- sending ---------------------------------------------------------------

void Controller::reply(std::string_view text, uint64_t delay_us, uint64_t now_us) {
    uint64_t ready = now_us + delay_us;
    queue(soh, ready, false);
    for (char c : text)
        queue(static_cast<uint8_t>(c), ready, false);
    queue(cr, ready, false);
}

void Controller::switch_line_after_reply(const LineSettings& line) {
    for (auto it = out_.rbegin(); it != out_.rend(); ++it)
        if (!it->ack) {
            it->then_line = line;
            return;
        }
    line_ = line;
}

void Controller::queue(uint8_t byte, uint64_t ready_us, bool ack) {
    Out o{ready_us, 0, byte, ack, std::nullopt};
    if (ack) {
        // An acknowledgement goes out before data that has not started.
        auto it = std::find_if(out_.begin(), out_.end(),
                               [&](const Out& x) { return !x.ack && x.at_us > ready_us; });
        out_.insert(it, o);
    } else {
        out_.push_back(o);
    }
    retime();
}

void Controller::retime() {
    uint64_t t = wire_free_us_;
    uint64_t each = on_mouse_port() ? aux_char_us : line_.frame_us();
    for (Out& o : out_) {
        if ((paused_ && !o.ack) || (raw_held_ && o.raw)) {
            o.at_us = no_output_us;
            continue;
        }
        o.at_us = std::max(o.ready_us, t);
        t = o.at_us + each;
    }
}

uint64_t Controller::next_output_time_us() const {
    uint64_t t = no_output_us;
    for (const Out& o : out_)
        t = std::min(t, o.at_us);
    return t;
}

bool Controller::next_output(uint64_t now_us, uint8_t& byte) {
    apply_due(now_us);
    auto it = std::min_element(out_.begin(), out_.end(),
                               [](const Out& a, const Out& b) { return a.at_us < b.at_us; });
    if (it == out_.end() || it->at_us > now_us) return false;
    byte = it->byte;
    uint64_t each = on_mouse_port() ? aux_char_us : line_.frame_us();
    wire_free_us_ = it->at_us + each;
    if (it->then_line) {
        pending_line_ = it->then_line;
        pending_line_at_us_ = wire_free_us_;
    }
    bool report_end = it->report_end;
    if (it->report) report_on_wire_ = !report_end;
    bool raw_end = it->raw_end;
    out_.erase(it);
    retime();
    if (raw_end) {
        frame_queued_ = false;
        plan_frame(now_us);
    }
    if (report_end) {
        packet_queued_ = false;
        if (touch_cut_) {
            touch_cut_ = false;
            cx_.pending = false;
        } else if (!touches_.empty() && ++next_packet_ >= packets_in_touch(touches_.front())) {
            touches_.pop_front();
            next_packet_ = 0;
        }
        if (cx_.pending) finish_two_point_touch();
        plan_report(now_us);
    }
    return true;
}

// --- touch reports -----------------------------------------------------------

uint64_t Controller::output_end_us() const {
    uint64_t each = on_mouse_port() ? aux_char_us : line_.frame_us();
    uint64_t end = wire_free_us_;
    for (const Out& o : out_) {
        if (o.at_us == no_output_us) return no_output_us;
        end = std::max(end, o.at_us + each);
    }
    return end;
}

int Controller::packets_in_touch(const TouchPoint& t) const {
    // A held finger (always the touch in play when asked): one more sample
    // to come while it is down; up to its lift-off once it is lifted.
    const bool streams = cx_.running || mode_ == ReportMode::stream;
    if (t.held && streams && (format_ != ReportFormat::zone || calibrated_raw_ || cx_.running))
        return t.lift_at < 0 ? next_packet_ + 2 : t.lift_at + 1;
    if (cx_.running) return t.samples + 1;
    if (format_ == ReportFormat::zone && !calibrated_raw_) return 0;
    switch (mode_) {
    case ReportMode::stream:
        return t.samples + 1;
    case ReportMode::down_up:
        return 2;
    case ReportMode::point:
        return 1;
    case ReportMode::polled:
    case ReportMode::inactive:
        break;
    }
    return 0;
}

Controller::Phase Controller::phase_of(const TouchPoint& t, int packet) const {
    if (packet == 0) return Phase::first;
    return packet + 1 == packets_in_touch(t) && (cx_.running || mode_ != ReportMode::point)
               ? Phase::lift
               : Phase::more;
}

std::string Controller::report_packet(uint16_t x, uint16_t y, Phase phase) const {
    std::string p;
    auto tablet = [&](int vx, int vy, bool touching) {
        p += static_cast<char>(touching ? 0xC0 : 0x80);
        for (int v : {vx, vy}) {
            p += static_cast<char>((v & 0x0F) << 3);
            p += static_cast<char>((v >> 4) & 0x7F);
        }
    };
    if (calibrated_raw_) {
        tablet((x - 1024) & 0x7FF, (y - 1024) & 0x7FF, phase != Phase::lift);
        return p;
    }
    char status = phase == Phase::first ? 0x19 : phase == Phase::more ? 0x1C : 0x18;
    char text[16];
    switch (format_) {
    case ReportFormat::tablet:
        tablet(x, y, phase != Phase::lift);
        break;
    case ReportFormat::decimal: {
        // 0-999 across the screen; a host scales back by 2046 / 999.
        auto scale = [](unsigned v) { return std::min(999u, (v * 999 + 1023) / 2046); };
        std::snprintf(text, sizeof text, "%c%03u,%03u\r", status, scale(x), scale(y));
        p = text;
        break;
    }
    case ReportFormat::hex:
        std::snprintf(text, sizeof text, "%c%03X,%03X\r", status, unsigned{x} / 2u,
                      unsigned{y} / 2u);
        p = text;
        break;
    case ReportFormat::binary:
        p += status;
        for (unsigned v : {unsigned{x} / 2u, unsigned{y} / 2u}) {
            p += static_cast<char>(0x40 | (v >> 5 & 0x1F));
            p += static_cast<char>(0x40 | (v & 0x1F));
        }
        break;
    case ReportFormat::zone:
        break;
    }
    return p;
}

void Controller::cut_touch(uint64_t now_us) {
    if (!packet_queued_ && next_packet_ == 0) return;
    size_t before = out_.size();
    out_.erase(std::remove_if(out_.begin(), out_.end(),
                              [&](const Out& o) { return o.report && o.at_us > now_us; }),
               out_.end());
    // The touch starts over from its first packet. A packet already on the
    // wire goes out whole or in part; its end must not count as progress.
    next_packet_ = 0;
    if (!touches_.empty() && touches_.front().held && touches_.front().lift_at >= 0)
        touches_.front().lift_at = 1;
    if (out_.size() != before) {
        retime();
        packet_queued_ =
            std::any_of(out_.begin(), out_.end(), [](const Out& o) { return o.report_end; });
        if (!packet_queued_) {
            cx_.pending = false;
            report_on_wire_ = false;
        }
    }
    touch_cut_ = packet_queued_;
}

void Controller::plan_report(uint64_t now_us) {
    // Nobody touches the sensor while its raw readings stream.
    if (packet_queued_ || raw_) return;
    if (touches_.empty()) touches_.assign(config_.touches.begin(), config_.touches.end());
    if (touches_.empty()) return;
    const TouchPoint& t = touches_.front();
    int count = packets_in_touch(t);
    // Nothing to report in this format and mode: the touch waits for a
    // command that changes them.
    if (count == 0) return;
    // A held finger in down/up mode says nothing more until it lifts.
    if (t.held && t.lift_at < 0 && next_packet_ > 0 && next_packet_ + 1 == count) return;
    uint64_t ready;
    if (next_packet_ == 0) {
        uint64_t end = output_end_us();
        if (end == no_output_us) return; // held by XOFF; planned again on XON
        // Planned when a character arrives or output ends, so the line has
        // been quiet since the later of `now_us` and the end of the output.
        ready = std::max(end, now_us) + uint64_t{t.quiet_ms} * 1000;
    } else {
        ready = std::max(last_packet_ready_us_ + report_interval_us, now_us);
    }
    std::string packet = touch_packet(t, phase_of(t, next_packet_));
    // A sample that sends nothing (the two-point calibration speaks only now
    // and then): the next one follows it.
    while (packet.empty() && next_packet_ + 1 < (t.held ? packets_in_touch(t) : count)) {
        ++next_packet_;
        ready += report_interval_us;
        packet = touch_packet(t, phase_of(t, next_packet_));
    }
    for (size_t i = 0; i < packet.size(); ++i) {
        Out o{ready,        0,    static_cast<uint8_t>(packet[i]), false,
              std::nullopt, true, i + 1 == packet.size()};
        out_.push_back(o);
    }
    retime();
    last_packet_ready_us_ = ready;
    packet_queued_ = true;
}

void Controller::touch(uint16_t x, uint16_t y, uint16_t samples, uint64_t now_us) {
    add_touch(TouchPoint{std::min(x, touch_coordinate_max), std::min(y, touch_coordinate_max),
                         std::clamp<uint16_t>(samples, 1, touch_samples_max), 0},
              now_us);
}

void Controller::add_touch(const TouchPoint& t, uint64_t now_us) {
    apply_due(now_us);
    // After the touch in play, if one is.
    bool in_play = packet_queued_ || next_packet_ != 0;
    touches_.insert(in_play && !touches_.empty() ? touches_.begin() + 1 : touches_.begin(), t);
    plan_report(now_us);
    if (output_listener_) output_listener_();
}

// --- raw output ------------------------------------------------------------

FrequencyKey Controller::running_frequency() const {
    if (zrb_family(config_.model)) {
        const bool pen = personality_.pen_and_finger && sensing_ == Sensing::pen;
        return {pen ? fq_pen_ : fq_finger_, -1};
    }
    if (!has_block1()) return {};
    const std::array<uint8_t, block1_max>& b = block1();
    switch (config_.model) {
    case Model::qs3:
    case Model::qs3v:
        return {register_code_.value_or(b[11]), register_code2_.value_or(b[14])};
    case Model::qs:
        return {static_cast<uint8_t>(b[21] & 0x3F), -1};
    case Model::px7:
        return {static_cast<uint8_t>(b[27] & 0x1F), -1};
    default:
        return {};
    }
}

void Controller::plan_frame(uint64_t now_us) {
    if (!raw_ || frame_queued_) return;
    ++frames_sent_;
    ++stream_frames_;
    const bool bad = (config_.bad_frames != 0 && stream_frames_ % config_.bad_frames == 0) ||
                     stream_frames_ <= config_.bad_start;
    const uint8_t status = bad ? 0x01 : 0x00;
    const float level = noise_level(config_, running_frequency());
    const bool zrb = zrb_family(config_.model);
    int32_t channels[4];
    // A frame with a non-zero status carries no valid readings.
    for (int c = 0; c < 4; ++c)
        channels[c] = bad ? 0 : (zrb ? zrb_rest[c] : qs_rest[c]) + noise_.offset(level);
    std::string frame;
    if (zrb) {
        frame = zrb_frame(status, channels);
    } else {
        size_t length = qs_frame_bytes;
        if (config_.frames != RawFrames::short_) {
            const std::string unit = unit_type();
            length = unit.size() > 2 && unit.find('R', 2) != std::string::npos
                         ? qs_long12_frame_bytes
                         : qs_long_frame_bytes;
        }
        frame = qs_frame(status, length, channels);
    }
    // Back to back with whatever goes before it.
    for (size_t i = 0; i < frame.size(); ++i) {
        Out o{now_us, 0, static_cast<uint8_t>(frame[i]), false, std::nullopt};
        o.raw = true;
        o.raw_end = i + 1 == frame.size();
        out_.push_back(o);
    }
    retime();
    frame_queued_ = true;
}

void Controller::end_raw() {
    raw_ = false;
    raw_held_ = false;
    frame_queued_ = false;
    out_.erase(std::remove_if(out_.begin(), out_.end(), [](const Out& o) { return o.raw; }),
               out_.end());
    retime();
}

void Controller::send_text(std::string_view text, uint64_t delay_us, uint64_t now_us) {
    for (char c : text)
        queue(static_cast<uint8_t>(c), now_us + delay_us, false);
}

bool Controller::frequency_command(std::string_view c, uint64_t now_us) {
    if (!zrb_family(config_.model)) return false;
    const bool pen = c[2] == 'P';
    if (c[2] != 'F' && !(pen && personality_.pen_and_finger)) return false;
    uint8_t value;
    if (!parse_hex_bytes(c.substr(3), &value, 1)) return false;
    uint8_t& code = pen ? fq_pen_ : fq_finger_;
    if (value == 0) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", code);
        reply(text, reply_delay_us, now_us);
        return true;
    }
    code = value;
    reply("0", reply_delay_us, now_us);
    return true;
}

std::vector<std::string> Controller::commands() const {
    std::vector<std::string> texts;
    texts.reserve(log_.size());
    for (const LoggedLine& l : log_)
        texts.push_back(l.text);
    return texts;
}

} // namespace sim
