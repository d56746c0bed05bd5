#!/usr/bin/env bash
# The main job: install what is missing, build the plug-in in Release, install the LV2 and VST3
# bundles and the Standalone app for this user, and render a short demo through the installed LV2.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" \
    --target KorvaneOD_LV2 KorvaneOD_VST3 KorvaneOD_Standalone korvane-render korvane_resources

artefacts="$build/KorvaneOD_artefacts/Release"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$HOME/.local/bin"
rm -rf "$HOME/.lv2/Korvane OD.lv2" "$HOME/.vst3/Korvane OD.vst3"
cp -R "$artefacts/LV2/Korvane OD.lv2" "$HOME/.lv2/"
cp -R "$artefacts/VST3/Korvane OD.vst3" "$HOME/.vst3/"
install -m 755 "$artefacts/Standalone/Korvane OD" "$HOME/.local/bin/korvane-od"
install -m 755 "$build/tools/korvane-render" "$HOME/.local/bin/korvane-render"

# The window's artwork, fonts and brand marks: one bundle shared by every format.
resources="${XDG_DATA_HOME:-$HOME/.local/share}/Harrowick/KorvaneOD"
mkdir -p "$resources"
rm -rf "$resources/KorvaneODResources.bundle"
cp -R "$build/KorvaneODResources.bundle" "$resources/"

echo "Installed: ~/.lv2/Korvane OD.lv2, ~/.vst3/Korvane OD.vst3, ~/.local/bin/korvane-od (Standalone), ~/.local/bin/korvane-render, $resources/KorvaneODResources.bundle"

"$root/scripts/demo.sh" "$build"
