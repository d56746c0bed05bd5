#!/usr/bin/env bash
# Builds the benchmark programs in their own Release build (build-bench), runs them and prints
# the results as a table (for the engine: its reference and interleaved render paths side by
# side, with the speed-up), then the memory of one prepared processor instance.
#
#   bash scripts/bench.sh                 everything, 5 repetitions, medians
#   bash scripts/bench.sh engine          only the engine benchmarks (also: processor, circuit, skin, window,
#                                         brand, limits: the readers of outside input at their size limits, and
#                                         presets: every step of a user in the window with a full presets file)
#
# Environment: KORVANE_BENCH_BUILD_DIR (default build-bench), KORVANE_BENCH_REPETITIONS (5),
# KORVANE_BENCH_MIN_TIME (seconds per repetition, 0.5), KORVANE_JOBS (build jobs, 4).
# Timings are only as good as the machine is quiet: check the load average printed first.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BENCH_BUILD_DIR:-$root/build-bench}"
reps="${KORVANE_BENCH_REPETITIONS:-5}"
minTime="${KORVANE_BENCH_MIN_TIME:-0.5}"
jobs="${KORVANE_JOBS:-4}"
only="${1:-all}"

if ! dpkg -s libbenchmark-dev > /dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev > /dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_TOOLS=OFF > /dev/null
cmake --build "$build" --parallel "$jobs" \
    --target korvane_bench_circuit korvane_bench_engine korvane_bench_processor korvane_bench_skin korvane_bench_window \
    korvane_bench_brand_mark korvane_bench_input_limits korvane_bench_presets korvane_memory

echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"

# Repetitions run in random order, so that the cases compared in one table (the engine's two
# render paths above all) see the same conditions on a shared machine.
run() {
    local name="$1"
    "$build/bench/korvane_bench_$name" \
        --benchmark_repetitions="$reps" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true \
        --benchmark_min_time="$minTime" \
        --benchmark_out="$build/bench-$name.json" \
        --benchmark_out_format=json > /dev/null 2>&1
}

table() {
    python3 - "$@" <<'PY'
import json, sys

for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)

    # Medians when repeated, else the single runs.
    rows = [b for b in data["benchmarks"] if b.get("aggregate_name") == "median"] \
        or [b for b in data["benchmarks"] if b.get("run_type") == "iteration"]
    floors = {(b["rate"], b["factor"], b["channels"]): b["ns_per_sample"] for b in rows if b["sweep"] < 0}
    runs = sorted((b for b in rows if b["sweep"] >= 0), key=lambda b: (b["rate"], b["factor"], b["channels"], b["sweep"]))
    case = lambda b: (b["rate"], b["factor"], b["channels"], b["sweep"])
    settings = lambda b: (f"| {b['rate']:.0f} | {b['factor']:.0f}x | {'stereo' if b['channels'] == 2 else 'mono'} "
                          f"| {'sweep' if b['sweep'] > 0 else 'rest'} ")

    print()
    print(f"{path.rsplit('/', 1)[-1]}: median of {runs[0].get('repetitions', 1) if runs else 0} repetitions")

    if any("path" in b for b in runs):
        # The engine on both render paths: the reference (path 0) and the interleaved one the
        # plug-in runs (path 1), from the same run.
        reference = {case(b): b for b in runs if b["path"] == 0}
        print("| rate (Hz) | factor | channels | controls | reference (ns) | interleaved (ns) | speed-up | real-time factor | oversampler alone (ns) | x oversampler |")
        print("|---:|---:|---|---|---:|---:|---:|---:|---:|---:|")
        for b in (b for b in runs if b["path"] == 1):
            ref = reference[case(b)]["ns_per_sample"]
            floor = floors.get((b["rate"], b["factor"], b["channels"]), float("nan"))
            print(f"{settings(b)}| {ref:.0f} | {b['ns_per_sample']:.0f} | {ref / b['ns_per_sample']:.2f}x "
                  f"| {b['rtf']:.1f} | {floor:.0f} | {b['ns_per_sample'] / floor:.1f} |")
        continue

    print("| rate (Hz) | factor | channels | controls | ns per base sample | real-time factor | oversampler alone (ns) | x oversampler |")
    print("|---:|---:|---|---|---:|---:|---:|---:|")
    for b in runs:
        floor = floors.get((b["rate"], b["factor"], b["channels"]), float("nan"))
        print(f"{settings(b)}| {b['ns_per_sample']:.0f} | {b['rtf']:.1f} "
              f"| {floor:.0f} | {b['ns_per_sample'] / floor:.1f} |")
PY
}

# One of the benchmark programs that print their own cases, medians only.
medians() {
    "$build/bench/$1" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
        --benchmark_min_time="$minTime" 2>/dev/null | grep -E "median" || true
}

case "$only" in
    all|engine)    run engine;    table "$build/bench-engine.json" ;;&
    all|processor) run processor; table "$build/bench-processor.json" ;;&
    all|circuit)   medians korvane_bench_circuit ;;&
    all|skin)
        echo
        echo "Full repaint of the panel at the Large size (1.2x) in the software renderer, medians:"
        medians korvane_bench_skin ;;&
    all|window)
        echo
        echo "Opening the window (construction to first full paint, tall Medium), medians:"
        medians korvane_bench_window ;;&
    all|brand)
        echo
        echo "Reading and drawing a brand mark at each of the SVG guard's limits (and refusing past them), medians:"
        medians korvane_bench_brand_mark ;;&
    all|limits)
        echo
        echo "Reading the costliest documents at each reader's size limit, one read each (several take seconds):"
        "$build/bench/korvane_bench_input_limits" 2>/dev/null | grep -E "^BM_" || true ;;&
    all|presets)
        echo
        echo "Every step of a user in the window with a presets file at its limit, medians (the menu needs a display):"
        "$root/scripts/with-xvfb.sh" "$build/bench/korvane_bench_presets" --benchmark_repetitions="$reps" \
            --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median" || true ;;&
    *) ;;
esac

if [[ "$only" == all || "$only" == memory ]]; then
    # The resident set of a process varies by a few hundred kB from run to run (page-cache and
    # allocator luck): five runs of each, medians.
    median() { sort -n | sed -n 3p; }
    field() { sed -n "s/.*$1=\([0-9-]*\).*/\1/p"; }
    base=() inst=()
    for _ in 1 2 3 4 5; do
        base+=("$("$build/bench/korvane_memory" baseline)")
        inst+=("$("$build/bench/korvane_memory" instance)")
    done
    baseRss="$(printf '%s\n' "${base[@]}" | field peak_rss_kb | median)"
    instRss="$(printf '%s\n' "${inst[@]}" | field peak_rss_kb | median)"
    heap="$(printf '%s\n' "${inst[@]}" | field instance_heap_kb | median)"
    echo
    echo "Memory of one stereo instance prepared at 48 kHz / 512 (and run for one second), medians of 5 runs:"
    echo "  peak RSS without instance: $baseRss kB, with: $instRss kB, difference: $(( instRss - baseRss )) kB"
    echo "  heap held by the instance: $heap kB"
fi
