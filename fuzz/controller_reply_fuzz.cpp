// What a controller may say back: a device on COM1 answers every command
// line (ended by CR) with the next reply of the input, on a machine running
// on the virtual clock with the timer hook in and channel 0 open at 9600 8N1.
//
// Input: two header bytes, then replies separated by 0xFF bytes. Header
// byte 0: bits 0-2 pick reply_timeout, bits 3-5 the small receive_reply
// limit (1-8), bits 6-7 the exchange. Header byte 1: the controller type the
// block 1 read assumes (bits 0-6, modulo the number of types); bit 7 picks
// block 4 over block 2, and for an identification asks for it to be run
// again into a stale record. An empty reply is silence; otherwise its first
// byte chooses a line fault (bits 0-1: none, wrong parity, stop bit low,
// break) and the byte it hits (bits 2-7), and the rest is sent as it is.
//
// One exchange per input, so that each input costs only the lines it is
// about (every byte on the line is a handful of events on the machine):
// 0: identify_controller; 1: read_block1 on working_block; 2: read_block for
// block 2 or 4 (and block 3, which has no dialogue); 3: receive_reply with
// the small limit and with 200, then receive_status. Then parse_hex and
// hex_pair_value on every reply's raw bytes. Whatever the controller says:
// - the identity texts stay zero-terminated inside their arrays, type stays
//   in the model table, and the other fields keep to the values the
//   identification can give;
// - identifying into a record full of stale text gives the same record as
//   into a cleared one (when header byte 1 asks for the second run);
// - a block read that fails leaves the image (and the caller's array) as it
//   was, one that succeeds touches nothing past its layout or the array;
// - results are among their documented codes, and receive_reply writes
//   nothing at or past its limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "link/channel.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "params/transport.h"
#include "pc/machine.h"
#include "pc/serial_line.h"
#include "pc/serial_ports.h"
#include "tests/support/scripted_peer.h"

namespace {

[[noreturn]] void failed(const char* condition, int line) {
    std::fprintf(stderr, "controller_reply_fuzz.cpp:%d: %s does not hold\n", line, condition);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))

constexpr uint16_t com1_base = 0x3F8;
constexpr uint8_t com1_irq = 4;
constexpr uint16_t baud_9600_div10 = 960;
constexpr uint16_t line_8n1 = 0x03;
constexpr uint8_t separator = 0xFF;
constexpr size_t most_replies = 64;
constexpr uint16_t timeouts[8] = {1, 2, 3, 9, 12, 13, 18, 28};

struct Reply {
    std::string bytes;
    int fault_at = -1; // index of the byte sent with `faults`
    pc::FrameFaults faults;
};

std::vector<Reply> split_replies(const uint8_t* data, size_t size) {
    std::vector<Reply> replies;
    size_t at = 0;
    while (at <= size && replies.size() < most_replies) {
        size_t end = at;
        while (end < size && data[end] != separator)
            ++end;
        Reply r;
        if (end > at) {
            const uint8_t control = data[at];
            r.bytes.assign(reinterpret_cast<const char*>(data) + at + 1, end - at - 1);
            switch (control & 3) {
            case 1:
                r.faults.wrong_parity = true;
                break;
            case 2:
                r.faults.stop_low = true;
                break;
            case 3:
                r.faults.all_low = true;
                break;
            default:
                break;
            }
            if ((control & 3) != 0) r.fault_at = control >> 2;
        }
        replies.push_back(std::move(r));
        at = end + 1;
    }
    return replies;
}

// One megabyte for every machine of the process: allocating it afresh for
// each (a millisecond under the sanitizers) costs as much as a dialogue.
const auto memory = std::make_shared<pc::Memory>();

// The machine, COM1 and the device on its line; channel 0 open.
class Rig {
  public:
    explicit Rig(const std::vector<Reply>& replies) : replies_(replies) {
        pc::MachineConfig cfg;
        cfg.clock = std::make_shared<host::VirtualClock>();
        cfg.output = std::make_shared<host::CapturedOutput>();
        cfg.memory = memory;
        machine_ = std::make_unique<pc::Machine>(cfg);
        ports_ = std::make_unique<pc::SerialPorts>(*machine_);
        pc::SerialLine* line = ports_->add_uart(com1_base, com1_irq);
        CHECK(line != nullptr);
        pc::Machine* m = machine_.get();
        peer_ = std::make_unique<pc::ScriptedPeer>(*line, [m] { return m->now_us(); });
        peer_->set_responder([this](const pc::LineByte& byte, pc::ScriptedPeer& peer) {
            if (byte.value != cr_byte || next_ >= replies_.size()) return;
            const Reply& r = replies_[next_++];
            for (size_t i = 0; i < r.bytes.size(); ++i)
                peer.send_byte(static_cast<uint8_t>(r.bytes[i]),
                               static_cast<int>(i) == r.fault_at ? r.faults : pc::FrameFaults{});
        });
        timer_hook_install();
        channel_close(0);
        CHECK(channel_open(0, &channel_area.block, com1_base, com1_irq, baud_9600_div10, line_8n1,
                           channel_rx_size, channel_tx_size) == 0);
    }
    ~Rig() {
        channel_close(0);
        timer_hook_remove();
        peer_.reset();
        ports_.reset();
        machine_.reset();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

  private:
    const std::vector<Reply>& replies_;
    size_t next_ = 0;
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<pc::SerialPorts> ports_;
    std::unique_ptr<pc::ScriptedPeer> peer_;
};

bool terminated(const char* text, size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

void check_identity(const ControllerInfo& info, int result) {
    CHECK(result == 0 || result == 1);
    CHECK(terminated(info.unit_type, sizeof info.unit_type));
    CHECK(terminated(info.output_identity, sizeof info.output_identity));
    CHECK(terminated(info.model_name, sizeof info.model_name));
    CHECK(info.type < type_count);
    CHECK((info.flags & ~(unit_flag_v | unit_flag_r)) == 0);
    if (result == 0) {
        CHECK(info.type == type_unknown && info.family == 0 && info.flags == 0);
        CHECK(info.firmware == 0 && info.revision == 0);
        CHECK(info.unit_type[0] == '\0' && info.output_identity[0] == '\0');
        CHECK(info.model_name[0] == '\0');
        return;
    }
    // A completed identification always has a name: the controller's own or
    // the table's.
    const size_t name_length = std::strlen(info.model_name);
    CHECK(name_length >= 2 && name_length <= 40 && std::strcmp(info.model_name, "1") != 0);
    CHECK(info.output_identity[0] != '1' && info.unit_type[0] != '1');
    switch (info.family) {
    case family_n8811:
        CHECK(info.type == type_n8811);
        break;
    case family_n8810:
        CHECK(info.type == type_n8810);
        break;
    case family_n8840:
        CHECK(info.type == type_n8840);
        break;
    case family_unit_type:
        CHECK(info.type != type_n8811 && info.type != type_n8810 && info.type != type_n8840);
        break;
    default:
        CHECK(false);
    }
    if (info.flags != 0) CHECK(is_qs3_family(info.type));
    // Four decimal digits at most, a version below 1.00 scaled up.
    CHECK(info.firmware <= 9999);
    CHECK(info.revision == 0 || info.revision == ' ' ||
          (info.revision >= 'A' && info.revision <= 'Z') ||
          (info.revision >= 'a' && info.revision <= 'z'));
}

bool same_identity(const ControllerInfo& a, const ControllerInfo& b) {
    return a.type == b.type && a.flags == b.flags && a.family == b.family &&
           a.firmware == b.firmware && a.revision == b.revision &&
           std::strcmp(a.unit_type, b.unit_type) == 0 &&
           std::strcmp(a.output_identity, b.output_identity) == 0 &&
           std::strcmp(a.model_name, b.model_name) == 0;
}

void check_block1() {
    bind_param_blocks();
    for (int i = 0; i < block1_bytes; ++i)
        working_block.data[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    const ParamBlock before = working_block;
    const int result = read_block1(working_block);
    CHECK(result >= -2 && result <= 1);
    CHECK(working_block.controller == &controller_info);
    CHECK(working_block.state == (result == 1 ? block_valid : 0));
    const BlockRun* layout = block1_layout(controller_info.type, working_block.block_revision);
    int untouched_from = 0;
    switch (result) {
    case 1:
        CHECK(layout != nullptr);
        untouched_from = block1_layout_size(layout);
        break;
    case 0:
        CHECK(working_block.block_revision == '1');
        break;
    case -2:
        CHECK(layout == nullptr && working_block.block_revision != 0 &&
              working_block.block_revision != '1');
        break;
    default:
        break;
    }
    CHECK(std::memcmp(working_block.data + untouched_from, before.data + untouched_from,
                      block1_bytes - untouched_from) == 0);
}

void check_coefficient_block(int number) {
    // The array the caller gives holds 64 bytes; past it lies a guard.
    constexpr size_t array_bytes = 64;
    uint8_t bytes[array_bytes + 16];
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<uint8_t>(0x5A + i * 13);
    uint8_t before[sizeof bytes];
    std::memcpy(before, bytes, sizeof bytes);
    const int result = read_block(number, bytes);
    CHECK(result == 1 || result == -1 || result == -2);
    const size_t untouched_from = result == 1 ? array_bytes : 0;
    CHECK(std::memcmp(bytes + untouched_from, before + untouched_from,
                      sizeof bytes - untouched_from) == 0);
}

// A text reply to `command` with the limit `max_count`.
void check_text_reply(const char* command, int max_count) {
    constexpr size_t buffer_bytes = 256;
    char buffer[buffer_bytes];
    std::memset(buffer, 0x7E, sizeof buffer);
    send_command(command, 1);
    const int result = receive_reply(buffer, max_count);
    CHECK(result == 0 || result == 1);
    const size_t limit = static_cast<size_t>(max_count);
    for (size_t i = limit; i < buffer_bytes; ++i)
        CHECK(buffer[i] == 0x7E);
    if (result == 1) {
        CHECK(terminated(buffer, limit));
        for (const char* p = buffer; *p != '\0'; ++p)
            CHECK(*p != static_cast<char>(soh_byte) && *p != static_cast<char>(cr_byte));
    }
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void check_hex(const std::string& raw) {
    // An exact-size copy, so that reading past its end is caught.
    const size_t n = raw.size();
    std::unique_ptr<char[]> text(new char[n + 1]);
    std::memcpy(text.get(), raw.data(), n);
    text[n] = '\0';
    const char* t = text.get();
    const size_t length = std::strlen(t);

    std::unique_ptr<char[]> upper(new char[length + 1]);
    for (size_t i = 0; i <= length; ++i)
        upper[i] = (t[i] >= 'a' && t[i] <= 'f') ? static_cast<char>(t[i] - 'a' + 'A') : t[i];
    const uint16_t value = parse_hex(t);
    CHECK(parse_hex(upper.get()) == value);
    size_t digits = 0;
    while (is_hex(t[digits]))
        ++digits;
    if (digits == 0) CHECK(value == 0);
    // It wraps at 16 bits: only the last four digits count.
    if (digits > 4) CHECK(parse_hex(t + digits - 4) == value);

    for (size_t i = 0; i < length; ++i) {
        const int pair = hex_pair_value(t + i);
        CHECK(pair >= 0 && pair <= 255);
        if (is_reply_hex_digit(t[i]) && is_reply_hex_digit(t[i + 1])) {
            const char two[3] = {t[i], t[i + 1], '\0'};
            CHECK(pair == parse_hex(two));
        }
    }
    CHECK(hex_pair_value(t + length) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t header = data[0];
    const uint8_t type_byte = data[1];
    const uint16_t timeout = timeouts[header & 7];
    const int small_limit = 1 + ((header >> 3) & 7);
    const std::vector<Reply> replies = split_replies(data + 2, size - 2);

    ControllerInfo identified{};
    bool identified_ok = false;
    {
        Rig rig(replies);
        reply_timeout = timeout;
        controller_info = ControllerInfo{};
        switch (header >> 6) {
        case 0: {
            const int result = identify_controller(controller_info);
            check_identity(controller_info, result);
            identified = controller_info;
            identified_ok = result == 1;
            break;
        }
        case 1:
            controller_info.type = static_cast<uint8_t>((type_byte & 0x7F) % type_count);
            check_block1();
            break;
        case 2: {
            check_coefficient_block((type_byte & 0x80) ? 4 : 2);
            uint8_t unused[64] = {};
            CHECK(read_block(3, unused) == 0);
            break;
        }
        default: {
            check_text_reply("OI", small_limit);
            check_text_reply("NM", 200);
            send_command("Z", 1);
            const int status = receive_status();
            CHECK(status >= 0 && status <= 255);
            break;
        }
        }
    }
    if (identified_ok && (type_byte & 0x80)) {
        // The same answers into a record that still holds an earlier,
        // longer identity with no terminating zero in sight. (A failed
        // identification only clears the record.)
        Rig rig(replies);
        reply_timeout = timeout;
        ControllerInfo stale;
        std::memset(&stale, '7', sizeof stale);
        const int result = identify_controller(stale);
        check_identity(stale, result);
        CHECK(same_identity(stale, identified));
    }

    for (const Reply& r : replies)
        check_hex(r.bytes);
    return 0;
}
