#!/usr/bin/env bash
# Opens the build-tree Standalone on a private Xvfb screen and checks that it shows the pedal
# window: a top-level window named "Korvane OD" at least as large as the window's default size
# (540 x 760, tall and Medium, with no settings stored), and that the app keeps running until it
# is asked to quit. The app runs with a home of its own, so the user's settings and presets are
# never read or written.
#
# Usage: scripts/standalone-window.sh STANDALONE
# Exit status: 0 passed, 1 failed, 77 skipped (xvfb-run or xwininfo is not installed; a failure
# instead under KORVANE_REQUIRE_ALL_TOOLS=1).
set -uo pipefail

# shellcheck source=scripts/test-skip.sh
source "$(dirname "$0")/test-skip.sh"

app="${1:?usage: $0 STANDALONE}"

for tool in xvfb-run xwininfo; do
    command -v "$tool" > /dev/null 2>&1 || skip "$tool is not installed (apt-get install xvfb x11-utils)"
done
[ -x "$app" ] || { echo "FAILED: no Standalone at $app"; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"

# Runs inside the Xvfb server: start the app, wait for its window, report the window's size.
cat > "$scratch/inside.sh" <<'INSIDE'
set -u
"$1" > "$2/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
    line="$(xwininfo -root -tree 2>/dev/null | grep '"Korvane OD"' | head -n 1)"
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
xwininfo -root -tree 2>/dev/null | grep '"Korvane OD"' | head -n 1
kill -0 "$pid" 2>/dev/null && echo "running"
kill "$pid" 2>/dev/null
wait "$pid"
echo "exit $?"
INSIDE

out="$(HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
       timeout 60 xvfb-run -a -s "-screen 0 1920x1200x24" bash "$scratch/inside.sh" "$app" "$scratch")"
echo "$out"

line="$(echo "$out" | grep '"Korvane OD"' | head -n 1)"
[ -n "$line" ] || { echo "FAILED: no window named \"Korvane OD\""; cat "$scratch/app.log"; exit 1; }
echo "$out" | grep -qx running || { echo "FAILED: the app ended by itself"; cat "$scratch/app.log"; exit 1; }

# xwininfo prints the geometry as WIDTHxHEIGHT+X+Y.
size="$(echo "$line" | grep -o '[0-9]\+x[0-9]\+[+-]' | head -n 1 | tr -d '+-')"
width="${size%x*}"
height="${size#*x}"
if [ -z "$size" ] || [ "$width" -lt 540 ] || [ "$height" -lt 760 ]; then
    echo "FAILED: the window is ${size:-of unknown size}, smaller than the pedal window's 540x760"
    exit 1
fi
echo "PASSED: the Standalone shows a ${width}x${height} window"
