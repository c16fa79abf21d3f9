#!/usr/bin/env bash
# Builds the native leg with ThreadSanitizer and runs the tests of what
# threads share: the first load of the prefix-driver rows by documents on
# several threads, the memory I/O library, the file handles, the pool of
# the tag library, and the worker threads of the tool's export all -j N.
# usage: tsan.sh [BUILD_DIR]   (default build/tsan)
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build/tsan}
# The tsan presets hold the flags, the targets and the tests; another
# directory gets the same build, its targets named by the build preset.
targets=$(python3 -c 'import json, sys
print(" ".join(next(p["targets"] for p in json.load(open("CMakePresets.json"))["buildPresets"] if p["name"] == "tsan")))')
cmake --preset tsan -B "$dir" >/dev/null
cmake --build "$dir" -j "${KAV_JOBS:-4}" --target $targets
ctest --preset tsan --test-dir "$dir"
