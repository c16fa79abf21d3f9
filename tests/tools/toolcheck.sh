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

# The project's sample as sample.gif and its first two pages as one.png
# and two.png, in the working directory.
make_sample_pages() {
  "${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
  run export sample.gif 1 one.png >/dev/null || fail "export of the sample's page 1"
  run export sample.gif 2 two.png >/dev/null || fail "export of the sample's page 2"
}

# A command's words (a line of ARGUMENTS, OUT standing for the output)
# with OUT replaced, into `args`.
with_out() {  # COMMAND OUT
  read -ra args <<<"$1"
  for k in "${!args[@]}"; do [ "${args[$k]}" == OUT ] && args[$k]=$2; done
}

# Ends the test as skipped where Debian's python3 has no Pillow, which the
# test's checks need.
require_pillow() {
  if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    echo "skipped: Pillow is not installed for /usr/bin/python3 (package python3-pil)"
    exit 77
  fi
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
