# Shared by the tool test scripts. Most start with tool_test_start; one
# with arguments of its own sets `kavgif` and `emulator` (empty, or how the
# Windows build is run) itself.

# The arguments WORKDIR KAVGIF MAKESAMPLE [EMULATOR...] into `work`,
# `kavgif`, `makesample` and `emulator`; the test then runs in a WORKDIR
# made empty.
tool_test_start() {
  work=$1 kavgif=$2 makesample=$3
  shift 3
  emulator=("$@")
  rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
}

failures=0
skipped=()
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the tool with the arguments, its output with Windows line ends made
# plain; the tool's own exit code.
run() { "${emulator[@]}" "$kavgif" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# pyrun SCRIPT ARGS...: what `/usr/bin/python3 SCRIPT ARGS...` prints, and
# its exit status, from one interpreter kept for the test (pyrun.py) once
# the test called pyrun_start (require_pillow does); each request opens the
# FIFOs for itself, so no program the test starts holds them.
pyrun_start() {
  pyrun_dir=$(mktemp -d "${TMPDIR:-/tmp}/kavgif-pyrun-XXXXXX") || exit 1
  mkfifo "$pyrun_dir/in" "$pyrun_dir/out" || exit 1
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/pyrun.py" "$pyrun_dir" </dev/null &
  pyrun_pid=$!
  trap 'kill "$pyrun_pid" 2>/dev/null; rm -rf "$pyrun_dir"' EXIT
}
pyrun() {
  local status IFS=$'\x1f'
  [ -n "${pyrun_pid:-}" ] || { /usr/bin/python3 "$@"; return; }
  printf '%s' "$PWD$IFS$*" >"$pyrun_dir/in"
  read -r status <"$pyrun_dir/out"
  cat "$pyrun_dir/stdout"
  cat "$pyrun_dir/stderr" >&2
  return "${status:-1}"
}

# The project's sample as sample.gif and its first two pages as one.png
# and two.png, in the working directory.
make_sample_pages() {
  "${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
  run export sample.gif 1 one.png >/dev/null || fail "export of the sample's page 1"
  run export sample.gif 2 two.png >/dev/null || fail "export of the sample's page 2"
}

# make_sample_pages, then fresh.gif, a copy of the sample, and many.gif,
# twenty pages of one.png, so that a run of export all lasts some pages.
make_swap_inputs() {
  local pages=() k
  make_sample_pages
  run copy sample.gif fresh.gif >/dev/null || fail "copy of the sample"
  for k in $(seq 1 20); do pages+=(one.png); done
  run import -o many.gif "${pages[@]}" >/dev/null || fail "import of twenty pages"
}

# A command's words (a line of ARGUMENTS, OUT standing for the output)
# with OUT replaced, into `args`.
with_out() {  # COMMAND OUT
  read -ra args <<<"$1"
  for k in "${!args[@]}"; do [ "${args[$k]}" == OUT ] && args[$k]=$2; done
}

# Ends the test as skipped where Debian's python3 has no Pillow, which the
# test's checks need.
require_pillow() {  # and then the Python checks in one kept interpreter
  if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    echo "skipped: Pillow is not installed for /usr/bin/python3 (package python3-pil)"
    exit 77
  fi
  pyrun_start
}

# The verdict: exit 1 on any failure, 77 (skipped) when a check could not
# run for a missing tool, else 0.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  if [ ${#skipped[@]} -ne 0 ]; then
    printf 'skipped: %s\n' "${skipped[@]}"
    exit 77
  fi
  echo "all checks passed"
  exit 0
}

# The libraries the command's process (and its children) tried to open and
# could not, one a line: what a search along a run path costs on every
# start. Empty when the loader found every library at its first try. Needs
# strace.
failed_library_opens() {
  strace -f -qq -e trace=open,openat -o strace.log "$@" >/dev/null 2>&1
  grep -E '= -1 ' strace.log | grep -oE '"[^"]*\.so(\.[0-9]+)*"' | sort -u
}

# Runs export all of many.gif into shared/pages with the options WAY while
# folderswap.py (run by COMMAND, if given, as another user) moves that
# folder away and puts a link to `else` in its place at each new name in
# it: the run's output in `out`, its exit in `rc`, the folder it wrote in
# `held`. Returns 1 where the racer cannot watch the folder (no inotify).
export_during_swap() {  # WAY [COMMAND...]
  local way=$1 racer options
  shift
  "$@" "$python" "$(dirname "${BASH_SOURCE[0]}")/folderswap.py" "$PWD/shared/pages" "$PWD/else" "$PWD/race/swaps" &
  racer=$!
  for _ in $(seq 1 600); do [ -e race/swaps.ready ] && break; kill -0 "$racer" 2>/dev/null || break; sleep 0.05; done
  if [ ! -e race/swaps.ready ]; then
    wait "$racer"
    return 1
  fi
  read -ra options <<<"$way"
  out=$(run export "${options[@]}" many.gif all shared/pages)
  rc=$?
  : >race/swaps.stop
  wait "$racer"
  held=shared/pages
  [ -d shared/pages.moved ] && held=shared/pages.moved
  return 0
}

# After export_during_swap: nothing reached the link's folder, which held
# only page-005.png of the text KEPT; a run that exits 0 made all 20 pages,
# and one that saw the swap says so. 0 when the run saw the swap.
swap_seen() {  # WAY KEPT
  local way=$1 kept=$2
  [ "$(ls -A else)" == page-005.png ] || fail "export all $way wrote into the link's folder: $(ls -A else | tr '\n' ' ')"
  [ "$(cat else/page-005.png)" == "$kept" ] || fail "export all $way replaced a page in the link's folder"
  if [ $rc -eq 0 ]; then
    [ "$(ls -A $held | wc -l)" -eq 20 ] || fail "export all $way exits 0 with $(ls -A $held | wc -l) files"
    return 1
  fi
  grep -qF "shared/pages: no longer names the directory the pages go to" <<<"$out" \
    || fail "export all $way exits $rc and says: $out"
  return 0
}
