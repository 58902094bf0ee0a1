/*
 * Searches for the touch controller by opening channel 0 with one setting after another and
 * probing until one answers cleanly. find_touch_screen picks the progress display and calls
 * find_ctrlr, which goes through the candidate settings and hands each to try_port; a non-zero
 * result ends the search. try_port stores the winning setting in port_config, and while its fixed
 * flag is set the next search stays on that port. reply_timeout is set for each opened rate before
 * the probe and lengthened after a success, so reset, identification and reading run with the
 * longer limit.
 */
#include "link/search.h"

#include <cstdio>

#include "common/state.h"
#include "link/channel.h"
#include "link/identify.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "params/transport.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "ui/screen.h"

namespace {

constexpr int16_t channel = 0;
constexpr uint16_t mouse_rate = 120;
// Added once the probe has succeeded: at 9600 baud the limit grows from 2 ticks to 12 for the
// commands that follow.
constexpr uint16_t found_timeout_extra = 10;
constexpr uint16_t originals_message_ticks = 9;

char spinner_text[40] = "";
unsigned spinner_step = 0;

// Ports count from 0, so COM2 gives 1. A base that belongs to no COM port gives -1, which the
// messages show as a custom port.
int16_t port_index_of(uint16_t base) {
    if (base == ps2_port_base) return mouse_port_index;
    const int com = com_number_of_base(base);
    return static_cast<int16_t>(com > 0 ? com - 1 : -1);
}

AttemptInfo attempt_info(uint16_t base, uint16_t irq, uint16_t baud_div10, uint16_t line_control) {
    AttemptInfo a{};
    a.base = base;
    a.port_index = port_index_of(base);
    a.irq = irq;
    a.baud = static_cast<uint16_t>(baud_div10 * 10u);
    std::snprintf(a.format, sizeof a.format, "%s", line_format_text(line_control).text);
    return a;
}

// Probes the open channel: 1 on a clean "0", else 0. A controller that
// keeps refusing is given up after most_refused_probes answers.
int probe() {
    // Only a "1" leads to another try. Silence, any other character, or a "0" that came with line
    // errors ends the attempt at once.
    for (int refusals = 0; refusals < most_refused_probes; ++refusals) {
        send_command("Z", 1);
        const int status = receive_status();
        if (status == '0' && channel_area.block.line_errors == 0) return 1;
        if (status != '1') return 0;
    }
    return 0;
}

// Reads block 1 into the original images (both sets on a pen-and-finger
// model) and keeps the message up for half a second when that worked.
void read_originals() {
    show_status_message("Reading original controller parameters ...");
    // Cleared before the reading, so the time the reading takes counts towards the 9 ticks; a read
    // that lasts longer adds no wait.
    display_ticks = 0;
    bool read = false;
    if (has_pen_and_finger_sets(controller_info.type)) {
        send_command("FO", 1);
        receive_status();
        if (read_block1(original_block) == 1) {
            send_command("PO", 1);
            receive_status();
            read = read_block1(original_pen_block) == 1;
        }
    } else {
        read = read_block1(original_block) == 1;
    }
    if (read) {
        // Set only after a complete read, so after a failure the next successful search tries
        // again.
        originals_read = 1;
        while (display_ticks < originals_message_ticks) {
        }
    }
    // Sent after failed reads too, so that the controller is not left as "FO" or "PO" set it.
    if (has_pen_and_finger_sets(controller_info.type)) {
        send_command("PF", 1);
        receive_status();
    }
}

} // namespace

uint16_t reply_timeout_for_rate(uint16_t baud_div10) {
    // A tick lasts about 55 ms and the first may come at once, so 2 ticks mean 55 to 110 ms and 18
    // about one second. An unknown rate gets the longest limit.
    switch (baud_div10) {
    case 240:
        return 3;
    case 480:
    case 960:
    case 1920:
        return 2;
    default: // 1200 baud and anything unexpected
        return 18;
    }
}

int try_port(uint16_t base, uint16_t irq, uint16_t baud_div10, uint16_t line_control,
             ProgressDisplay progress, DetailDisplay detail) {
    // get_key is called only when a key is waiting, so the search does not block here. Any other
    // key is taken and dropped.
    if (key_available() && get_key() == key_escape) return key_escape;
    // Set for failed attempts as well; try_port changes the rest of port_config only on success.
    port_config.port_index = port_index_of(base);
    AttemptInfo attempt = attempt_info(base, irq, baud_div10, line_control);
    if (detail != nullptr)
        detail(&attempt);
    else if (progress != nullptr)
        progress(nullptr);

    channel_close(channel);
    if (channel_open(channel, &channel_area.block, base, irq, baud_div10, line_control,
                     channel_rx_size, channel_tx_size) != 0) {
        if (detail != nullptr) {
            attempt.base = 0;
            detail(&attempt);
        }
        return 0;
    }
    reply_timeout = reply_timeout_for_rate(baud_div10);
    // Bytes and errors from before this attempt must not count: probe accepts a "0" only while
    // line_errors is 0, and it does not clear the count itself.
    channel_flush_rx(channel);
    channel_flush_tx(channel);
    channel_area.block.line_errors = 0;

    if (!probe()) {
        channel_close(channel);
        return 0;
    }
    reply_timeout = static_cast<uint16_t>(reply_timeout + found_timeout_extra);
    port_config.base = base;
    port_config.irq = irq;
    port_config.baud_div10 = baud_div10;
    port_config.line_control = line_control;
    port_config.fixed = 1;
    return 1;
}

int find_ctrlr(ProgressDisplay progress, DetailDisplay detail) {
    const SearchSettings& s = search_settings;
    if (detail == nullptr && progress != nullptr) progress("Polling");
    int result;

    // A known setting is tried first, then every rate and format on the same port and IRQ. Other
    // ports are not searched even if all of this fails; find_touch_screen then clears the fixed
    // flag, which opens the next search to all ports.
    if (port_config.fixed) {
        const uint16_t base = port_config.base, irq = port_config.irq;
        for (int pass = 0; pass < s.passes; ++pass)
            if ((result = try_port(base, irq, port_config.baud_div10, port_config.line_control,
                                   progress, detail)) != 0)
                return result;
        for (int pass = 0; pass < s.passes; ++pass)
            for (uint16_t rate : baud_table)
                for (uint16_t lc : line_control_table)
                    if ((result = try_port(base, irq, rate, lc, progress, detail)) != 0)
                        return result;
        return 0;
    }

    if (s.port_kinds != 1)
        for (int pass = 0; pass < s.passes; ++pass)
            if ((result = try_port(ps2_port_base, ps2_port_irq, mouse_rate, 0, progress, detail)) !=
                0)
                return result;
    if (s.port_kinds != 2)
        for (int pass = 0; pass < s.passes; ++pass)
            for (uint16_t rate : baud_table)
                for (int com = s.first_com; com <= s.last_com; ++com) {
                    const uint16_t base = com_base_table[com - 1];
                    // With last_com 2 the IRQ loop runs once: COM1 takes entry 0 of irq_table and
                    // COM2 entry 1. Otherwise all irq_count entries are tried.
                    const int first_irq = s.last_com == 2 ? (com - 1) % 2 : 0;
                    const int last_irq = s.last_com == 2 ? first_irq : irq_count - 1;
                    for (int i = first_irq; i <= last_irq; ++i)
                        for (uint16_t lc : line_control_table)
                            if ((result =
                                     try_port(base, irq_table[i], rate, lc, progress, detail)) != 0)
                                return result;
                }
    return 0;
}

void show_polling_spinner(const char* text) {
    static constexpr char bar[4] = {'|', '/', '-', '\\'};
    if (text != nullptr) {
        std::snprintf(spinner_text, sizeof spinner_text, "%s", text);
        spinner_step = 0;
    }
    char line[64];
    std::snprintf(line, sizeof line, "%s  %c", spinner_text, bar[spinner_step % 4]);
    ++spinner_step;
    show_status_message(line);
}

void show_polling_detail(const AttemptInfo* a) {
    char line[96];
    // Tested first, because try_port changes only the base in the record; the port index still
    // names the port that failed.
    if (a->base == 0) {
        std::snprintf(line, sizeof line, "(port cannot be opened)");
    } else if (a->port_index == mouse_port_index) {
        std::snprintf(line, sizeof line, "Polling Mouse Port, IRQ%i ...", a->irq);
    } else if (a->port_index < 0) {
        std::snprintf(line, sizeof line, "Polling Custom Port, Base %03XH, IRQ%i, %i Baud, %s ...",
                      a->base, a->irq, a->baud, a->format);
    } else {
        std::snprintf(line, sizeof line, "Polling COM%i, Base %03XH, IRQ%i, %i Baud, %s ...",
                      a->port_index + 1, a->base, a->irq, a->baud, a->format);
    }
    show_status_message(line);
    if (run_options.diagnostics) {
        pc::AnswerWait wait("a key after the polling line");
        get_key();
    }
}

void show_found_message() {
    char text[96];
    const PortConfig& p = port_config;
    if (p.port_index < 0) {
        std::snprintf(text, sizeof text, "%s Touch Controller found on Custom COM port",
                      controller_info.model_name);
    } else if (p.port_index == mouse_port_index) {
        std::snprintf(text, sizeof text, "%s Touch Controller found on Mouse Port",
                      controller_info.model_name);
    } else {
        const LineFormatText f = line_format_text(p.line_control);
        std::snprintf(text, sizeof text, "%s Touch Controller found on COM%i (%u Baud %c%c%c)",
                      controller_info.model_name, p.port_index + 1, p.baud_div10 * 10u, f.text[0],
                      f.text[1], f.text[2]);
    }
    if (run_options.quiet)
        pc::dos::printf_stdout("%s\n", text);
    else
        show_status_message(text);
}

void find_touch_screen() {
    static const char* const not_found[] = {"\xFE Find Touch Screen Error \xFE",
                                            "The Touch screen was not found.",
                                            "Some functions not available. ", nullptr};
    const bool silent = run_options.quiet || run_options.frequency_only;
    int result;
    if (run_options.diagnostics)
        result = find_ctrlr(nullptr, show_polling_detail);
    else if (run_options.quiet)
        result = find_ctrlr(nullptr, nullptr);
    else
        result = find_ctrlr(show_polling_spinner, nullptr);

    if (result == 1) {
        controller_found = 1;
        if (reset_controller()) {
            identify_controller(controller_info);
            // Once the images have been read they stay as they are for the rest of the run. A
            // later search does not read them again, but it still sets working_block back to
            // original_block.
            if (!originals_read) read_originals();
            working_block = original_block;
            if (!silent) beep(1200, 100);
            show_found_message();
        }
    } else {
        // Escape ends up here too, since only 1 counts as found. With the fixed flag cleared
        // below, the next search covers all ports again.
        controller_found = 0;
        // A failed attempt closes the channel, but Escape before the first
        // attempt would leave it open on the setting of an earlier search.
        channel_close(channel);
        port_config.line_control = 0;
        port_config.irq = 0;
        port_config.base = 0;
        port_config.baud_div10 = 0;
        port_config.fixed = 0;
        if (!silent) {
            show_status_message("Controller NOT Found!");
            beep(175, 100);
            show_error_lines(not_found);
        }
    }
    status_valid = 1;
}
