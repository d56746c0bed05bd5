#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the Release build with ctest, then the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer (clang).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

# The tests also need a face with Japanese glyphs, to draw text the window's own font lacks.
"$root/scripts/deps.sh" fonts-droid-fallback

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

KORVANE_JOBS="$jobs" "$root/scripts/sanitize.sh" asan
