/*
 * Fills the status window with what the program holds about the controller, its connection and the
 * display. show_status clears the window, draws the dividing lines and then has one function write
 * each of the three groups. Each group starts at a fixed line, so one with less to say leaves
 * blank lines and the others stay in place. The self-test line may need a command exchange, so
 * drawing can wait for the controller.
 */
#include "link/status.h"

#include <cstdio>
#include <cstring>

#include "common/run_options.h"
#include "common/state.h"
#include "graphics/video.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "ui/screen.h"

TextWindow* status_window = nullptr;

namespace {

constexpr uint8_t beta_sign = 0xE1;
constexpr uint8_t separator_left = 0xC3;
constexpr uint8_t separator_right = 0xB4;
constexpr uint8_t separator_line = 0xC4;

constexpr int separator_lines[] = {2, 8, 12};
constexpr int controller_line = 3;
constexpr int connection_line = 9;
constexpr int video_line = 13;

// Self-test result bits.
constexpr uint8_t test_ram = 0x01;
constexpr uint8_t test_rom = 0x02;
constexpr uint8_t test_converter = 0x04;
constexpr uint8_t test_asic = 0x10;
constexpr uint8_t test_novram = 0x08;

// The code in the unit type's seventh and eighth characters.
const char* unit_self_test(const char* unit) {
    if (std::strlen(unit) <= 6) return "n/a";
    // The two characters are read as hexadecimal digits: "12" gives 0x12, that is test_asic and
    // test_rom. The first match below is the one shown, so this code reads "ASIC" or "H/W" and the
    // ROM bit goes unmentioned.
    const uint8_t code = static_cast<uint8_t>((unit[6] - '0') * 16 + (unit[7] - '0'));
    const bool px7 = controller_info.type == type_px7;
    // Which bits report a NOVRAM fault depends on the model and firmware.
    const uint8_t error_mask = (px7 && controller_info.firmware <= 200) ? 0x48 : 0x88;
    // Bit 0x08 is in both masks. Bit 0x40 means NOVRAM only on a type_px7 with firmware up to 200,
    // and 0x80 only on the others.
    if (code & error_mask) return "NOVRAM";
    if (code & test_ram) return "RAM";
    if (code & test_asic) return px7 ? "ASIC" : "H/W";
    if (code & test_converter) return px7 ? "AtoD" : "PWM";
    if (code & test_rom) return "ROM";
    return "OK";
}

// The code the controller gives to "OS".
const char* asked_self_test() {
    char reply[4];
    send_command("OS", 1);
    // The result of receive_reply must be tested first: after a 0 the buffer may lack its
    // terminating zero, and strcmp would run past it. A refusal, the text "1", also gives "n/a".
    if (!receive_reply(reply, sizeof reply) || std::strcmp(reply, "1") == 0) return "n/a";
    const uint8_t code = static_cast<uint8_t>(reply[0]);
    if (code & test_novram) return "NOVRAM";
    if (code & test_ram) return "RAM";
    if (code & test_asic) return "ASIC";
    if (code & test_converter) return "AtoD";
    if (code & test_rom) return "ROM";
    return "OK";
}

void draw_separator(TextWindow* w, int line) {
    const int row = w->top + line;
    put_char(row, w->left, separator_left);
    put_char(row, w->right, separator_right);
    fill_chars(row, w->left + 1, row, w->right - 1, separator_line);
}

void write_line(TextWindow* w, int line, const char* format, const char* value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    window_write_at(w, line, 2, text);
}

const char* or_not_applicable(const char* text) {
    return text[0] != '\0' ? text : "n/a";
}

void show_controller(TextWindow* w) {
    int line = controller_line;
    if (!controller_found) {
        window_write_at(w, line, 2, "Controller not found");
        return;
    }
    write_line(w, line++, "Model .............. %s", controller_info.model_name);
    write_line(w, line++, "Output Identity .... %s",
               or_not_applicable(controller_info.output_identity));
    write_line(w, line++, "Unit Type .......... %s", or_not_applicable(controller_info.unit_type));
    char firmware[64];
    format_firmware_line(firmware, sizeof firmware);
    window_write_at(w, line++, 2, firmware);
    write_line(w, line++, "Self Test .......... %s", self_test_text());
}

void show_connection(TextWindow* w) {
    if (!controller_found) return;
    int line = connection_line;
    char text[64];
    if (port_config.port_index < 0) {
        std::snprintf(text, sizeof text, "Connection ......... Custom");
    } else if (port_config.port_index == mouse_port_index) {
        std::snprintf(text, sizeof text, "Connection ......... PS/2");
    } else {
        std::snprintf(text, sizeof text, "Connection ......... COM%i", port_config.port_index + 1);
    }
    window_write_at(w, line++, 2, text);
    if (port_config.port_index == mouse_port_index) return;
    std::snprintf(text, sizeof text, "Baud Rate .......... %u", port_config.baud_div10 * 10u);
    window_write_at(w, line++, 2, text);
    write_line(w, line, "Parameters ......... %s", line_format_text(port_config.line_control).text);
}

void show_video(TextWindow* w) {
    write_line(w, video_line, "Video Adapter ...... %s", adapter_name());
    write_line(w, video_line + 1, "Graphics Mode ...... %s", mode_resolution_name());
    write_line(w, video_line + 2, "Colors ............. %s", mode_colours_name());
}

} // namespace

void format_firmware_line(char* buffer, int size) {
    // The number holds hundredths: 210 is printed as 2.1.
    const double version = controller_info.firmware / 100.0;
    if (controller_info.revision == 0)
        std::snprintf(buffer, static_cast<size_t>(size), "Firmware Version ... %3.1f", version);
    else
        std::snprintf(buffer, static_cast<size_t>(size), "Firmware Version ... %3.1f%c %c", version,
                      controller_info.revision, beta_sign);
}

const char* self_test_text() {
    // A unit type carries the result itself and needs no exchange. "OS" is sent only to a
    // controller of family_unit_type that gave none.
    if (controller_info.unit_type[0] != '\0') return unit_self_test(controller_info.unit_type);
    if (controller_info.family == family_unit_type) return asked_self_test();
    return "None";
}

void show_status(TextWindow* w) {
    window_clear(w);
    const char title[] = "Touch Screen Status";
    // The title has 19 characters and starts at column 16 - 9 = 7, which centres it in the 31
    // columns inside the frame.
    window_write_at(w, 1, 16 - static_cast<int>(std::strlen(title)) / 2, title);
    for (int line : separator_lines)
        draw_separator(w, line);
    show_controller(w);
    show_connection(w);
    show_video(w);
}
