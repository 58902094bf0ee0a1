#!/usr/bin/env bash
# The program in a real terminal: the title screen comes up in 80 x 25,
# Escape on the menu bar ends it, and the terminal is as it was before.
# A terminal smaller than 80 x 25 gets a clear message instead.
set -euo pipefail
ORVICAL=$1
. "$(dirname "$0")/lib.sh"
# Never the host's own serial devices: only the simulated controller on COM1.
for n in 2 3 4 5 6 7 8; do export ORVICAL_COM$n=none; done
export ORVICAL_PS2=none ORVICAL_SIM="model=QS3,port=COM1"

# Normal run: the title screen, Escape, the shell's screen back.
tmux_start_recorded app 80 25 "$ORVICAL"
before=$(tmux_capture app)
tmux_go app
tmux_wait_for app "Touch Screen Configuration Utility"
tmux_wait_for app "Version 7.3"
screen=$(tmux_capture app)
grep -q "♦ ORVICAL ♦" <<<"$screen" || fail "the short name with its diamonds is missing"
grep -q "┌───────────────────────────────┐" <<<"$screen" || fail "the status window frame is missing"
# The first search finds the simulated controller and the status window shows it.
tmux_wait_for app "found on COM1 (9600 Baud N81)"
tmux_wait_for app "Connection ......... COM1"
tmux_keys app Escape
tmux_wait_exit app 0
tmux_assert_restored app "$before"

# Standard output written while the screen is up arrives after it closes:
# the frequency path's summary line. Nothing attached; the virtual clock
# lets the whole search run at once.
tmux_start_recorded freq 80 25 env ORVICAL_SIM=none ORVICAL_COM1=none ORVICAL_CLOCK=virtual "$ORVICAL" /F
before=$(tmux_capture freq)
tmux_go freq
tmux_wait_exit freq 255
tmux_assert_restored freq "$before"
tmux_capture freq | grep -q "Cannot find controller (status -1)" || fail "the /F summary line is missing"

# Too small a terminal.
tmux_start_recorded small 60 20 "$ORVICAL"
tmux_go small
tmux_wait_exit small 1
tmux_capture small | grep -q "80x25" || fail "no message about the terminal size"
echo "ok"
