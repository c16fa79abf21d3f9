#!/usr/bin/env bash
# Builds the benchmark with -O2 and runs it: reading and writing the pages of
# a generated multi-image GIF through the driver (built-in files, in-memory
# table) against giflib, and the peak memory of a small and a large file.
# usage: bench.sh [--images N] [--bytes PER-IMAGE] [--reps N]
#   (default 200 images of 200000 bytes, best of 5)
# KAV_BENCH_BUILD names another build directory (default build/bench).
set -eu
cd "$(dirname "$0")/.."
build=${KAV_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 \
  -DKAV_BUILD_BENCH=ON -DKAV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target kavgif_bench
"$build/bin/kavgif_bench" "$@"
