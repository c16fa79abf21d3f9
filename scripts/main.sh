#!/usr/bin/env bash
# Installs what is missing, builds the native driver and runs the main job:
# the command-line host on a sample.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh main
cmake --preset native >/dev/null
cmake --build --preset native
build/native/bin/kavgif name
