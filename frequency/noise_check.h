// The noise measurement: with nobody touching the screen the controller
// streams raw sensor frames at each operating frequency in turn, and the
// spread of 100 frames' readings is that frequency's noise figure. The QS3
// and QS3V first run a quick pre-scan that moves the frequency through two
// controller registers; the test pass then moves it through block 1 or, on
// the ZR-B family, with "FQ". Every step passes a result code up (the
// noise_* codes of frequency/frequency.h).
#pragma once

#include <cstdint>

// One decoded raw frame.
struct NoiseSample {
    uint8_t aux_bits; // bits 5-4 of the first byte
    uint8_t status;   // bits 3-0 of the first byte
    int32_t channel[4];
};

inline constexpr int noise_samples = 100;
extern NoiseSample noise_sample_buffer[noise_samples];
extern NoiseSample noise_frame; // the frame read last

inline constexpr uint8_t xon_byte = 0x11;
inline constexpr uint8_t xoff_byte = 0x13;

// Asks whether to go on (and, on the PX7 and ZR-B PX8, for pen or finger);
// issues the ZR-B family's frequency queries first. 1 go on, 0 stop (after
// "Noise Check is not available" for a model without the check).
int noise_check_intro(uint8_t type);
// The whole measurement: block 1 read, list chosen, pre-scan, and with
// `test` the test pass and the ranking.
int16_t run_noise_check(int test);
// test_frequencies, then the ranking when it succeeded.
int16_t test_and_analyse();
int16_t pre_scan();
// Keeps a pre-scan figure; above 10.0 the row is marked too noisy.
struct FrequencyRow;
void judge_pre_scan_row(FrequencyRow& row, float figure);
int16_t test_frequencies();
int16_t collect_samples();
int start_raw_stream();
int stop_raw_stream();
// One frame into noise_frame: 1, or 0 when a byte did not come in time or
// no whole frame came within a receive ring's worth of bytes. Bytes before
// the first start of a frame are skipped.
int read_raw_frame();
// The next byte, or -1 when none came within 55 ticks.
int read_raw_byte();
// Mean distance of the first `n` samples' readings from their average,
// the greatest of the four channels.
float noise_figure(int n);
// The "QW" dialogue: 1 done, 0 when the controller did not prompt or
// confirm within the reply time-out.
int write_register(uint8_t reg, uint8_t value);

// kind 0: the box with `message` and an empty bar; 1: the next cell;
// 2: the rest of the bar, 2 ticks a cell.
inline constexpr int progress_draw = 0;
inline constexpr int progress_step = 1;
inline constexpr int progress_finish = 2;
void progress_box(const char* message, int kind);
inline constexpr int progress_cells = 20;

// The error box of a result code 0-7.
void report_noise_check_error(int16_t code);
extern const char* const noise_check_texts[8];
