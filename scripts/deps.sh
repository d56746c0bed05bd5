#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
# Safe to run again: it only calls apt-get when something is not installed yet. Packages given as
# arguments are installed as well.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libjack-jackd2-0 libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libflac-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev libexpat1-dev
    lv2-dev liblilv-dev libsndfile1-dev sox
    libgtest-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    jalv jackd2
    fonts-inter
    xvfb xauth x11-utils
    xdotool imagemagick
    valgrind
)

# Further packages named on the command line (the test command's) are installed the same way.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
