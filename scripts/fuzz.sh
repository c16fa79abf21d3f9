#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang-14 (ASan + UBSan) and runs each
# for a bounded time over its seed corpus and the kept regression inputs.
# usage: fuzz.sh [SECONDS]   (default 60)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
corpus=build/fuzz/corpus/read
mkdir -p "$corpus"
build/fuzz/bin/fuzz_seeds "$corpus"
regress=fuzz/regressions/read
mkdir -p "$regress"
export LD_LIBRARY_PATH=$PWD/build/fuzz/bin
build/fuzz/bin/fuzz_read -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" "$regress"
