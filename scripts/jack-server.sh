#!/usr/bin/env bash
# The JACK server of a test: every test that needs one starts it and waits for it here, inside a
# /dev/shm of its own (scripts/with-own-shm.sh), on the dummy driver (no sound card needed) at
# 48 kHz with periods of 256 frames.
#
#   scripts/jack-server.sh run    becomes the server (exec); stop it with SIGTERM
#   scripts/jack-server.sh wait   returns once the server answers and its driver's two capture and
#                                 two playback ports are listed (clients take their channels from
#                                 the ports they see), or fails after a bound
#
# Exit status: 0; 1 when the server does not answer within the bound; 77 when jackd or the JACK
# tools are not installed (1 instead under KORVANE_REQUIRE_ALL_TOOLS=1), and 77 always outside a
# /dev/shm of its own, where a server that dies at the wrong moment would stop every later JACK
# server of this user from starting: the machine withholds the namespace or its mount, which no
# install mends.
set -uo pipefail

# shellcheck source=scripts/test-skip.sh
source "$(dirname "$0")/test-skip.sh"

# Bounds the whole wait for the server: generous, since a busy machine may be slow to start it (a
# server that is up answers at once), and within the minute the tests give a server to start.
readonly WAIT_SECONDS=45

for tool in jackd jack_wait jack_lsp; do
    command -v "$tool" > /dev/null 2>&1 || skip "$tool is not installed (apt-get install jackd2)"
done

if [ -z "${KORVANE_OWN_SHM:-}" ] || [ "$KORVANE_OWN_SHM" != "$(readlink /proc/self/ns/mnt)" ]; then
    skip_here "no /dev/shm of its own for the JACK server (${KORVANE_OWN_SHM_REFUSED:-run under scripts/with-own-shm.sh, which needs root or user namespaces})"
fi

case "${1:-}" in
    run)
        exec jackd --no-realtime -d dummy -r 48000 -p 256
        ;;
    wait)
        end=$((SECONDS + WAIT_SECONDS))
        jack_wait -w -t "$WAIT_SECONDS" > /dev/null 2>&1 || { echo "FAILED: the JACK server did not answer within $WAIT_SECONDS s"; exit 1; }
        while [ "$SECONDS" -lt "$end" ]; do
            ports="$(jack_lsp 2> /dev/null)"
            grep -qx system:capture_2 <<< "$ports" && grep -qx system:playback_2 <<< "$ports" && exit 0
            sleep 0.1
        done
        echo "FAILED: the JACK server did not list two capture and two playback ports within $WAIT_SECONDS s"
        exit 1
        ;;
    *)
        echo "usage: $0 run|wait" >&2
        exit 2
        ;;
esac
