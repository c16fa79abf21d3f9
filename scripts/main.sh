#!/usr/bin/env bash
# Installs what is missing, builds what the main job needs (the driver, the
# stand-in libraries, the command-line host and the sample; no tests) and
# runs the main job: the command-line host on the sample GIF the build
# makes, a copy of it written through the driver, and the copy.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh main
# The tests are off here, so the main job needs no test framework; the
# native preset turns them on again for a full build in the same tree.
cmake --preset native -DKAV_BUILD_TESTS=OFF >/dev/null
cmake --build --preset native --target kavgif_main
build/native/bin/kavgif info build/native/sample.gif
build/native/bin/kavgif copy build/native/sample.gif build/native/sample-copy.gif
build/native/bin/kavgif info build/native/sample-copy.gif
