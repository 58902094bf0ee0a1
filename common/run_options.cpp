/*
 * Holds the connection and switch records and formats port settings for display.
 */
#include "common/run_options.h"

PortConfig port_config;
RunOptions run_options;

int com_number_of_base(uint16_t base) {
    for (int i = 0; i < com_port_count; ++i) {
        if (com_base_table[i] == base) return i + 1;
    }
    return 0;
}

LineFormatText line_format_text(uint16_t line_control) {
    LineFormatText f{};
    // Line control 0x1A gives index 3, 'E', then '7' and '1': "E71".
    f.text[0] = "NONE"[(line_control >> 3) & 3];
    f.text[1] = static_cast<char>('5' + (line_control & lcr_word_length_mask));
    f.text[2] = (line_control & lcr_two_stop_bits) ? '2' : '1';
    f.text[3] = '\0';
    return f;
}
