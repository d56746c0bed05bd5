# Shared by the jalv test scripts (sourced, not run): the bundle and the plug-in's URI in it, this
# build's bundle alone on the LV2 path, a private JACK server on the dummy driver, and stopping
# a process politely. The sourcing script defines `work` (its scratch folder) and `show_logs`.

# Checks the bundle folder $1 and sets `bundle` to its absolute path and `URI` to the plug-in's URI
# as its manifest states it (the subject that is "a lv2:Plugin"); exits failing when either is
# missing.
read_lv2_bundle() {
    [ -f "$1/manifest.ttl" ] || { echo "FAILED: no LV2 bundle at $1 (build KorvaneOD_LV2 first)"; exit 1; }
    bundle="$(cd "$1" && pwd)"
    URI="$(awk '
        match($0, /^<[^>]+>/) { subject = substr($0, 2, RLENGTH - 2) }
        /(^|[[:space:]])a[[:space:]]+lv2:Plugin([[:space:]]|;|$)/ { print subject; exit }
    ' "$bundle/manifest.ttl")"
    [ -n "$URI" ] || { echo "FAILED: $bundle/manifest.ttl names no lv2:Plugin"; exit 1; }
    readonly URI
}

# Only the given bundle on the LV2 path, never an installed copy.
use_only_bundle() {
    mkdir -p "$work/lv2"
    ln -s "$1" "$work/lv2/korvane-od.lv2"
    export LV2_PATH="$work/lv2"
}

# Starts a JACK server of our own named $1 on the dummy driver (48 kHz, 256 frames) that nothing
# else talks to, and sets jackd_pid; clients never start a server by themselves. Fails when the
# server does not come up on this machine.
start_private_jack() {
    export JACK_DEFAULT_SERVER="$1"
    export JACK_NO_START_SERVER=1
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    jack_wait -w -t 5 > /dev/null 2>&1 && kill -0 "$jackd_pid" 2> /dev/null
}

# Stops a process: a polite signal first, then KILL after `grace` tenths of a second.
stop_process() {
    local pid="$1" signal="$2" grace="$3"
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2> /dev/null || return 0
    kill "-$signal" "$pid" 2> /dev/null
    for _ in $(seq "$grace"); do
        kill -0 "$pid" 2> /dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null
}
