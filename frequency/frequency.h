// The controller's operating frequencies: one list per model group, the
// state the noise check shares, finding the frequency in use and setting
// another.
//
// Most models keep their frequency code in block 1 and change it when the
// block is written; the ZR-B family is asked and told with "FQ" commands.
#pragma once

#include <cstdint>

// One operating frequency of a list.
struct FrequencyRow {
    const char* label; // kHz as text, shown as "%s kHz"
    uint8_t code;      // the code the controller stores
    uint8_t code2;     // second code (QS3 list A only), else 0
    float noise;       // figure of the last measurement
    uint8_t marks;     // frequency_tested | frequency_current | frequency_rejected
};

inline constexpr uint8_t frequency_tested = 0x02;   // the last test pass measured it
inline constexpr uint8_t frequency_current = 0x04;  // the controller's frequency
inline constexpr uint8_t frequency_rejected = 0x08; // the pre-scan found it too noisy

inline constexpr int most_frequency_rows = 11;
// NoiseCheckState::current when no row of the list is the frequency in use.
inline constexpr uint8_t no_current_row = 0xFF;

// State shared by the frequency list, the measurement and the choice.
struct NoiseCheckState {
    FrequencyRow* rows; // the list in use
    int16_t count;
    uint8_t* code_byte;                 // byte of working_block holding the code, or null
    uint8_t* code2_byte;                // byte holding the second code, or null
    uint8_t keep_mask;                  // bits of *code_byte that belong to other parameters
    uint8_t current;                    // index of the frequency in use, or no_current_row
    int16_t order[most_frequency_rows]; // row indexes, lowest figure first
    char pen_or_finger;                 // 'P', 'F' or 0 (not asked yet)
    const char* restore_command;        // gives a PX7 back its pen or finger mode
    int16_t continuous;                 // the constant check runs
    int16_t pass_count;                 // passes added to the constant check's sums
    int16_t progress;                   // cells of the progress bar filled
};
extern NoiseCheckState noise_state;

// Replies of "FQF00" and "FQP00": the ZR-B family's codes in use, two
// hexadecimal digits.
inline constexpr int frequency_reply_chars = 4;
extern char finger_reply[frequency_reply_chars];
extern char pen_reply[frequency_reply_chars];

// Result codes of the noise check and of setting a frequency.
inline constexpr int16_t noise_success = 0;
inline constexpr int16_t noise_failure = 1;
inline constexpr int16_t noise_cancelled = 2;
inline constexpr int16_t noise_unsupported = 3;
inline constexpr int16_t noise_block_read = 4;
inline constexpr int16_t noise_block_write = 5;
inline constexpr int16_t noise_command = 6;
inline constexpr int16_t noise_no_frequencies = 7;
inline constexpr int16_t noise_already_current = 8;

// The ZR-B PX8 works with its pen frequency unless finger was chosen.
bool frequency_pen_chosen();

// Picks the list of the found controller. For the ZR-B family it takes the
// code in use from the reply of "FQF00" or "FQP00": row 0 stands for it
// until a row of the list has the same code, which then replaces it.
// Returns 0, or noise_unsupported when the model has no list (or, on the
// ZR-B family, the reply holds no code).
int16_t select_frequency_list();

// Clears the tested and current marks of every row and marks the row whose
// code block 1 holds (the last one that matches). On the ZR-B family the
// row found by select_frequency_list stays the current one. The rejected
// marks of the pre-scan stay.
void find_current_row();

// "FQ" with the letter ('F' or 'P') and the code as two hexadecimal digits,
// up to 16 times with an eight-fold reply time-out until answered "0".
// Returns the last status character (0 for none).
int send_frequency_command(char letter, uint8_t code);

// Sets the frequency at `position` of the ranking (0 = best): 0 set,
// noise_cancelled, noise_block_write, noise_command or
// noise_already_current. Outside the /F path the user confirms first.
int16_t set_operating_frequency(int position);
