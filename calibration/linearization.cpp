/*
 * Copies coefficient sets between raw block bytes and LinearizationSet, and tests whether a set or
 * a cable's identification is present.
 */
#include "calibration/linearization.h"

#include <cstring>

void set_from_bytes(const uint8_t* bytes, LinearizationSet& set) {
    std::memcpy(&set, bytes, sizeof set);
}

void set_to_bytes(const LinearizationSet& set, uint8_t* bytes) {
    std::memcpy(bytes, &set, sizeof set);
}

// Comparing with the first byte covers every fill value, be it 0x00, 0xFF or another.
int set_is_blank(const uint8_t* set_bytes) {
    for (int i = 1; i < block2_bytes; ++i)
        if (set_bytes[i] != set_bytes[0]) return 0;
    return 1;
}

int set_is_blank(const LinearizationSet& set) {
    uint8_t bytes[block2_bytes];
    set_to_bytes(set, bytes);
    return set_is_blank(bytes);
}

int cable_has_identification(const uint8_t* block4) {
    uint8_t id = block4[trailer_second_letter];
    return id == 0x00 || id == 0xFF ? 0 : 1;
}
