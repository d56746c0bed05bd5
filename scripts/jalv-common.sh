# Shared by the jalv test scripts (sourced, not run): the bundle and the plug-in's URI in it, this
# build's bundle alone on the LV2 path, a private JACK server on the dummy driver, and stopping
# a process politely. The sourcing script defines `work` (its scratch folder) and `show_logs`,
# and runs inside a /dev/shm of its own (scripts/with-own-shm.sh), where the server can start
# whatever earlier runs left behind.

jalv_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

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

# Starts the JACK server of the test (scripts/jack-server.sh) and sets jackd_pid; clients never
# start a server by themselves. Fails when the server does not come up here (its log says why);
# skips the test where the machine gives the server no /dev/shm of its own.
start_private_jack() {
    "$jalv_scripts/jack-server.sh" run > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    "$jalv_scripts/jack-server.sh" wait >> "$work/jackd.log" 2>&1
    local waited=$?
    [ "$waited" -ne 77 ] || skip_here "$(grep -m 1 '^SKIPPED: ' "$work/jackd.log" | sed 's/^SKIPPED: //')"
    [ "$waited" -eq 0 ] && kill -0 "$jackd_pid" 2> /dev/null
}

# Waits until the command in the remaining arguments succeeds, trying every tenth of a second, for
# at most $1 seconds or until jalv (jalv_pid, once set) has ended; the command's last result. The
# bounds are generous, since a busy machine may be slow; what works passes as soon as it has.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        "$@" && return 0
        [ -z "${jalv_pid:-}" ] || kill -0 "$jalv_pid" 2> /dev/null || break
        sleep 0.1
    done
    "$@"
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
