#!/usr/bin/env bash
# Installs what is missing, builds the native driver and runs the main job:
# the command-line host on the sample GIF the build makes.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh main
cmake --preset native >/dev/null
cmake --build --preset native
build/native/bin/kavgif info build/native/sample.gif
