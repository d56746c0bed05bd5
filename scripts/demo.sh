#!/usr/bin/env bash
# Renders a short plucked-guitar phrase through the installed Korvane OD LV2 plug-in (~/.lv2)
# and prints the input and output levels.
#
# Usage: scripts/demo.sh [build-dir]
#   build-dir  the CMake build folder that holds tools/korvane-render (default: <repo>/build)
#
# Installs nothing: the plug-in must already be installed in ~/.lv2 and korvane-render built.
# The files land in <build-dir>/demo: demo-in.wav (dry) and demo-out.wav (through the pedal).

set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build}"
render="$build/tools/korvane-render"
out_dir="$build/demo"
rate=48000

if [[ "${1:-}" == "-h" || "${1:-}" == "--help" ]]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi

if [[ ! -x "$render" ]]; then
    echo "demo.sh: $render is not built (build the korvane-render target first)" >&2
    exit 1
fi

if ! command -v sox >/dev/null 2>&1; then
    echo "demo.sh: sox is needed to make the demo input (apt-get install sox)" >&2
    exit 1
fi

# Only the installed copy: the user's own LV2 folder, not the build tree.
export LV2_PATH="$HOME/.lv2"

if ! "$render" --list >/dev/null 2>&1; then
    echo "demo.sh: Korvane OD is not installed in $LV2_PATH (run the setup script that installs it)" >&2
    exit 1
fi

mkdir -p "$out_dir"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A riff of plucked notes, then a strummed E5 power chord that rings out.
notes=(E2 E2 G2 A2 E2 E2 B2 A2 G2 E2)
lengths=(0.35 0.35 0.5 0.6 0.35 0.35 0.5 0.45 0.45 0.6)
parts=()

for i in "${!notes[@]}"; do
    part="$work/note-$i.wav"
    sox -n -r "$rate" -c 1 "$part" synth "${lengths[$i]}" pluck "${notes[$i]}" fade 0 "${lengths[$i]}" 0.05
    parts+=("$part")
done

# The strum: three strings a few milliseconds apart, mixed.
strings=(E2 B2 E3)
strum=()
for i in "${!strings[@]}"; do
    part="$work/string-$i.wav"
    sox -n -r "$rate" -c 1 "$part" synth 1.8 pluck "${strings[$i]}" fade 0 1.8 0.6 pad "0.0$((i * 2))"
    strum+=("$part")
done
sox -m "${strum[@]}" "$work/strum.wav"
parts+=("$work/strum.wav")

# Stereo, peaking at -6 dBFS like a hot single-coil into an interface.
sox "${parts[@]}" -c 2 "$out_dir/demo-in.wav" norm -6

echo "Rendering $out_dir/demo-in.wav through the installed Korvane OD:"
"$render" --set gain=0.7 --set tone=0.55 --set volume=0.5 \
    "$out_dir/demo-in.wav" "$out_dir/demo-out.wav"

echo
echo "Dry:   $out_dir/demo-in.wav"
echo "Pedal: $out_dir/demo-out.wav"
