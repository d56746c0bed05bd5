#!/usr/bin/env bash
# Opens the build-tree Standalone on a private Xvfb screen and checks that it shows the pedal
# window: a top-level window named "Korvane OD" at least as large as the window's default size
# (540 x 760, tall and Medium, with no settings stored), and that the app keeps running until it
# is asked to quit. The app runs with a home of its own, so the user's settings and presets are
# never read or written.
#
# Usage: scripts/standalone-window.sh STANDALONE
# Exit status: 0 passed, 1 failed, 77 skipped (Xvfb, xauth or xwininfo is not installed; a failure
# instead under KORVANE_REQUIRE_ALL_TOOLS=1).
set -uo pipefail

# shellcheck source=scripts/test-skip.sh
source "$(dirname "$0")/test-skip.sh"

app="${1:?usage: $0 STANDALONE}"

# Bounds the waits for the app: generous, since a busy machine may be slow to start it; the app
# that does what it should passes as soon as it has.
readonly WINDOW_SECONDS=60
readonly SIZE_SECONDS=30

# A screen and a /dev/shm of our own (the app is a JACK client, see scripts/with-own-shm.sh): the
# script runs itself again inside them.
if [ -z "${KORVANE_STANDALONE_WINDOW_INSIDE:-}" ]; then
    scripts="$(cd "$(dirname "$0")" && pwd)"
    KORVANE_STANDALONE_WINDOW_INSIDE=1 exec "$scripts/with-xvfb.sh" "$scripts/with-own-shm.sh" "$0" "$@"
fi

command -v xwininfo > /dev/null 2>&1 || skip "xwininfo is not installed (apt-get install x11-utils)"
[ -x "$app" ] || { echo "FAILED: no Standalone at $app"; exit 1; }

scratch="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
mkdir -p "$scratch/home"

fail() { echo "FAILED: $*"; echo "--- app.log"; cat "$scratch/app.log"; exit 1; }

HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
    "$app" > "$scratch/app.log" 2>&1 &
pid=$!

# The app's top-level window, as xwininfo lists it: ... "Korvane OD": ... WIDTHxHEIGHT+X+Y ...
window_line() { xwininfo -root -tree 2> /dev/null | grep '"Korvane OD"' | head -n 1; }
size_of() { grep -o '[0-9]\+x[0-9]\+[+-]' <<< "$1" | head -n 1 | tr -d '+-'; }

line=""
end=$((SECONDS + WINDOW_SECONDS))
while [ "$SECONDS" -lt "$end" ]; do
    line="$(window_line)"
    [ -n "$line" ] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
[ -n "$line" ] || fail "no window named \"Korvane OD\" within $WINDOW_SECONDS s"

# The window appears before the app has given it its size (at first it is 128x128): wait until it
# is at least as large as the pedal window's default size, 540x760 (tall and Medium, with no
# settings stored), as it must become.
width=0
height=0
end=$((SECONDS + SIZE_SECONDS))
while :; do
    line="$(window_line)"
    size="$(size_of "$line")"
    width="${size%x*}"
    height="${size#*x}"
    [ -n "$size" ] && [ "$width" -ge 540 ] && [ "$height" -ge 760 ] && break
    kill -0 "$pid" 2> /dev/null || fail "the app ended by itself"
    [ "$SECONDS" -lt "$end" ] || fail "the window is ${size:-of unknown size} after $SIZE_SECONDS s, smaller than the pedal window's 540x760"
    sleep 0.1
done

kill -0 "$pid" 2> /dev/null || fail "the app ended by itself"
kill "$pid"
wait "$pid"
echo "the app, asked to quit, exited with status $?"
pid=""
echo "PASSED: the Standalone shows a ${width}x${height} window"
