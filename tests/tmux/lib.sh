# Helpers for terminal tests that drive a program in tmux. Source it:
#
#   . "$(dirname "$0")/lib.sh"
#   tmux_start_recorded app 80 25 "$ORVICAL" /Q
#   before=$(tmux_capture app)
#   tmux_go app
#   tmux_wait_for app "File"
#   tmux_keys app Escape
#   tmux_wait_exit app 0
#   tmux_assert_restored app "$before"
#
# Every test gets a private tmux server (its own socket, no user config),
# killed when the test exits, and a scratch directory removed with it.
# Waiting for the screen is real time here, unavoidably: polls every 0.1 s,
# for at most TMUX_WAIT_S seconds (10 by default).

TMUX_WAIT_S=${TMUX_WAIT_S:-10}
TMUX_TEST_SOCKET="orvical-test-$$-$RANDOM"
TMUX_TEST_DIR=$(mktemp -d "${TMPDIR:-/tmp}/orvical-tmux.XXXXXX")

cat >"$TMUX_TEST_DIR/tmux.conf" <<'CONF'
set -g status off
set -g exit-empty off
set -g default-terminal tmux-256color
set -g history-limit 0
set -sg escape-time 0
CONF

tmux_cmd() {
    env -u TMUX tmux -L "$TMUX_TEST_SOCKET" -f "$TMUX_TEST_DIR/tmux.conf" "$@"
}

tmux_cleanup() {
    tmux_cmd kill-server >/dev/null 2>&1 || true
    rm -rf "$TMUX_TEST_DIR"
}
trap tmux_cleanup EXIT

# fail MESSAGE...: ends the test; shows every session's screen first.
fail() {
    echo "FAIL: $*" >&2
    local s
    for s in $(tmux_cmd list-sessions -F '#{session_name}' 2>/dev/null); do
        echo "--- screen of $s ---" >&2
        tmux_cmd capture-pane -p -t "$s" >&2 2>/dev/null || true
    done
    exit 1
}

# tmux_start SESSION COLS ROWS COMMAND [ARG...]: runs COMMAND in a detached
# session of exactly COLS x ROWS. The pane stays after the command ends.
tmux_start() {
    local session=$1 cols=$2 rows=$3
    shift 3
    tmux_cmd new-session -d -s "$session" -x "$cols" -y "$rows" -- "$@" ||
        fail "cannot start tmux session $session"
    tmux_cmd set-option -t "$session" remain-on-exit on >/dev/null
    local size
    size=$(tmux_cmd display-message -p -t "$session" '#{pane_width}x#{pane_height}')
    [ "$size" = "${cols}x${rows}" ] || fail "session $session is $size, not ${cols}x${rows}"
}

# tmux_start_recorded SESSION COLS ROWS COMMAND [ARG...]: like tmux_start,
# but the pane first shows a few lines of its own (the "shell screen") and
# records the terminal modes, then waits for tmux_go before it runs COMMAND;
# afterwards it records the modes again and the exit status (128 + signal
# for a signal) and stays. COMMAND's process id is in "$(tmux_dir SESSION)/pid".
tmux_start_recorded() {
    local session=$1 cols=$2 rows=$3
    shift 3
    local dir="$TMUX_TEST_DIR/$session"
    mkdir -p "$dir"
    cat >"$dir/run.sh" <<'RUN'
#!/bin/bash
dir=$1
shift
# Keys that signal the terminal's process group (Ctrl+C, Ctrl+\, Ctrl+Z)
# are for the command; caught here (not ignored), they reach it with their
# default action.
trap ':' INT QUIT TSTP
stty -g >"$dir/stty.before"
printf 'shell screen, line one\nshell screen, line two\n'
touch "$dir/ready"
while [ ! -e "$dir/go" ]; do sleep 0.05; done
bash -c 'echo $$ >"$0/pid"; exec "$@"' "$dir" "$@"
echo $? >"$dir/status.part"
stty -g >"$dir/stty.after"
mv "$dir/status.part" "$dir/status"
exec sleep 100000
RUN
    chmod +x "$dir/run.sh"
    tmux_start "$session" "$cols" "$rows" "$dir/run.sh" "$dir" "$@"
    tmux_wait_file "$dir/ready" || fail "session $session did not get ready"
}

# tmux_dir SESSION: the scratch directory of a recorded session.
tmux_dir() { echo "$TMUX_TEST_DIR/$1"; }

# tmux_go SESSION: lets a recorded session run its command.
tmux_go() { touch "$TMUX_TEST_DIR/$1/go"; }

# tmux_wait_file PATH: waits for PATH to exist; false on time-out.
tmux_wait_file() {
    local i
    for ((i = 0; i < TMUX_WAIT_S * 10; i++)); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    [ -e "$1" ]
}

# tmux_wait_exit SESSION [STATUS]: waits for a recorded session's command to
# end and sets tmux_status to its exit status; fails when STATUS is given and
# differs.
tmux_wait_exit() {
    local dir="$TMUX_TEST_DIR/$1"
    tmux_wait_file "$dir/status" || fail "the command in $1 did not end within ${TMUX_WAIT_S}s"
    tmux_status=$(cat "$dir/status")
    if [ $# -ge 2 ] && [ "$tmux_status" != "$2" ]; then
        fail "the command in $1 ended with status $tmux_status, not $2"
    fi
}

# tmux_signal SESSION SIGNAL: sends SIGNAL (a name, e.g. TERM) to a recorded
# session's command.
tmux_signal() {
    local dir="$TMUX_TEST_DIR/$1"
    tmux_wait_file "$dir/pid" || fail "the command in $1 never started"
    kill -s "$2" "$(cat "$dir/pid")" || fail "cannot send SIG$2 to the command in $1"
}

# tmux_keys SESSION KEY...: tmux key names (Enter, Escape, Up, F1, C-c, M-f, a).
tmux_keys() {
    local session=$1
    shift
    tmux_cmd send-keys -t "$session" "$@"
}

# tmux_type SESSION TEXT: TEXT literally, one key per character.
tmux_type() { tmux_cmd send-keys -t "$1" -l -- "$2"; }

# tmux_raw SESSION HEX...: raw bytes, as hex (1b 5b 41 is ESC [ A).
tmux_raw() {
    local session=$1
    shift
    tmux_cmd send-keys -t "$session" -H "$@"
}

# tmux_click SESSION COL ROW: a left click on 1-based COL, ROW, as an SGR
# mouse report (press, release).
tmux_click() {
    local report
    for report in "<0;$2;$3M" "<0;$2;$3m"; do
        tmux_raw "$1" 1b 5b $(printf '%s' "$report" | od -An -tx1)
    done
}

# tmux_capture SESSION: the screen as text, one line a row.
tmux_capture() { tmux_cmd capture-pane -p -t "$1"; }

# tmux_capture_colours SESSION: the screen with its SGR colour sequences.
tmux_capture_colours() { tmux_cmd capture-pane -p -e -t "$1"; }

# tmux_flag SESSION NAME: a tmux format value of the pane, e.g.
# alternate_on, cursor_flag, mouse_any_flag, mouse_sgr_flag, wrap_flag,
# cursor_x, cursor_y.
tmux_flag() { tmux_cmd display-message -p -t "$1" "#{$2}"; }

# tmux_wait_for SESSION TEXT: waits until TEXT (a fixed string) is on screen.
tmux_wait_for() {
    local i
    for ((i = 0; i < TMUX_WAIT_S * 10; i++)); do
        tmux_capture "$1" | grep -qF -- "$2" && return 0
        sleep 0.1
    done
    fail "\"$2\" did not appear in $1 within ${TMUX_WAIT_S}s"
}

# tmux_wait_gone SESSION TEXT: waits until TEXT is no longer on screen.
tmux_wait_gone() {
    local i
    for ((i = 0; i < TMUX_WAIT_S * 10; i++)); do
        tmux_capture "$1" | grep -qF -- "$2" || return 0
        sleep 0.1
    done
    fail "\"$2\" was still shown in $1 after ${TMUX_WAIT_S}s"
}

# tmux_assert_restored SESSION BEFORE: after a recorded session's command
# ended, the terminal is as it was: main screen showing BEFORE (the capture
# taken before tmux_go) at its top, cursor shown, mouse reports and auto-wrap
# as before, and the same terminal modes (stty -g).
tmux_assert_restored() {
    local session=$1 before=$2 dir="$TMUX_TEST_DIR/$1"
    [ -e "$dir/status" ] || fail "tmux_assert_restored: the command in $session has not ended"
    [ "$(tmux_flag "$session" alternate_on)" = 0 ] || fail "$session is still on the alternate screen"
    [ "$(tmux_flag "$session" cursor_flag)" = 1 ] || fail "$session: the cursor is still hidden"
    [ "$(tmux_flag "$session" mouse_any_flag)" = 0 ] || fail "$session: mouse reporting is still on"
    [ "$(tmux_flag "$session" wrap_flag)" = 1 ] || fail "$session: auto-wrap is still off"
    cmp -s "$dir/stty.before" "$dir/stty.after" ||
        fail "$session: terminal modes changed: $(cat "$dir/stty.before") -> $(cat "$dir/stty.after")"
    local after
    after=$(tmux_capture "$session")
    case "$after" in
    "$before"*) ;;
    *) fail "$session does not show the screen it showed before" ;;
    esac
}

# tmux_start_shell SESSION COLS ROWS: an interactive bash with the prompt
# "$ ", for tests that type commands (tmux_type, tmux_keys Enter).
tmux_start_shell() {
    tmux_start "$1" "$2" "$3" env -u TMUX PS1='$ ' bash --norc --noprofile
    tmux_wait_for "$1" '$'
}
