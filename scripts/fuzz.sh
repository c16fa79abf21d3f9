#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang-14 (ASan + UBSan) and runs each
# for a bounded time over its seed corpus and the kept regression inputs.
# usage: fuzz.sh [SECONDS]   (default 60, for each harness)
# KAV_FUZZ_BUILD names another build directory (default build/fuzz).
# KAV_FUZZ_SEED fixes the mutation sequence (default 1, so a bounded run in CI
# repeats what was run before; 0 draws a new one each run).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
seed=${KAV_FUZZ_SEED:-1}
build=${KAV_FUZZ_BUILD:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_harnesses
mkdir -p "$build/corpus/read" "$build/corpus/write" "$build/corpus/lzw" "$build/corpus/picture" "$build/corpus/reduce"
"$build/bin/fuzz_seeds" "$build/corpus/read" "$build/corpus/write" "$build/corpus/lzw"
# Pictures of every format import reads, made with Debian's Pillow.
/usr/bin/python3 fuzz/picture_seeds.py "$build/corpus/picture"
# Frames for the colour reducer: a few colours, many colours, some clear.
/usr/bin/python3 -c 'import sys, random
r = random.Random(5)
seeds = {"few": bytes([8, 8, 1, 0, 128, 0]) + bytes([10, 20, 30, 255, 200, 100, 0, 255]),
         "many": bytes([40, 30, 2, 2, 128, 1]) + bytes(r.randrange(256) | (3 if k % 4 == 3 else 0) for k in range(4 * 1200)),
         "clear": bytes([16, 16, 3, 1, 100, 130]) + bytes(r.randrange(256) for k in range(4 * 256))}
for name, data in seeds.items():
    open(sys.argv[1] + "/" + name, "wb").write(data)' "$build/corpus/reduce"
export LD_LIBRARY_PATH=$PWD/$build/bin
# The harnesses run side by side, all at once: the leg takes SECONDS of
# wall time however many CPUs there are (on fewer CPUs each harness makes
# fewer runs); each one's output is shown whole once it ends.
run_harness() {
  harness=$1
  regress=fuzz/regressions/$harness
  mkdir -p "$regress" "$build/artifacts/$harness"
  log="$build/artifacts/$harness.log"
  status=0
  "$build/bin/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -seed="$seed" \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$harness/" "$build/corpus/$harness" "$regress" \
    >"$log" 2>&1 || status=$?
  # One harness's output at a time, whole.
  flock "$build/artifacts" sh -c 'echo "$1"; cat "$2"' - "=== fuzz_$harness for ${seconds}s: exit $status" "$log"
  return "$status"
}
export -f run_harness
export build seconds seed
printf '%s\n' read write lzw picture reduce | xargs -P 0 -I{} bash -c 'run_harness {}'
