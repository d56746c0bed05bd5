#!/usr/bin/env bash
# Smoke run of the built LV2 plug-in in a real LV2 host: jalv on a private JACK server with the
# dummy driver (no sound card needed). Passes when jalv loads the plug-in from the given bundle,
# registers its four audio ports, learns a latency from the plug-in, keeps running with its
# ports connected for a few seconds and exits cleanly when its console input ends.
#
# Usage: scripts/jalv-smoke.sh [BUNDLE_DIR]
#   BUNDLE_DIR defaults to build/KorvaneOD_artefacts/Release/LV2/Korvane OD.lv2.
# Exit status: 0 passed, 1 failed, 77 skipped (jackd, jalv or the JACK tools are not installed,
# or this machine cannot run a JACK server; a failure instead under KORVANE_REQUIRE_ALL_TOOLS=1).
set -uo pipefail

# shellcheck source=scripts/jalv-common.sh
source "$(dirname "$0")/jalv-common.sh"

# A /dev/shm of our own for the JACK server: the script runs itself again inside one.
if [ -z "${KORVANE_JALV_SMOKE_INSIDE:-}" ]; then
    KORVANE_JALV_SMOKE_INSIDE=1 exec "$jalv_scripts/with-own-shm.sh" "$0" "$@"
fi

readonly RUN_SECONDS=3

root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:-$root/build/KorvaneOD_artefacts/Release/LV2/Korvane OD.lv2}"

# shellcheck source=scripts/test-skip.sh
source "$(dirname "$0")/test-skip.sh"
fail() { echo "FAILED: $*"; show_logs; exit 1; }

for tool in jackd jalv jack_wait jack_lsp jack_connect; do
    command -v "$tool" > /dev/null 2>&1 || skip "$tool is not installed (apt-get install jackd2 jalv)"
done

read_lv2_bundle "$bundle"

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-jalv-smoke.XXXXXX")"
# The client's name must differ from the server's (with-own-shm.sh names it): jackd 1.9.21 never
# runs a client named like its server (its ports do not appear and the graph stalls).
client="korvane-od-$$"
jackd_pid=""
jalv_pid=""

show_logs() {
    for log in "$work/jackd.log" "$work/jalv.log"; do
        [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }
    done
}

cleanup() {
    exec 3>&- 2> /dev/null
    stop_process "$jalv_pid" INT 30
    stop_process "$jackd_pid" TERM 50
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

use_only_bundle "$bundle"

if ! start_private_jack; then
    show_logs
    skip "the JACK server does not start on this machine"
fi

# jalv's console reads commands from stdin and exits at its end; hold it open through a FIFO.
mkfifo "$work/stdin"
jalv -x -n "$client" "$URI" < "$work/stdin" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$work/stdin"

ports=("$client:audio_in_1" "$client:audio_in_2" "$client:audio_out_1" "$client:audio_out_2")

# Wait for the plug-in's ports (jalv registers them once the plug-in is instantiated).
ports_listed() { [ "$(jack_lsp "$client:" 2> /dev/null | grep -c "^$client:audio_")" -ge 4 ]; }
wait_until 60 ports_listed

kill -0 "$jalv_pid" 2> /dev/null || fail "jalv ended while loading the plug-in"
listed="$(jack_lsp "$client:" 2> /dev/null)"
for port in "${ports[@]}"; do
    grep -qx "$port" <<< "$listed" || fail "jalv did not register $port (ports: $(echo $listed))"
done

# The plug-in reports its oversampling latency through its latency port; jalv hands it to JACK
# as the latency of the plug-in's ports.
latency=0
latency_known() {
    latency="$(jack_lsp -l "$client:audio_out_1" 2> /dev/null | sed -n 's/.*playback latency = \[ \([0-9]*\) .*/\1/p' | head -n 1)"
    [ "${latency:-0}" -gt 0 ]
}
wait_until 30 latency_known
[ "${latency:-0}" -gt 0 ] || fail "JACK never learnt a latency for the plug-in's ports"

# Run audio through it: the dummy driver's capture ports in, its playback ports out.
jack_connect system:capture_1 "$client:audio_in_1" && jack_connect system:capture_2 "$client:audio_in_2" \
    && jack_connect "$client:audio_out_1" system:playback_1 && jack_connect "$client:audio_out_2" system:playback_2 \
    || fail "cannot connect the plug-in's ports"

sleep "$RUN_SECONDS"
kill -0 "$jalv_pid" 2> /dev/null || fail "jalv ended while running the plug-in"
kill -0 "$jackd_pid" 2> /dev/null || fail "the JACK server ended while running the plug-in"

# End of input: jalv deactivates and frees the plug-in and exits.
exec 3>&-
readonly EXIT_SECONDS=30
jalv_ended() { ! kill -0 "$jalv_pid" 2> /dev/null; }
wait_until "$EXIT_SECONDS" jalv_ended || fail "jalv did not exit within $EXIT_SECONDS s of the end of its input"

wait "$jalv_pid"
status=$?
jalv_pid=""
[ "$status" -eq 0 ] || fail "jalv exited with status $status"

# Anything jalv reports as a problem fails the run, except JACK's note that it could not lock its
# shared memory into RAM: a user without the right to lock that much (any but root, as a rule)
# always gets it, and it changes nothing here.
grep -Ev "^Cannot lock down [0-9]+ byte memory area" "$work/jalv.log" \
    | grep -Eiq "error|fail|abort|assert|segmentation|cannot|unable|not found" \
    && fail "jalv reported a problem"

echo "PASSED: jalv ran $URI for ${RUN_SECONDS} s on JACK's dummy driver (plug-in latency $latency samples)"
