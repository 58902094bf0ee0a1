// The program's entry point: start-up, the three run paths and shut-down.
#pragma once

// The program as DOS starts it; ends through the run-time's exit.
int orvical_main(int argc, char** argv);

// Exit handler: the one-line result of the frequency path.
void exit_summary();

// File, Exit: the main loop ends at its next turn.
void request_exit();
