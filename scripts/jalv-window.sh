#!/usr/bin/env bash
# The LV2's own window in jalv's GTK host: jalv.gtk3 on a private JACK server with the dummy driver,
# under a private Xvfb screen. Passes when the window opens and shows the pedal (a screenshot is
# written to SHOT_PNG and checked for the panel's navy), when dragging the Volume knob upwards
# with the X pointer makes the plug-in's output on JACK louder, and when a click on the footswitch
# bypasses the pedal (the output becomes the input delayed by the latency, bit for bit, and the lamp
# goes dark) and a second click brings it back.
#
# The input is a steady sine (jack_simple_client); the output level is measured by recording the
# plug-in's output port with jack_rec and reading its RMS level with sox, before the drag and then
# again, in short takes, until the level has moved or a bounded number of takes has passed.
#
# Usage: scripts/jalv-window.sh BUNDLE_DIR RESOURCES_BUNDLE SHOT_PNG
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing or JACK does not start here; a
# failure instead under KORVANE_REQUIRE_ALL_TOOLS=1).
set -uo pipefail

# shellcheck source=scripts/jalv-common.sh
source "$(dirname "$0")/jalv-common.sh"
# shellcheck source=scripts/test-skip.sh
source "$(dirname "$0")/test-skip.sh"

[ $# -eq 3 ] || { echo "usage: $0 BUNDLE_DIR RESOURCES_BUNDLE SHOT_PNG"; exit 1; }

for tool in xdotool xwininfo import jackd jalv.gtk3 jack_wait jack_lsp jack_connect jack_simple_client jack_rec sox; do
    command -v "$tool" > /dev/null 2>&1 \
        || skip "$tool is not installed (apt-get install xvfb xauth xdotool x11-utils imagemagick jackd2 jalv sox)"
done

# A screen and a /dev/shm (for the JACK server) of our own: the script runs itself again inside
# them.
if [ -z "${KORVANE_JALV_WINDOW_INSIDE:-}" ]; then
    KORVANE_JALV_WINDOW_INSIDE=1 exec "$jalv_scripts/with-xvfb.sh" "$jalv_scripts/with-own-shm.sh" "$0" "$@"
fi

bundle="$1"
resources="$2"
shot="$3"

fail() { echo "FAILED: $*"; show_logs; exit 1; }

read_lv2_bundle "$bundle"
[ -d "$resources" ] || { echo "FAILED: no resources bundle at $resources (build korvane_resources first)"; exit 1; }
resources="$(cd "$resources" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-jalv-window.XXXXXX")"
client="korvane-od-$$"
tone="korvane-tone-$$"
jackd_pid=""
jalv_pid=""
tone_pid=""

show_logs() {
    for log in "$work/jackd.log" "$work/jalv.log" "$work/tone.log" "$work/rec.log"; do
        [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }
    done
}

cleanup() {
    stop_process "$tone_pid" TERM 30
    stop_process "$jalv_pid" TERM 30
    stop_process "$jackd_pid" TERM 50
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A home of our own: the window's settings and presets start from nothing, and the build tree's
# resources bundle is where an installed one would be.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/Harrowick/KorvaneOD"
ln -s "$resources" "$XDG_DATA_HOME/Harrowick/KorvaneOD/KorvaneODResources.bundle"

use_only_bundle "$bundle"

if ! start_private_jack; then
    show_logs
    skip "the JACK server does not start on this machine"
fi

# jalv.gtk3 with the plug-in's own window and no menu bar.
jalv.gtk3 -n -x --jack-name "$client" "$URI" > "$work/jalv.log" 2>&1 &
jalv_pid=$!

ports_listed() { [ "$(jack_lsp "$client:" 2> /dev/null | grep -c "^$client:audio_")" -ge 4 ]; }
wait_until 60 ports_listed || fail "jalv.gtk3 did not register the plug-in's four audio ports"

# The plug-in's window: the visible top-level whose name is the plug-in's.
find_window() { window="$(xdotool search --onlyvisible --name '^Korvane OD' 2> /dev/null | head -n 1)"; [ -n "$window" ]; }
window=""
wait_until 60 find_window || fail "no visible window named \"Korvane OD\" (windows: $(xdotool search --name . getwindowname %@ 2> /dev/null | tr '\n' '|'))"

# Its geometry on the screen, once the host has given it the pedal's size (a window may appear
# before it is sized).
geometry() { xwininfo -id "$window" 2> /dev/null | sed -n "s/^ *$1: *\(-\?[0-9]*\).*/\1/p"; }
sized() {
    x="$(geometry 'Absolute upper-left X')"; y="$(geometry 'Absolute upper-left Y')"
    w="$(geometry 'Width')"; h="$(geometry 'Height')"
    [ "${w:-0}" -ge 270 ] && [ "${h:-0}" -ge 380 ]
}
wait_until 30 sized || fail "the window is ${w}x${h}, too small for the pedal"

# A picture of the window as it is on the screen now, written to $1.
picture() { import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1" 2> /dev/null; }

# The window paints once its resources are read; wait until the panel's navy covers a good part of
# the window, then keep the picture.
mkdir -p "$(dirname "$shot")"
navy_share() {
    picture "$work/shot.png" || return 1
    # Share of pixels that are dark blue: blue clearly above red and green, not bright.
    share="$(convert "$work/shot.png" -fx '(b > r + 0.06 && b > g + 0.02 && b < 0.7) ? 1 : 0' -format '%[fx:mean]' info: 2> /dev/null)"
    awk -v s="${share:-0}" 'BEGIN { exit !(s >= 0.2) }'
}
share=0
wait_until 60 navy_share || { cp "$work/shot.png" "$shot" 2> /dev/null; fail "the window does not show the pedal: navy share ${share} (picture in $shot)"; }
cp "$work/shot.png" "$shot"

# A steady sine into both inputs.
jack_simple_client "$tone" > "$work/tone.log" 2>&1 &
tone_pid=$!
tone_ports() { [ "$(jack_lsp "$tone:" 2> /dev/null | grep -c "^$tone:output")" -ge 2 ]; }
wait_until 30 tone_ports || fail "the sine client did not register its ports"
jack_connect "$tone:output1" "$client:audio_in_1" && jack_connect "$tone:output2" "$client:audio_in_2" \
    || fail "cannot connect the sine to the plug-in"

# RMS level (dB) of a second of the plug-in's left output (jack_rec takes whole seconds).
take=0
level() {
    take=$((take + 1))
    local file="$work/take$take.wav"
    jack_rec -f "$file" -d 1 -b 16 "$client:audio_out_1" >> "$work/rec.log" 2>&1 || return 1
    sox "$file" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'
}

before="$(level)"
[ -n "$before" ] && [ "$before" != "-inf" ] || fail "no sound from the plug-in before the drag (level: ${before:-none})"

# The Volume knob's centre in the tall panel grid (540 x 760): (171.5, 201). The panel fills the
# window in the tall layout. Drag it up 120 pixels in small steps, as a hand would.
kx=$((x + w * 1715 / 5400)); ky=$((y + h * 201 / 760))
xdotool mousemove --sync "$kx" "$ky" mousedown 1 || fail "xdotool cannot press on the knob"
for step in $(seq 1 12); do
    xdotool mousemove --sync "$kx" $((ky - step * 10))
done
xdotool mouseup 1

after="$before"
louder() {
    after="$(level)"
    awk -v a="${after:--inf}" -v b="$before" 'BEGIN { exit !(a != "-inf" && a > b + 3) }'
}
for _ in $(seq 10); do
    louder && break
done
awk -v a="${after:--inf}" -v b="$before" 'BEGIN { exit !(a != "-inf" && a > b + 3) }' \
    || fail "dragging Volume up did not make the output louder: ${before} dB before, ${after} dB after"

# The picture after the drag shows the turned knob.
picture "${shot%.png}-volume-up.png"

# The footswitch. A second of the sine and the plug-in's output, recorded together, tells whether
# the pedal is bypassed: then the output is the input delayed by the plug-in's latency, bit for bit.
# The take is cut into JACK periods (256 frames); on a loaded machine a period now and then misses
# its deadline and breaks the match there, so most loud periods must match. Prints the first delay
# in samples that fits (the sine repeats every 200 samples, so this is the latency modulo 200),
# "none" when no delay up to 1000 samples fits, or "silent".
dry_delay() {
    take=$((take + 1))
    local file="$work/take$take.wav"
    jack_rec -f "$file" -d 1 -b 32 "$tone:output1" "$client:audio_out_1" >> "$work/rec.log" 2>&1 || return 1
    sox "$file" -t dat - 2> /dev/null | awk '
        /^;/ { next }
        { input[n] = $2; output[n] = $3; n++ }
        END {
            period = 256
            for (start = 1024; start + period <= n; start += period) {
                loud = 0
                for (i = start; i < start + period; i++)
                    loud += (input[i] > 0.01 || input[i] < -0.01)
                if (loud > period / 2)
                    periods[count++] = start
            }
            if (count < 20) { print "silent"; exit }
            for (d = 0; d <= 1000; d++) {
                same = 0
                for (p = 0; p < count; p++) {
                    start = periods[p]; match_ = 1
                    for (i = start; i < start + period; i++)
                        if (output[i] != input[i - d]) { match_ = 0; break }
                    same += match_
                }
                if (same * 2 > count) { print d; exit }
            }
            print "none"
        }'
}

# Mean brightness of the lamp in a picture of the window: the 30 x 30 square around it in the tall
# panel grid (540 x 760), scaled to the window.
lamp_brightness() {
    convert "$1" -crop "$((w * 30 / 540))x$((h * 30 / 760))+$((w * 255 / 540))+$((h * 309 / 760))" +repage \
        -colorspace gray -format '%[fx:mean]' info: 2> /dev/null
}

# The middle of the footswitch's outline (ui/skin/ArtworkHulls.h) in the tall grid: (270, 627).
fx=$((x + w * 270 / 540)); fy=$((y + h * 627 / 760))
heard="$(dry_delay)"
[ "$heard" = none ] || fail "before the footswitch is clicked the output should be the pedal's, not the input (dry delay: ${heard:-no take})"
picture "${shot%.png}-pedal-on.png"
lamp_on="$(lamp_brightness "${shot%.png}-pedal-on.png")"

# Whether the lamp on the screen is dark, or lit as before the first click; the picture is kept.
lamp_off=""
lamp_dark() {
    picture "${shot%.png}-bypassed.png" || return 1
    lamp_off="$(lamp_brightness "${shot%.png}-bypassed.png")"
    awk -v on="${lamp_on:-0}" -v off="${lamp_off:-1}" 'BEGIN { exit !(off < on - 0.1) }'
}
lamp_back=""
lamp_lit() {
    picture "${shot%.png}-pedal-back.png" || return 1
    lamp_back="$(lamp_brightness "${shot%.png}-pedal-back.png")"
    awk -v on="${lamp_on:-0}" -v back="${lamp_back:-0}" 'BEGIN { d = on - back; exit !(d < 0.02 && d > -0.02) }'
}

xdotool mousemove --sync "$fx" "$fy" click 1 || fail "xdotool cannot click the footswitch"
for _ in $(seq 10); do
    heard="$(dry_delay)"
    [ "$heard" != none ] && break
done
case "$heard" in
    ''|none|silent) fail "clicking the footswitch did not bypass the pedal (dry delay: ${heard:-no take}; ${shot%.png}-bypassed.png)" ;;
esac
wait_until 30 lamp_dark \
    || fail "the lamp did not go dark: brightness ${lamp_on} lit, ${lamp_off} after the click (${shot%.png}-bypassed.png)"

xdotool mousemove --sync "$fx" "$fy" click 1 || fail "xdotool cannot click the footswitch"
for _ in $(seq 10); do
    heard="$(dry_delay)"
    [ "$heard" = none ] && break
done
[ "$heard" = none ] || fail "clicking the footswitch again did not bring the pedal back (dry delay: ${heard:-no take})"
wait_until 30 lamp_lit || fail "the lamp did not light again: brightness ${lamp_on} lit, ${lamp_back} after the second click"

kill -0 "$jalv_pid" 2> /dev/null || fail "jalv.gtk3 ended while the window was open"
echo "PASSED: jalv.gtk3 showed the pedal (${w}x${h}; $shot), dragging Volume up raised the output from ${before} dB to ${after} dB, and the footswitch bypassed the pedal (the output was the input delayed, bit for bit; lamp ${lamp_on} -> ${lamp_off}) and brought it back"
