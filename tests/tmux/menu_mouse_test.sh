#!/usr/bin/env bash
# The menu bar in a real terminal, with the mouse: a click on Help opens its
# pull-down, a click on About shows the About box, a click on its OK button
# closes it; Escape ends the program and the terminal is as before.
set -euo pipefail
ORVICAL=$1
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8 # columns count characters, not the bytes of box glyphs

# column_of TEXT LINE: 1-based column where TEXT starts in LINE.
column_of() {
    local prefix=${2%%"$1"*}
    echo $((${#prefix} + 1))
}
# Never the host's own serial devices: only the simulated controller on COM1.
for n in 2 3 4 5 6 7 8; do export ORVICAL_COM$n=none; done
export ORVICAL_PS2=none ORVICAL_SIM="model=QS3,port=COM1"

tmux_start_recorded app 80 25 "$ORVICAL"
before=$(tmux_capture app)
tmux_go app
tmux_wait_for app "Version 7.3"
tmux_wait_for app "Connection ......... COM1" # the first search is over
tmux_click app 27 1 # "Help" on the bar
tmux_wait_for app "About"
row=$(tmux_capture app | grep -n "About" | head -1 | cut -d: -f1)
col=$(column_of "About" "$(tmux_capture app | sed -n "${row}p")")
tmux_click app "$col" "$row"
tmux_wait_for app "Copyright"
screen=$(tmux_capture app)
grep -q "Touch Screen Configuration Utility" <<<"$(sed -n '9,17p' <<<"$screen")" ||
    fail "the About box is not in the middle of the screen"
if [ -n "${ORVICAL_TMUX_DUMP:-}" ]; then printf '%s\n' "$screen" >"$ORVICAL_TMUX_DUMP"; fi
# The OK button: click inside its frame.
ok_row=$(grep -n " OK " <<<"$screen" | tail -1 | cut -d: -f1)
ok_col=$(($(column_of " OK " "$(sed -n "${ok_row}p" <<<"$screen")") + 2))
tmux_click app "$ok_col" "$ok_row"
tmux_wait_gone app "║ OK ║"
tmux_keys app Escape
tmux_wait_exit app 0
tmux_assert_restored app "$before"
echo ok
