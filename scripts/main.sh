#!/usr/bin/env bash
# Installs what is missing, builds what the main job needs (the driver, the
# stand-in libraries, the command-line host and the sample; no tests) and
# runs the main job: the command-line host on the sample GIF the build
# makes, a copy of it written through the driver, and the copy.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh main
cmake --preset native >/dev/null
cmake --build --preset native --target kavgif_main
build/native/bin/kavgif info build/native/sample.gif
build/native/bin/kavgif copy build/native/sample.gif build/native/sample-copy.gif
build/native/bin/kavgif info build/native/sample-copy.gif
