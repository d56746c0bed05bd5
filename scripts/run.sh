#!/usr/bin/env bash
# The main job: install what is missing, build the plug-in in Release, install the LV2 and VST3
# bundles, the Standalone app and korvane-render for this user (scripts/install.sh says where),
# and render a short demo through the installed LV2.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" \
    --target KorvaneOD_LV2 KorvaneOD_VST3 KorvaneOD_Standalone korvane-render korvane_resources

"$root/scripts/install.sh" "$build"

"$root/scripts/demo.sh" "$build"
