#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the Release build with ctest, then the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer (clang).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
# deps.sh installs every tool the tests use: a test that finds one missing fails instead of
# skipping (tests/support/MissingTool.h, scripts/test-skip.sh, tests/CMakeLists.txt).
export KORVANE_REQUIRE_ALL_TOOLS=1

# The tests also need a face with Japanese glyphs, to draw text the window's own font lacks.
"$root/scripts/deps.sh" fonts-droid-fallback

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

KORVANE_JOBS="$jobs" "$root/scripts/sanitize.sh" asan
