// The edit routines of the parameter rows and the typed-number box. Each
// routine, given a row, shows its value at the row's place (flag 0) or lets
// the user change it (flag 1); every change goes into working_block and sets
// its changed bit. A change of the data rate or the line format, or of the
// report format to Tablet (which forces N81), clears controller_found: the
// line settings are about to change, so the controller must be found again.
#pragma once

#include "params/tables.h"

// A number typed into a box; the row's range says what is accepted.
int edit_numeric(const ParamDescriptor* row, int flag);
// OFF or ON from a list.
int edit_on_off(const ParamDescriptor* row, int flag);
// 19200 to 1200 from a list (baud-rate codes 1 to 5).
int edit_baud_rate(const ParamDescriptor* row, int flag);
// Parity, data bits and stop bits from a list of nine; 7 data bits are
// refused while the report format needs 8.
int edit_data_format(const ParamDescriptor* row, int flag);
// Report format (QS3V and QS, each with its own codes).
int edit_format(const ParamDescriptor* row, int flag);
// QS3V mode: a code 0-3.
int edit_mode_code(const ParamDescriptor* row, int flag);
// QS mode: one bit per mode.
int edit_mode_bit(const ParamDescriptor* row, int flag);

// Opens the typed-number box beside the row and offers the stored value
// until a number in the row's range is entered (stored; returns 1) or Esc
// is pressed (returns 0). A number out of range is refused with an error box
// and entry starts again from the stored value.
int enter_number(const ParamDescriptor* row);
