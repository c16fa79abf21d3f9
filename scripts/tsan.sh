#!/usr/bin/env bash
# Builds the native leg with ThreadSanitizer and runs the tests of what
# threads share: the first load of the prefix-driver rows by documents on
# several threads, the memory I/O library, the file handles, the pool of
# the tag library, and the worker threads of the tool's export all -j N.
# usage: tsan.sh [BUILD_DIR]   (default build/tsan)
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build/tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$dir" -j "${KAV_JOBS:-4}" --target kavgif_tests process_prefix_threads_test kavgif_tool makesample
cd "$dir"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
  ctest --output-on-failure -R '^(PrefixDriverThreads|Memio\.|FileObjects\.|HostTags\.ListsOfManyThreads|tool_export_jobs$)'
