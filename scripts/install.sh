#!/usr/bin/env bash
# Installs the built plug-in for the user who runs it: the LV2 and VST3 bundles into ~/.lv2 and
# ~/.vst3, the window's resources bundle (artwork, fonts, brand marks; one bundle shared by every
# format) into the user's data folder, and the Standalone app (korvane-od) and korvane-render into a folder on that user's
# PATH: /usr/local/bin for root (root's PATH on Debian has no ~/.local/bin), ~/.local/bin for
# anyone else (Debian's ~/.profile puts it on the PATH once it exists).
#
# Usage: scripts/install.sh [BUILD_DIR]   (default: <repo>/build, built in Release)
# Environment: KORVANE_BIN_DIR installs the two programs elsewhere; DESTDIR stages the whole
# installation under another root folder, as `make install` does.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KORVANE_BUILD_DIR:-$root/build}}"
artefacts="$build/KorvaneOD_artefacts/Release"
dest="${DESTDIR:-}"

if [ -n "${KORVANE_BIN_DIR:-}" ]; then
    bin="$KORVANE_BIN_DIR"
elif [ "$(id -u)" -eq 0 ]; then
    bin=/usr/local/bin
else
    bin="$HOME/.local/bin"
fi

for built in "$artefacts/LV2/Korvane OD.lv2" "$artefacts/VST3/Korvane OD.vst3" \
             "$artefacts/Standalone/Korvane OD" "$build/tools/korvane-render" \
             "$build/KorvaneODResources.bundle"; do
    [ -e "$built" ] || { echo "install.sh: $built is not built" >&2; exit 1; }
done

mkdir -p "$dest$HOME/.lv2" "$dest$HOME/.vst3" "$dest$bin"
rm -rf "$dest$HOME/.lv2/Korvane OD.lv2" "$dest$HOME/.vst3/Korvane OD.vst3"
cp -R "$artefacts/LV2/Korvane OD.lv2" "$dest$HOME/.lv2/"
cp -R "$artefacts/VST3/Korvane OD.vst3" "$dest$HOME/.vst3/"
install -m 755 "$artefacts/Standalone/Korvane OD" "$dest$bin/korvane-od"
install -m 755 "$build/tools/korvane-render" "$dest$bin/korvane-render"

resources="${XDG_DATA_HOME:-$HOME/.local/share}/Harrowick/KorvaneOD"
mkdir -p "$dest$resources"
rm -rf "$dest$resources/KorvaneODResources.bundle"
cp -R "$build/KorvaneODResources.bundle" "$dest$resources/"

echo "Installed: $HOME/.lv2/Korvane OD.lv2, $HOME/.vst3/Korvane OD.vst3, $bin/korvane-od (Standalone), $bin/korvane-render, $resources/KorvaneODResources.bundle${dest:+ (under $dest)}"

case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "Note: $bin is not on the PATH of this shell: run the programs as $bin/korvane-render and" \
            "$bin/korvane-od, or log in again (or: export PATH=\"$bin:\$PATH\")." ;;
esac
