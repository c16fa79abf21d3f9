#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test leg:
# native, native under ASan+UBSan, the Windows build under wine, and the
# tests of what threads share under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh all
# As many compilers at once as this process has CPUs, and one test more:
# tests that wait (on a network time limit, on wine's server) leave a CPU
# idle otherwise (on two CPUs the Windows tests take 91 s at three at once,
# 107 s at two).
jobs=$(nproc)
for preset in native asan windows; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j $((jobs + 1))
done
echo "=== tsan"
KAV_JOBS=$jobs bash scripts/tsan.sh build/tsan
echo "=== fuzz"
bash scripts/fuzz.sh "${KAV_FUZZ_SECONDS:-60}"
echo "=== bench (a short run, that it builds and works; scripts/bench.sh measures)"
# In the native tree, whose objects it shares: only the bench is built.
cmake --preset native -DKAV_BUILD_BENCH=ON >/dev/null
bash scripts/bench.sh --quick --in build/native
echo "=== all legs passed"
