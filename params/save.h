// Saving the edited operating parameters, and the Settings menu's way back
// to the parameters the controller had when it was first found in this run
// ("Original") or to the ones it left the factory with ("Factory").
#pragma once

// Asks whether to save the edited parameters and saves them on Yes. On No
// it says so and waits for a key for at most about 1.5 seconds.
void save_prompt();
// Writes working_block to the controller: 1 when the controller took it and
// can be talked to afterwards (found again where the new line settings put
// it), else 0 after the error box.
int save_parameters();
// Settings, Original.
void restore_original();
// Settings, Factory.
void restore_factory();
