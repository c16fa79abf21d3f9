#!/usr/bin/env bash
# Builds the benchmarks with -O2, runs every case with repetitions and
# prints the ratio table of the medians (scripts/ratios.py). Beside the
# table (ratios.txt) go the same rows as JSON (ratios.json) and Google
# Benchmark's own report (bench.json) and console output (console.txt), in
# build/bench/report.
# usage: bench.sh [--quick] [--reps N] [--filter REGEX]
#   --quick   files at 1% of their size, one repetition: shows that every
#             case runs (what the test command does), measures nothing
#   --reps N  repetitions of each case (default 5)
# KAV_BENCH_BUILD names another build directory (default build/bench).
set -eu
cd "$(dirname "$0")/.."
build=${KAV_BENCH_BUILD:-build/bench}
reps=5
filter=.
scale=1
min_time=0.5
while [ $# -gt 0 ]; do
  case $1 in
    --quick) scale=0.01 reps=1 min_time=0.01 ;;
    --reps) reps=$2; shift ;;
    --filter) filter=$2; shift ;;
    *) echo "usage: bench.sh [--quick] [--reps N] [--filter REGEX]" >&2; exit 2 ;;
  esac
  shift
done
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 \
  -DKAV_BUILD_BENCH=ON -DKAV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target kavgif_bench
report=$build/report
mkdir -p "$report"
echo "running the benchmarks (their own output: $report/console.txt)"
if ! "$build/bin/kavgif_bench" --kav_scale=$scale --benchmark_filter="$filter" \
  --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" --benchmark_report_aggregates_only=true \
  --benchmark_out="$report/bench.json" --benchmark_out_format=json >"$report/console.txt" 2>&1; then
  tail -20 "$report/console.txt" >&2
  exit 1
fi
python3 scripts/ratios.py "$report/bench.json" "$report/ratios.txt" "$report/ratios.json"
