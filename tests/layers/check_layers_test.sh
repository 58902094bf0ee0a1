#!/usr/bin/env bash
# tools/check_layers on small trees: each case is one source file with one
# include, and whether the check must refuse it.
set -uo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# file | include line | expected: pass or the text the refusal must contain
cases=(
    'ui/screen.cpp|#include "pc/pc.h"|pass'
    'ui/screen.cpp|#include "pc/machine.h"|the program includes "pc/machine.h"'
    'link/channel.cpp|#include "host/serial_tty.h"|the program includes "host/serial_tty.h"'
    'link/channel.cpp|#include <termios.h>|operating-system header <termios.h>'
    'common/state.cpp|#include <sys/stat.h>|operating-system header <sys/stat.h>'
    'app/main.cpp|#include "pc/boot.h"|pass'
    'app/startup.cpp|#include "pc/boot.h"|the program includes "pc/boot.h"'
    'app/startup.cpp|#include "../pc/machine.h"|is not named from the top'
    'pc/machine.cpp|#include <unistd.h>|operating-system header <unistd.h>'
    'pc/boot.cpp|#include "app/startup.h"|pc/ includes "app/startup.h"'
    'pc/boot.cpp|#include "sim/config.h"|pass'
    'sim/controller.cpp|#include "host/clock.h"|sim/ includes "host/clock.h"'
    'sim/main.cpp|#include "host/pty.h"|pass'
    'host/serial_tty.cpp|#include <termios.h>|pass'
    'host/serial_tty.cpp|#include "pc/uart16550.h"|host/ includes "pc/uart16550.h"'
    'tests/uart_test.cpp|#include <unistd.h>|pass'
    'pc/machine.cpp|#include <SDL.h>|operating-system header <SDL.h>'
    'ui/screen.cpp|#include <SDL2/SDL_audio.h>|operating-system header <SDL2/SDL_audio.h>'
    'pc/boot.cpp|#include <zlib.h>|operating-system header <zlib.h>'
    'host/sdl_window.cpp|#include <SDL.h>|pass'
    'tests/sdl_xvfb_test.cpp|#include <X11/Xlib.h>|pass'
)
for c in "${cases[@]}"; do
    IFS='|' read -r file include expected <<<"$c"
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n#include <cstdio>\n' "$include" >"$tree/$file"
    out=$("$check" "$tree")
    rc=$?
    if [ "$expected" = pass ]; then
        if [ $rc -ne 0 ]; then
            echo "FAIL $file with $include: refused, should pass: $out"
            failed=1
        fi
    elif [ $rc -ne 1 ] || [[ "$out" != *"$file:1: "*"$expected"* ]]; then
        echo "FAIL $file with $include: rc $rc, wanted a refusal naming '$expected': $out"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "all ${#cases[@]} cases passed"
exit $failed
