// The Tools menu's calibrations, each through the graphics screen runner
// (with its caution question); the "Calibrate 2 point" one is also what
// /CAL runs once the controller has been found.
#pragma once

// Tools, Calibrate 2 point.
void two_point_action();
// Tools, Calibrate 4 point: the pen-or-finger question on the pen models,
// the calibration, then "PF".
void four_point_action();
// Puts the two calibrations' routines into the runner's table
// (graphics_screens); the actions do it themselves before they run.
void install_calibration_screens();
