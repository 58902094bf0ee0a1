#!/usr/bin/env bash
# Settings, Modify and Tools, Terminal in a real terminal: a threshold of a
# QS3 is changed with the keys and saved, and the controller holds it when
# the editor opens again; in the terminal, Ctrl+A, Z, Enter gets the
# controller's reply; F10 leaves it, Escape ends the program and the
# terminal is as before.
set -euo pipefail
ORVICAL=$1
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

for n in 2 3 4 5 6 7 8; do export ORVICAL_COM$n=none; done
export ORVICAL_PS2=none ORVICAL_SIM="model=QS3,port=COM1"

tmux_start_recorded app 80 25 "$ORVICAL"
before=$(tmux_capture app)
tmux_go app
tmux_wait_for app "Connection ......... COM1"

open_editor() {
    tmux_keys app M-s
    tmux_wait_for app "Modify"
    tmux_keys app m
    tmux_wait_for app "ESCape to return to Main Menu"
}

open_editor
row=$(tmux_capture app | grep "Touchdown Threshold")
[[ $row =~ Threshold\ +([0-9]+) ]] || fail "no threshold value on the editor screen"
old=${BASH_REMATCH[1]}
new=$(((old + 7) % 100))
tmux_keys app Enter
tmux_wait_for app "Enter value (0 - 255):"
tmux_type app "$new"
tmux_keys app Enter
tmux_wait_gone app "Enter value"
tmux_keys app Escape
tmux_wait_for app "Do you wish to save their new values?"
tmux_keys app y
tmux_wait_for app "Operating Parameters saved"
tmux_wait_for app "Connection ......... COM1"

open_editor
tmux_capture app | grep -Eq "Touchdown Threshold +$new( |\$)" ||
    fail "the saved threshold $new is not what the controller holds"
tmux_keys app Escape
tmux_wait_gone app "ESCape to return to Main Menu"

tmux_keys app M-t
tmux_wait_for app "Terminal"
tmux_keys app t
tmux_wait_for app "F3 clear  F10 exit"
tmux_keys app C-a Z Enter
# The typed line, then the controller's answer: SOH (a smiling face in code
# page 437) and "0".
tmux_wait_for app "☺0"
tmux_capture app | sed -n 1p | grep -q "☺Z" || fail "the typed command is not on the first line"
tmux_keys app F10
tmux_wait_gone app "F3 clear  F10 exit"
tmux_wait_for app "Connection ......... COM1"
tmux_keys app Escape
tmux_wait_exit app 0
tmux_assert_restored app "$before"
echo ok
