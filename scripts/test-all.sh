#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test leg:
# native, native under ASan+UBSan, the Windows build under wine, and the
# tests of what threads share under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh all
for preset in native asan windows; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "=== tsan"
bash scripts/tsan.sh build/tsan
echo "=== fuzz"
bash scripts/fuzz.sh "${KAV_FUZZ_SECONDS:-60}"
echo "=== bench (a short run, that it builds and works; scripts/bench.sh measures)"
bash scripts/bench.sh --quick
echo "=== all legs passed"
