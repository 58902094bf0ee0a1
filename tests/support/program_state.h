// The program keeps its state in global records, as its design has it. A
// test that runs the program more than once in one process (or runs it
// after another test has) puts these back to the values they have when the
// program is loaded, so that one run cannot lean on what the last one left.
#pragma once

namespace test {

// Every global of the program back to its load-time value. Heap pointers
// kept by the menu bar belong to the machine they came from and are only
// forgotten, not freed; a channel or timer hook left in by a run that was cut
// short is taken out. Call it before the test makes its machine.
void fresh_program_state();

} // namespace test
