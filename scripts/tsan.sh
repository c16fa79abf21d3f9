#!/usr/bin/env bash
# Builds the native leg with ThreadSanitizer (its unit suite only of the
# files of these tests: KAV_TEST_THREADS_ONLY) and runs the tests of what
# threads share: the first load of the prefix-driver rows by documents on
# several threads, the memory I/O library, the file handles, the pool of
# the tag library, the tool's documents on two threads, and the worker
# threads of the tool's export all -j N.
# usage: tsan.sh [BUILD_DIR]   (default build/tsan)
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build/tsan}
jobs=${KAV_JOBS:-$(nproc)}
if [ "$dir" = build/tsan ]; then
  # The tsan presets hold the flags, the targets, the tests and TSAN_OPTIONS.
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs"
  ctest --preset tsan
  exit
fi
# Another directory: a build and test preset is bound to its own directory,
# so their targets and tests are read from them.
preset() {  # preset KIND KEY...: a value of the tsan preset of that kind
  python3 - "$@" <<'PY'
import json, sys
value = next(p for p in json.load(open("CMakePresets.json"))[sys.argv[1]] if p["name"] == "tsan")
for key in sys.argv[2:]:
    value = value[key]
print(" ".join(value) if isinstance(value, list) else value)
PY
}
targets=$(preset buildPresets targets)
tests=$(preset testPresets filter include name)
cmake --preset tsan -B "$dir" >/dev/null
cmake --build "$dir" -j "$jobs" --target $targets
cd "$dir"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --output-on-failure --no-tests=error -R "$tests"
