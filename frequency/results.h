// From noise figures to a frequency: the ranking, the selection list, and
// the two Tools actions, Noise Check (also the /F run, which takes the best
// frequency without asking) and Constant Freq Check (passes again and again
// beside a running average until a key is pressed).
#pragma once

#include <cstdint>

#include "frequency/frequency.h"

// Running sums of the constant check, one per row of the list in use.
extern float pass_sums[most_frequency_rows];

// Fills noise_state.order with the rows sorted by `figures` (figure of row
// i at i), lowest first; equal figures keep their list order.
void analyse_results(const float* figures);
// The same by the rows' last noise figures.
void analyse_list();
// The selection list: the chosen position + 1 (1 = best), 0 for Escape.
int choose_frequency();
// One results screen of the constant check while the next pass runs.
void show_pass_results(float* sums, int test);
// Another pass (the test pass when `test`, else the pre-scan) and its
// ranking, unless a key is waiting.
void next_pass(int test);

void noise_check_action();
void constant_frequency_check();
