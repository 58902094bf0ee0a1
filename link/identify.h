// Who the controller is: its identity answers and the controller type that
// every model-dependent decision of the program tests.
#pragma once

#include <cstdint>

// Controller types, the index of model_names.
inline constexpr uint8_t type_unknown = 0;
inline constexpr uint8_t type_qs3 = 1;
inline constexpr uint8_t type_qs = 2;
inline constexpr uint8_t type_px7 = 3;
inline constexpr uint8_t type_k0 = 4;
inline constexpr uint8_t type_k1 = 5;
inline constexpr uint8_t type_k4 = 6;
inline constexpr uint8_t type_qs3v = 7;
inline constexpr uint8_t type_n8811 = 8;
inline constexpr uint8_t type_n8810 = 9;
inline constexpr uint8_t type_n8840 = 10;
inline constexpr uint8_t type_deeppane = 11;
inline constexpr uint8_t type_ov620 = 12;
inline constexpr uint8_t type_zrb = 13;
inline constexpr uint8_t type_zrb_px8 = 14;
inline constexpr int type_count = 15;

// Bits of ControllerInfo::flags, from the letters after the unit-type code.
inline constexpr uint8_t unit_flag_v = 0x01;
inline constexpr uint8_t unit_flag_r = 0x02;

// Family numbers.
inline constexpr uint16_t family_unit_type = 5000; // identified through "UT"
inline constexpr uint16_t family_n8811 = 8811;
inline constexpr uint16_t family_n8810 = 8810;
inline constexpr uint16_t family_n8840 = 8840;

struct ControllerInfo {
    uint8_t type;             // index of model_names; 0 = not identified
    uint8_t flags;            // unit_flag_v, unit_flag_r
    char unit_type[10];       // "UT" (or "UV") reply; empty when not asked or refused
    char output_identity[10]; // "OI" reply; empty when refused
    uint16_t family;
    uint16_t firmware;   // version x 100
    uint8_t revision;    // firmware revision letter, ' ', or 0
    char model_name[41]; // at most 40 characters
};

// The one record of the found controller.
extern ControllerInfo controller_info;

extern const char* const model_names[type_count];

// True for the types of the QS3 family (QS3, QS3V, ZR-B).
bool is_qs3_family(uint8_t type);
// True for the types that keep separate finger and pen parameter sets.
bool has_pen_and_finger_sets(uint8_t type);

// Asks the controller on channel 0 who it is and fills `info`. Returns 1,
// or 0 when the "OI" reply did not come (then `info` is only cleared).
int identify_controller(ControllerInfo& info);
