/*
 * Hands the command line and orvical_main to pc::boot and returns its result.
 */
#include "app/startup.h"
#include "pc/boot.h"

int main(int argc, char** argv) {
    return pc::boot(argc, argv, orvical_main);
}
