/*
 * Turns the command line into settings in two shared structures, run_options and port_config, and
 * prints the help and summary texts. parse_command_line clears run_options and passes the
 * arguments one by one to apply_switch until one is refused, then fills in the port defaults. A
 * zero baud rate, base or IRQ in port_config means "not given", and the line control bits are only
 * ever added, so port_config is expected to be zero beforehand; nothing here clears it.
 */
#include "app/options.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "pc/dos.h"
#include "pc/pc.h"

namespace {

// Video mode numbers requested by /V0 to /V6.
constexpr uint16_t video_mode_table[] = {0, 0x12, 0x101, 0x102, 0x103, 0x104, 0x105};

// The switches that are compared by their leading characters, in the order
// they are tried; the first that matches decides.
enum class Switch { a, b, c, d, i, l, m, p, q, s, v, ex, diagnostics, f };

struct SwitchName {
    const char* name;
    Switch which;
};

// Only the leading characters are compared, so longer spellings work too: /QUIET acts as /Q.
constexpr SwitchName switch_table[] = {
    {"/A", Switch::a},           {"/B", Switch::b}, {"/C", Switch::c}, {"/D", Switch::d},
    {"/I", Switch::i},           {"/L", Switch::l}, {"/M", Switch::m}, {"/P", Switch::p},
    {"/Q", Switch::q},           {"/S", Switch::s}, {"/V", Switch::v}, {"/EX", Switch::ex},
    {"//", Switch::diagnostics}, {"/F", Switch::f},
};

// The loop stops at the end of the shorter string, so the last test is true only when both end
// together: "/cal" equals "/CAL", but "/CAL1" does not.
bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        // toupper is undefined for negative values other than EOF, hence the casts to unsigned
        // char.
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

bool starts_with_ignoring_case(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        // The test for the end of text comes first, so a text shorter than the prefix fails
        // without being read past its terminator.
        if (*text == '\0' || std::toupper(static_cast<unsigned char>(*text)) !=
                                 std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// Decimal value: blanks and tabs skipped, optional sign, digits up to the
// first non-digit; no digits give 0. Saturates rather than overflowing.
int32_t decimal_value(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    // Steps over either sign but remembers only a minus.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping after each digit keeps the next value * 10 + 9 well within 64 bits, however
        // many digits follow. The negative limit is therefore -2147483647.
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// Hexadecimal digits of either case up to the first other character; no
// prefix, no blanks. Saturates rather than overflowing.
uint32_t hex_value(const char* text) {
    uint32_t value = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text) {
        int c = std::toupper(static_cast<unsigned char>(*text));
        // In ASCII the digits sort below the letters, so one comparison separates them: 'F' gives
        // 70 - 65 + 10 = 15.
        uint32_t digit = static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        // Above 0x0FFFFFFF the top four bits are in use and a shift would lose them. UINT32_MAX is
        // itself above that limit, so once reached it stays. "3F8" builds up as 3, 0x3F, 0x3F8.
        value = value > 0x0FFFFFFF ? UINT32_MAX : (value << 4) | digit;
    }
    return value;
}

// One argument; returns false when it is an error.
bool apply_switch(const char* arg, bool& data_bits_given) {
    // Whole words are tested before the table, because /CAL also begins with /C and would be
    // refused there as a port number of 0.
    if (equal_ignoring_case(arg, "/CAL")) {
        run_options.calibrate_only = 1;
        return true;
    }
    if (equal_ignoring_case(arg, "/HERON")) {
        // The two modes exclude each other: whichever comes second is refused, while repeating the
        // same one is accepted.
        if (run_options.egret_requested) return false;
        run_options.heron_requested = 1;
        return true;
    }
    if (equal_ignoring_case(arg, "/EGRET")) {
        if (run_options.heron_requested) return false;
        run_options.egret_requested = 1;
        return true;
    }

    const SwitchName* match = nullptr;
    for (const SwitchName& entry : switch_table) {
        if (starts_with_ignoring_case(arg, entry.name)) {
            match = &entry;
            break;
        }
    }
    // An argument without a leading slash ends here too, as an error.
    if (match == nullptr) return false;

    // Every switch name is at least two characters long, so the value
    // starts at arg + 2 within the string.
    const char* value_text = arg + 2;
    switch (match->which) {
    case Switch::a: {
        uint32_t base = hex_value(value_text);
        // A missing or unreadable address reads as 0 and is refused, so /A never stores the zero
        // that stands for "not given".
        if (base < 0x200 || base > 0x3F8) return false;
        port_config.base = static_cast<uint16_t>(base);
        port_config.fixed = 1;
        return true;
    }
    case Switch::b: {
        // The rate is compared as a 16-bit value.
        uint16_t rate = static_cast<uint16_t>(decimal_value(value_text));
        for (uint16_t div10 : baud_table) {
            // Rates are kept in tens: /B9600 matches an entry of 960, and it is the entry that is
            // stored.
            if (rate == div10 * 10) {
                port_config.baud_div10 = div10;
                port_config.fixed = 1;
                return true;
            }
        }
        return false;
    }
    case Switch::c: {
        int32_t com = decimal_value(value_text);
        // Keeps com - 1 within 0 to 6 for both tables; a missing number reads as 0 and is refused.
        if (com < 1 || com > 7) return false;
        // An explicit /A or /I wins whatever the order of the switches.
        if (port_config.base == 0) port_config.base = com_base_table[com - 1];
        // Base and IRQ are tested separately, so /A with /C2 keeps the given address and takes
        // only the IRQ from the table.
        if (port_config.irq == 0) port_config.irq = irq_table[com - 1];
        port_config.fixed = 1;
        return true;
    }
    case Switch::d: {
        int32_t bits = decimal_value(value_text);
        // 3 and 2 are the word length codes of the UART's line control register for 8 and 7 bits.
        if (bits == 8)
            port_config.line_control |= 3;
        else if (bits == 7)
            port_config.line_control |= 2;
        else
            return false;
        // Without this flag the default of 3 would later be ORed over the 2 of /D7 and turn it
        // into 8 data bits.
        data_bits_given = true;
        port_config.fixed = 1;
        return true;
    }
    case Switch::i: {
        int32_t irq = decimal_value(value_text);
        // Leaves 2, 3, 4, 5, 7, 9, 10, 11, 12 and 15, the list print_help shows. A missing number
        // reads as 0 and is refused.
        if (irq <= 1 || irq >= 16 || irq == 6 || irq == 8 || irq == 13 || irq == 14) return false;
        // IRQ 2 of the first controller arrives as IRQ 9 on an AT.
        port_config.irq = static_cast<uint16_t>(irq == 2 ? 9 : irq);
        port_config.fixed = 1;
        return true;
    }
    case Switch::l:
        run_options.sensor_linearization = 1;
        return true;
    case Switch::m:
        // Replaces base and IRQ whatever earlier switches set; a later /A or /I still replaces its
        // own field.
        port_config.base = ps2_port_base;
        port_config.irq = ps2_port_irq;
        port_config.fixed = 1;
        return true;
    case Switch::p: {
        // Only the first character counts, so /PEVEN equals /PE; a bare /P yields the terminator
        // and is refused.
        int parity = std::toupper(static_cast<unsigned char>(value_text[0]));
        // With parity enabled and the even bit clear, the UART uses odd parity. None needs no bits
        // at all.
        if (parity == 'O')
            port_config.line_control |= lcr_parity_enable;
        else if (parity == 'E')
            port_config.line_control |= lcr_parity_enable | lcr_even_parity;
        else if (parity != 'N')
            return false;
        port_config.fixed = 1;
        return true;
    }
    case Switch::q:
        run_options.quiet = 1;
        return true;
    case Switch::s: {
        int32_t stop = decimal_value(value_text);
        // One stop bit is the cleared state of the bit, so /S1 is accepted without setting
        // anything.
        if (stop == 2)
            port_config.line_control |= lcr_two_stop_bits;
        else if (stop != 1)
            return false;
        port_config.fixed = 1;
        return true;
    }
    case Switch::v: {
        int32_t mode = decimal_value(value_text);
        // Bounds the index into the seven-entry table. A bare /V reads as 0, the default, and /V3
        // selects 0x102.
        if (mode < 0 || mode > 6) return false;
        run_options.video_mode = video_mode_table[mode];
        return true;
    }
    case Switch::ex:
        run_options.extended_functions = 1;
        return true;
    case Switch::diagnostics:
        // Only noted here: parse_command_line prints the summary once all switches are read and
        // the defaults are in.
        run_options.diagnostics = 1;
        return true;
    case Switch::f:
        run_options.frequency_only = 1;
        return true;
    }
    return false;
}

// BIOS interrupt 16h returns the key in AX, which is dropped, so any key will do. The wait object
// lives until the function returns and so spans the interrupt.
void wait_for_key(const char* question) {
    pc::AnswerWait wait(question);
    pc::Regs regs;
    regs.ax = 0x0000; // read key, waiting for one
    pc::int86(0x16, regs);
}

} // namespace

int parse_command_line(int argc, const char* const* argv, HelpPrinter help_printer) {
    run_options = RunOptions{};
    // Returns before the defaults below are filled in, so without arguments port_config keeps the
    // values it came with.
    if (argc <= 1) return 1;

    bool failed = false;
    bool data_bits_given = false;
    // Recognised only as the first argument; further on, /? matches no switch and ends the same
    // way.
    if (std::strcmp(argv[1], "/?") == 0) {
        failed = true; // a help request ends like a bad switch
    } else {
        for (int n = 1; n < argc; ++n) {
            // Parsing stops at the first refusal, but what earlier switches stored stays in place.
            if (argv[n] == nullptr || !apply_switch(argv[n], data_bits_given)) {
                failed = true;
                break;
            }
        }
    }

    // Rates are in tens, so 960 is 9600 baud. These defaults are filled in even when parsing
    // failed.
    if (port_config.baud_div10 == 0) port_config.baud_div10 = 960;
    if (port_config.base == 0) port_config.base = 0x3F8;
    if (port_config.irq == 0) port_config.irq = 4;
    // Only the data bits have a non-zero default: no parity and one stop
    // bit are the zero bits.
    if (!data_bits_given) port_config.line_control |= 3;

    if (failed) {
        if (help_printer != nullptr) help_printer();
        return 0;
    }
    if (run_options.diagnostics) {
        print_option_summary();
        wait_for_key("a key press after the option summary");
    }
    return 1;
}

void print_option_summary() {
    const PortConfig& p = port_config;
    const RunOptions& r = run_options;
    // Only the port switches set fixed, so a command line with just /Q or // is still headed as
    // defaults.
    pc::dos::puts_stdout(p.fixed ? "\nCommand line options entered:\n"
                                 : "\nNo command line options, defaults:\n");
    if (p.base == ps2_port_base) {
        pc::dos::printf_stdout("Mouse Port, IRQ%i\n", p.irq);
    } else {
        // A result of 0 means the address belongs to no numbered COM port.
        int com = com_number_of_base(p.base);
        if (com != 0)
            pc::dos::printf_stdout("COM%i", com);
        else
            pc::dos::puts_stdout("Custom COM port");
        LineFormatText format = line_format_text(p.line_control);
        pc::dos::printf_stdout(", Base %03XH, IRQ%i, %u Baud %s\n", p.base, p.irq,
                               static_cast<unsigned>(p.baud_div10) * 10u, format.text);
    }
    pc::dos::printf_stdout("Requested Video mode %03XH\n", r.video_mode);
    pc::dos::printf_stdout("Quiet mode %s\n", r.quiet ? "ON" : "OFF");
    pc::dos::printf_stdout("Calibrate %s\n", r.calibrate_only ? "Yes" : "No");
    pc::dos::printf_stdout("Extended Functions %s\n",
                           r.extended_functions ? "enabled" : "disabled");
    pc::dos::printf_stdout("Sensor Linearization %s\n",
                           r.sensor_linearization ? "enabled" : "disabled");
    if (r.heron_requested) pc::dos::puts_stdout("Set QS3 to 'Heron' mode\n");
    if (r.egret_requested) pc::dos::puts_stdout("Set QS3 to 'Egret' mode\n");
    pc::dos::puts_stdout("\nPress any key to continue");
}

void print_help() {
    static const char* const first_block[] = {
        program_short_name,
        program_title,
        program_version,
        maker_notice,
        "",
        "Valid command line switches are shown below.  Default values are in",
        "parentheses () and the valid range of values is in brackets [].",
        "Port base address and IRQ number override COM port selection.\n",
        "   /Annnn = port base address [200 - 3F8]",
        "   /Bnnnn = baud rate         [1200, 2400, 4800, (9600), 19200]",
        "   /CAL   = Calibrate touch screen",
        "   /F     = Determine optimal frequency for the controller",
        "   /Cn    = COM port number   [(1) - 7]",
        "   /Dn    = data bits         [7, (8)]",
        "   /In    = IRQ number        [2, 3, (4), 5, 7, 9, 10, 11, 12, 15]",
        "   /M     = Mouse Port",
        "   /Pc    = parity            [(N) = NONE, E = EVEN, O = ODD]",
        "   /Sc    = stop bits         [(1), 2]",
    };
    static const char* const second_block[] = {
        "   /Vn    = requested Video mode:",    "            0 = default",
        "            1 =  640x480  16 colors",  "            2 =  640x480 256 colors",
        "            3 =  800x600  16 colors",  "            4 =  800x600 256 colors",
        "            5 = 1024x768  16 colors",  "            6 = 1024x768 256 colors",
        "   /?     display this Help screen\n",
    };
    // An array rather than a pointer, so that sizeof gives the length of the text for the erasing
    // loop.
    static const char more_prompt[] = "Press any key for more options...";

    pc::dos::puts_stdout("\n");
    for (const char* line : first_block)
        pc::dos::printf_stdout("%s\n", line);

    pc::dos::puts_stdout("\n");
    pc::dos::puts_stdout(more_prompt);
    wait_for_key("a key press after the help screen");
    // Each turn steps back, overwrites one character with a blank and steps back again, wiping the
    // prompt; the - 1 leaves out the terminator.
    for (size_t i = 0; i < sizeof more_prompt - 1; ++i)
        pc::dos::puts_stdout("\b \b");

    for (const char* line : second_block)
        pc::dos::printf_stdout("%s\n", line);
}
