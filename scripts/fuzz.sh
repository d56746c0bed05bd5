#!/usr/bin/env bash
# Builds the fuzz harnesses (fuzz/) with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own and fuzzes each reader for a while.
#
#   scripts/fuzz.sh [seconds] [harness...]
#
# seconds   how long each harness runs (default 60)
# harness   one with a corpus folder in fuzz/corpus/: presets_file, plugin_state, brand_mark,
#           art_check (default: all, in turn)
#
# Each harness starts from a copy of its committed corpus, fuzz/corpus/<harness>/, in the work
# folder build-fuzz/work/<harness>/corpus/, which keeps growing from run to run; the committed
# corpus is never written. An input that crashes the reader, makes it run longer than 10 s or use
# more than 2 GB is kept in build-fuzz/work/<harness>/findings/ and fuzzing goes on; the run
# fails when any harness found one. Replay a finding with
#   build-fuzz/fuzz/fuzz_<harness> build-fuzz/work/<harness>/findings/<file>
#
# Environment: KORVANE_FUZZ_BUILD_DIR overrides the build folder, KORVANE_JOBS the number of
# parallel build jobs (default: all cores).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/sanitizer-build.sh"

seconds="${1:-60}"
[ $# -gt 0 ] && shift
mapfile -t all < <(fuzz_harnesses)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [seconds] [harness...]   (harnesses: ${all[*]})" >&2
    exit 2
fi

build="${KORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${KORVANE_JOBS:-$(nproc)}"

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

failed=()

for harness in "${harnesses[@]}"; do
    work="$build/work/$harness"
    mkdir -p "$work/corpus" "$work/findings"
    for seed in "$root/fuzz/corpus/$harness"/*; do
        [ -e "$work/corpus/$(basename "$seed")" ] || cp "$seed" "$work/corpus/"
    done
    before="$(find "$work/findings" -type f | wc -l)"

    # The harnesses' temporary home folders; a process that a finding ends leaves its own behind.
    export KORVANE_FUZZ_TMP="$work/tmp"
    rm -rf "$KORVANE_FUZZ_TMP"

    echo "== fuzz: $harness for $seconds s (corpus $work/corpus)"
    status=0
    # One worker process (-fork=1) that is restarted after a finding, so that one fault does not
    # end the run; every finding is kept.
    (cd "$work" && "$build/fuzz/fuzz_$harness" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -dict="$root/fuzz/xml.dict" -print_funcs=0 \
        -artifact_prefix="$work/findings/" -print_final_stats=1 \
        "$work/corpus") 2>&1 | tee "$work/log.txt" || status=$?

    after="$(find "$work/findings" -type f | wc -l)"
    rm -rf "$KORVANE_FUZZ_TMP"

    if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
        echo "$harness: $((after - before)) new findings in $work/findings (status $status)"
        failed+=("$harness")
    else
        echo "$harness: nothing found"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]} (see $build/work/<harness>/findings/)"
    exit 1
fi

echo "fuzz: nothing found in ${harnesses[*]}"
