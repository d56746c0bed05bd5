#!/usr/bin/env bash
# Runs a command on an X server of its own: an Xvfb screen of 1920 x 1200 (room for every
# standard size of the pedal window in both layouts), which only this command's clients can
# reach (an X cookie of its own in XAUTHORITY, no TCP). The server picks a free display number
# itself (-displayfd), so any number of these can start at once; it is stopped when the command
# ends, however it ends.
#
# Usage: scripts/with-xvfb.sh COMMAND [ARGS...]
# Exit status: the command's; 77 (skipped) when Xvfb or xauth is not installed (1 instead under
# KORVANE_REQUIRE_ALL_TOOLS=1); 1 when the server does not come up.
set -uo pipefail

# shellcheck source=scripts/test-skip.sh
source "$(dirname "$0")/test-skip.sh"

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

readonly SCREEN="1920x1200x24"
# Bounds the wait for the server to come up: generous, since a busy machine may be slow to start
# it; a server that is ready answers at once.
readonly START_SECONDS=60

# X servers tell a display in use from a stale one by the process id in its lock file: a server in a
# process namespace of its own (scripts/with-own-shm.sh) would take the ids of servers outside as
# gone and their displays as free. So the server starts outside, and that runs inside this.
if [ -n "${KORVANE_OWN_SHM:-}" ] && [ "$KORVANE_OWN_SHM" = "$(readlink /proc/self/ns/mnt)" ]; then
    echo "FAILED: $0 runs inside scripts/with-own-shm.sh; run it outside (with-xvfb.sh with-own-shm.sh COMMAND)" >&2
    exit 1
fi

for tool in Xvfb xauth; do
    command -v "$tool" > /dev/null 2>&1 || skip "$tool is not installed (apt-get install xvfb xauth)"
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/korvane-xvfb.XXXXXX")" || exit 1
server=""
command_pid=""

cleanup() {
    [ -n "$command_pid" ] && kill -TERM "$command_pid" 2> /dev/null && wait "$command_pid" 2> /dev/null
    if [ -n "$server" ] && kill -0 "$server" 2> /dev/null; then
        kill -TERM "$server" 2> /dev/null
        for _ in $(seq 50); do
            kill -0 "$server" 2> /dev/null || break
            sleep 0.1
        done
        kill -KILL "$server" 2> /dev/null
        wait "$server" 2> /dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The cookie goes into the server's file under any display (the server reads every entry of it)
# and, once the number is known, into the clients' file under that display.
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
xauth -q -f "$dir/server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2> /dev/null || { echo "FAILED: xauth cannot write $dir/server-auth" >&2; exit 1; }

# The server writes its display number, and a newline, once it accepts connections. Numbers are tried
# from FIRST_DISPLAY on, each by the server itself: one whose display is taken (its lock file is
# made atomically) exits, and the next is tried, so servers starting at once never share one. Low
# numbers are left to desktops: a program with no DISPLAY set (JUCE then tries :0) must not reach
# a test's server.
readonly FIRST_DISPLAY=99 LAST_DISPLAY=999
display=""
deadline=$((SECONDS + START_SECONDS))
for ((n = FIRST_DISPLAY; n <= LAST_DISPLAY && SECONDS < deadline; n++)); do
    [ -e "/tmp/.X$n-lock" ] && continue
    : > "$dir/display"
    Xvfb ":$n" -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -auth "$dir/server-auth" 3>> "$dir/display" > "$dir/xvfb.log" 2>&1 &
    server=$!
    # The server either writes its number or exits. The number counts once its line is whole (the
    # read finds the newline), and only as the number this server was given. It goes to a file,
    # looked at every tenth of a second, not through a pipe read with a timeout: on a busy machine
    # such a read, timed out mid-line, kept part of the number (9 for 99) or lost the newline, and
    # the tests went to a display that was not theirs, or waited for nothing.
    while kill -0 "$server" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        read -r display < "$dir/display" && break
        display=""
        sleep 0.1
    done
    [ "$display" = "$n" ] && kill -0 "$server" 2> /dev/null && break
    display=""
    # A server still starting when the time is up is stopped, not waited for.
    kill -TERM "$server" 2> /dev/null
    wait "$server" 2> /dev/null
    server=""
done
if [ -z "$display" ]; then
    echo "FAILED: Xvfb did not come up within $START_SECONDS s; its log:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$display"
export XAUTHORITY="$dir/auth"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" 2> /dev/null || { echo "FAILED: xauth cannot write $XAUTHORITY" >&2; exit 1; }

# The command runs beside this shell, which waits for it: a signal to stop reaches the command
# and the server at once, not when the command has ended by itself.
"$@" <&0 &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
