#!/usr/bin/env bash
# Builds the tests with clang in a build folder of their own under a sanitizer and runs them.
#
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer (and LeakSanitizer),
#                              the whole engine, plug-in and window suite and the replay of the
#                              fuzz corpus (fuzz/), in build-asan/
#   scripts/sanitize.sh tsan   ThreadSanitizer on the host stress test (the one test that runs the
#                              processor from several threads), in build-tsan/
#
# Any report fails the run.
#
# Environment: KORVANE_SANITIZE_BUILD_DIR overrides the build folder, KORVANE_JOBS the number of
# parallel jobs (default: all cores).
set -euo pipefail

mode="${1:-asan}"
root="$(cd "$(dirname "$0")/.." && pwd)"
scripts="$root/scripts"
jobs="${KORVANE_JOBS:-$(nproc)}"
source "$scripts/sanitizer-build.sh"

case "$mode" in
    asan)
        sanitize="address;undefined"
        targets=(engine_tests plugin_tests ui_tests window_tests)
        for harness in $(fuzz_harnesses); do
            targets+=("replay_$harness")
        done
        filter="*"
        ;;
    tsan)
        sanitize="thread"
        targets=(plugin_tests)
        filter="*HostStress*"
        ;;
    *)
        echo "usage: $0 [asan|tsan]" >&2
        exit 2
        ;;
esac

build="${KORVANE_SANITIZE_BUILD_DIR:-$root/build-$mode}"

# Every report is fatal. (UndefinedBehaviorSanitizer's are compiled in as unrecoverable, see the
# top CMakeLists.txt.) The options apply to the test discovery, which runs each test program at
# build time, as well.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LSAN_OPTIONS=""

# Findings inside the framework's own code that are not ours to fix go into lsan.supp or
# tsan.supp beside this script, one specific entry each with the reason.
for kind in lsan tsan; do
    if [ -f "$scripts/$kind.supp" ]; then
        var="$(echo "$kind" | tr a-z A-Z)_OPTIONS"
        export "$var=${!var:+${!var}:}suppressions=$scripts/$kind.supp"
    fi
done

# Only the engine, plug-in and window tests and the corpus replays are built: the tools and the
# hosting tests drive the built plug-in bundles in processes of their own, which the Release run
# covers, and the hosting tests compile a second copy of the framework.
configure_sanitizer_build "$build" "$sanitize" -DKORVANE_BUILD_TESTS=ON

cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

# The test programs run directly rather than through ctest: the build folder also declares the
# tests of programs this script does not build (the hosting tests), which ctest would count as
# failed. One process per program is also much faster under the sanitizers.
passed=0
failed=0
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

for target in "${targets[@]}"; do
    echo "== $mode: $target"
    status=0
    # The window tests open real windows: each run gets an Xvfb server of its own.
    runner=()
    [ "$target" = window_tests ] && runner=("$scripts/with-xvfb.sh")

    if [[ "$target" == replay_* ]]; then
        # A fuzz harness over its committed corpus: one test, passed when every input ran.
        "$build/fuzz/$target" "$root/fuzz/corpus/${target#replay_}" 2>&1 | tee "$log" || status=$?
        p=0
        f=""
        [ "$status" -eq 0 ] && p=1
    else
        (cd "$build/tests" && "${runner[@]}" "./$target" --gtest_brief=1 --gtest_filter="$filter") 2>&1 | tee "$log" || status=$?

        p="$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\.$/\1/p' "$log")"
        f="$(sed -n 's/^\[  FAILED  \] \([0-9][0-9]*\) tests\{0,1\}, listed below:$/\1/p' "$log")"
    fi

    passed=$((passed + ${p:-0}))

    if [ "$status" -ne 0 ] && [ -z "$f" ]; then
        # A sanitizer report stops the program before it can sum up.
        echo "$target stopped with status $status (sanitizer report above)"
        f=1
    fi

    failed=$((failed + ${f:-0}))
done

echo "$mode: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
