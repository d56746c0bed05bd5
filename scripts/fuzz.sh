#!/usr/bin/env bash
# Builds the fuzz harnesses (fuzz/) with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own and fuzzes each reader for a while.
#
#   scripts/fuzz.sh [-j N] [seconds] [harness...]
#
# -j N      how many harnesses run side by side (default 1; also KORVANE_FUZZ_PARALLEL)
# seconds   how long each harness runs (default 60)
# harness   one with a corpus folder in fuzz/corpus/ (default: all of them)
#
# Each harness starts from a copy of its committed corpus, fuzz/corpus/<harness>/, in the work
# folder build-fuzz/work/<harness>/corpus/, which keeps growing from run to run; the committed
# corpus is never written. An input that crashes the reader, makes it run longer than 10 s or use
# more than 2 GB is kept in build-fuzz/work/<harness>/findings/ and fuzzing goes on; the run
# fails when any harness found one. Each harness's output goes to build-fuzz/work/<harness>/log.txt
# (and to the terminal as well when one harness runs at a time); a line of progress per harness
# every half minute and a summary at the end. Replay a finding with
#   build-fuzz/fuzz/fuzz_<harness> build-fuzz/work/<harness>/findings/<file>
#
# Inputs grow up to each harness's max_len (harness_max_len below): past what its reader accepts,
# so that the sizes where a cost shows are in reach. The readers run on a thread of their own
# (tests/support/SmallStack.h); libFuzzer's timeout report shows only the thread waiting for it, so
# a reader still running 2 s before the timeout first prints its own stack, into
# build-fuzz/work/<harness>/stacks.txt (the worker processes' own output is not kept).
#
# Environment: KORVANE_FUZZ_BUILD_DIR overrides the build folder, KORVANE_JOBS the number of
# parallel build jobs (default: all cores).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/sanitizer-build.sh"

parallel="${KORVANE_FUZZ_PARALLEL:-1}"

if [ "${1:-}" = "-j" ]; then
    parallel="${2:-}"
    shift 2 || true
elif [[ "${1:-}" == -j* ]]; then
    parallel="${1#-j}"
    shift
fi

seconds="${1:-60}"
[ $# -gt 0 ] && shift
mapfile -t all < <(fuzz_harnesses)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ] || ! [[ "$parallel" =~ ^[0-9]+$ ]] || [ "$parallel" -eq 0 ]; then
    echo "usage: $0 [-j N] [seconds] [harness...]   (harnesses: ${all[*]})" >&2
    exit 2
fi

# The largest input libFuzzer makes for a harness: past the size limit of what it reads (a size
# above the limit must be refused, so the fuzzer goes there too), and at least 1 MiB. libFuzzer
# grows inputs step by step and only as far as new coverage takes it, so a large max_len costs
# little speed while the inputs are small.
harness_max_len() {
    local mib=$((1024 * 1024))
    case "$1" in
        presets_file)        echo $((16 * mib + 64 * 1024)) ;;  # presetsFile::kMaxFileSize, 16 MiB
        plugin_state)        echo $((mib + 64 * 1024)) ;;  # KorvaneODProcessor::kMaxStateBytes, 1 MiB
        manifest)            echo $((2 * mib + 64 * 1024)) ;;  # ui::kMaxManifestBytes, 2 MiB
        standalone_settings) echo $((mib + 64 * 1024)) ;;  # the Standalone's settings, 1 MiB
        *)                   echo $mib ;;  # art_check, window_settings, brand_mark (64 KiB each)
    esac
}

build="${KORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${KORVANE_JOBS:-$(nproc)}"
timeout=10

targets=()
for harness in "${harnesses[@]}"; do
    if [ ! -d "$root/fuzz/corpus/$harness" ]; then
        echo "unknown harness '$harness' (harnesses: ${all[*]})" >&2
        exit 2
    fi
    targets+=("fuzz_$harness")
done

# The sanitizer build of scripts/sanitize.sh with libFuzzer's coverage on the whole build; only
# the harnesses are built.
configure_sanitizer_build "$build" "address;undefined" -DKORVANE_BUILD_FUZZERS=ON -DKORVANE_BUILD_TESTS=OFF

cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export KORVANE_STACK_REPORT_SECONDS=$((timeout - 2))

# Fuzzes one harness; its output goes to its log (and the terminal when tee is asked for), its
# verdict to <work>/result: "<status> <new findings>".
fuzz_one() {
    local harness="$1" tee_to_terminal="$2"
    local work="$build/work/$harness"
    mkdir -p "$work/corpus" "$work/findings"
    rm -f "$work/result"

    local seed
    for seed in "$root/fuzz/corpus/$harness"/*; do
        [ -e "$work/corpus/$(basename "$seed")" ] || cp "$seed" "$work/corpus/"
    done
    local before
    before="$(find "$work/findings" -type f | wc -l)"

    # The harnesses' temporary home folders; a process that a finding ends leaves its own behind.
    export KORVANE_FUZZ_TMP="$work/tmp"
    # The stacks of readers that ran close to the timeout: the worker processes' own output is
    # not kept.
    export KORVANE_STACK_REPORT_FILE="$work/stacks.txt"
    rm -f "$KORVANE_STACK_REPORT_FILE"
    rm -rf "$KORVANE_FUZZ_TMP"

    local max_len
    max_len="$(harness_max_len "$harness")"
    echo "== fuzz: $harness for $seconds s, inputs up to $max_len bytes (corpus $work/corpus, log $work/log.txt)"

    local status=0
    # One worker process (-fork=1) that is restarted after a finding, so that one fault does not
    # end the run; every finding is kept.
    local command=("$build/fuzz/fuzz_$harness"
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len="$max_len"
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
        -dict="$root/fuzz/xml.dict" -print_funcs=0
        -artifact_prefix="$work/findings/" -print_final_stats=1
        "$work/corpus")

    if [ "$tee_to_terminal" = 1 ]; then
        (cd "$work" && "${command[@]}") 2>&1 | tee "$work/log.txt" || status=$?
    else
        (cd "$work" && "${command[@]}") > "$work/log.txt" 2>&1 || status=$?
    fi

    local after
    after="$(find "$work/findings" -type f | wc -l)"
    rm -rf "$KORVANE_FUZZ_TMP"
    echo "$status $((after - before))" > "$work/result"
}

# The last progress line of a harness's log: executions, coverage, speed.
progress_of() {
    local log="$build/work/$1/log.txt"
    [ -f "$log" ] || { echo "starting"; return; }
    grep -a -E '^#[0-9]+' "$log" | tail -n 1 | cut -c1-120 || true
}

if [ "$parallel" -le 1 ]; then
    for harness in "${harnesses[@]}"; do
        fuzz_one "$harness" 1
    done
else
    echo "== fuzz: ${#harnesses[@]} harnesses, $parallel at a time, $seconds s each"
    pending=("${harnesses[@]}")
    running=()
    declare -A pid_of=()

    while [ ${#pending[@]} -gt 0 ] || [ ${#running[@]} -gt 0 ]; do
        while [ ${#pending[@]} -gt 0 ] && [ ${#running[@]} -lt "$parallel" ]; do
            harness="${pending[0]}"
            pending=("${pending[@]:1}")
            fuzz_one "$harness" 0 &
            pid_of[$harness]=$!
            running+=("$harness")
        done

        # Half a minute between progress lines, cut short when a harness ends.
        for _ in $(seq 30); do
            sleep 1
            still=()
            for harness in "${running[@]}"; do
                if kill -0 "${pid_of[$harness]}" 2>/dev/null; then
                    still+=("$harness")
                else
                    wait "${pid_of[$harness]}" || true
                    echo "-- $harness ended"
                fi
            done
            changed=$(( ${#still[@]} != ${#running[@]} ))
            running=("${still[@]+"${still[@]}"}")
            [ "$changed" -eq 1 ] && break
        done

        for harness in "${running[@]+"${running[@]}"}"; do
            printf -- '-- %-20s %s\n' "$harness" "$(progress_of "$harness")"
        done
    done
fi

echo
echo "== fuzz summary ($seconds s each)"
failed=()
for harness in "${harnesses[@]}"; do
    work="$build/work/$harness"
    read -r status found < "$work/result" || { status=1; found="?"; }
    executions="$(grep -a -E '^(stat::number_of_executed_units|#[0-9]+)' "$work/log.txt" | tail -n 1 \
                  | sed -E 's/^stat::number_of_executed_units: *([0-9]+).*/\1/; s/^#([0-9]+).*/\1/')"

    slow=""
    if [ -s "$work/stacks.txt" ]; then
        slow=", $(grep -c 'still reading after' "$work/stacks.txt") stacks of slow reads in $work/stacks.txt"
    fi

    if [ "$status" -ne 0 ] || [ "$found" != 0 ]; then
        printf '%-20s %12s executions  %s new findings in %s (status %s)%s\n' "$harness" "${executions:-?}" "$found" "$work/findings" "$status" "$slow"
        failed+=("$harness")
    else
        printf '%-20s %12s executions  nothing found%s\n' "$harness" "${executions:-?}" "$slow"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]} (see $build/work/<harness>/findings/ and log.txt)"
    exit 1
fi

echo "fuzz: nothing found in ${harnesses[*]}"
