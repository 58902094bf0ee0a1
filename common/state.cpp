/*
 * Defines the run-wide flags and the last frequency outcome, initially -1.
 */
#include "common/state.h"

uint16_t controller_found = 0;
uint16_t status_valid = 0;
uint16_t exit_requested = 0;
uint16_t originals_read = 0;
uint16_t screen_attr = 0;
uint16_t status_line_attr = 0;

int16_t frequency_result = -1;
char chosen_label[16] = "";
