/*
 * Converts between baud and termios speed codes by searching one table in either direction, so
 * both conversions always agree.
 */
#include "host/tty_speed.h"

namespace host {

namespace {

struct Rate {
    uint32_t baud;
    speed_t speed;
};

constexpr Rate rates[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

} // namespace

bool speed_of(uint32_t baud, speed_t& speed) {
    for (const Rate& r : rates)
        if (r.baud == baud) {
            speed = r.speed;
            return true;
        }
    // The caller's speed is left untouched here.
    return false;
}

uint32_t baud_of(speed_t speed) {
    for (const Rate& r : rates)
        if (r.speed == speed) return r.baud;
    // No entry has a rate of 0, so 0 cannot be mistaken for a match.
    return 0;
}

} // namespace host
