#!/usr/bin/env bash
# Builds the benchmarks with -O2, runs the benchmark program several times,
# every case with repetitions in each run (the repetitions of all cases
# interleaved in a random order, so that a slow spell of a shared machine
# falls on a case and its peer alike), and prints the ratio table
# (scripts/ratios.py): each time and ratio as the median across the runs of
# each run's median, with the lowest and highest of them. Beside the table
# (ratios.txt) go the same rows as JSON (ratios.json) and, per run, Google
# Benchmark's own report (bench-N.json) and console output (console-N.txt),
# in build/bench/report.
# usage: bench.sh [--quick] [--runs N] [--reps N] [--filter REGEX]
#   --quick   files at 1% of their size, one run of one repetition: shows
#             that every case runs (what the test command does), measures
#             nothing
#   --in DIR  the bench of a tree already configured with KAV_BUILD_BENCH
#             (the test command's native tree, which holds most of its
#             objects already), not configured again; for --quick
#   --runs N  runs of the whole program (default 3)
#   --reps N  repetitions of each case in a run (default 5)
# KAV_BENCH_BUILD names another build directory (default build/bench).
set -eu
cd "$(dirname "$0")/.."
build=${KAV_BENCH_BUILD:-build/bench}
reps=5
runs=3
filter=.
scale=1
min_time=0.5
while [ $# -gt 0 ]; do
  case $1 in
    --quick) scale=0.01 reps=1 runs=1 min_time=0.01 ;;
    --runs) runs=$2; shift ;;
    --reps) reps=$2; shift ;;
    --filter) filter=$2; shift ;;
    --in) build=$2 configured=1; shift ;;
    *) echo "usage: bench.sh [--quick] [--runs N] [--reps N] [--filter REGEX] [--in DIR]" >&2; exit 2 ;;
  esac
  shift
done
# The bench preset holds the settings; KAV_BENCH_BUILD only moves the tree.
[ -n "${configured:-}" ] || cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target kavgif_bench
report=$build/report
mkdir -p "$report"
rm -f "$report"/bench-*.json "$report"/console-*.txt
jsons=()
for run in $(seq 1 "$runs"); do
  echo "run $run of $runs (its own output: $report/console-$run.txt)"
  if ! "$build/bin/kavgif_bench" --kav_scale=$scale --benchmark_filter="$filter" \
    --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" --benchmark_report_aggregates_only=true \
    --benchmark_out="$report/bench-$run.json" --benchmark_out_format=json >"$report/console-$run.txt" 2>&1; then
    tail -20 "$report/console-$run.txt" >&2
    exit 1
  fi
  jsons+=("$report/bench-$run.json")
done
python3 scripts/ratios.py "$report/ratios.txt" "$report/ratios.json" "${jsons[@]}"
