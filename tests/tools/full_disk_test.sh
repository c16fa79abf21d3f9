#!/usr/bin/env bash
# kavgif copy onto a file system that fills up part-way through the copy
# (a small tmpfs, mounted in a user and mount namespace of the test's own):
# the copy ends with exit 1 and the full disk's code and meaning, whichever
# call wrote the bytes the disk did not take, and leaves the directory as it
# was. Skipped where no such namespace can be made, and in the Windows leg.
# usage: full_disk_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"

if [ ${#emulator[@]} -ne 0 ]; then
  echo "a file system of the test's own needs the native build"
  exit 77
fi
if ! command -v python3 >/dev/null || ! unshare -rm sh -c 'mount -t tmpfs -o size=8k none "$1"' sh "$PWD" 2>/dev/null; then
  echo "no user and mount namespace with a tmpfs here (unshare -rm)"
  exit 77
fi
"$makesample" sample.gif || fail "makesample failed"
python3 "$here/plaingif.py" three.gif 3 240 240 || fail "plaingif.py failed"  # 3 pages of 32 KB
mkdir -p full
full_line='^kavgif: full/copy\.gif: .*: error -4509: disk full or short write$'

# Copies three.gif to full/copy.gif on a tmpfs of SIZE, where copy.gif is
# the sample first when KEEP is 1. Sets `code`, `said`, and `left` (the
# directory's names and, for a kept file, whether it is still the sample).
copy_onto() {
  local size=$1 keep=$2
  said=$(unshare -rm bash -c '
    mount -t tmpfs -o size="$1" none full || exit 99
    [ "$2" = 1 ] && cp sample.gif full/copy.gif
    "$3" copy three.gif full/copy.gif 2>&1
    code=$?
    (cd full && ls -A) >left.txt
    [ "$2" = 1 ] && { cmp -s full/copy.gif sample.gif && echo same || echo changed; } >>left.txt
    exit $code' bash "$size" "$keep" "$kavgif")
  code=$?
  left=$(tr '\n' ' ' <left.txt)
}

# Sizes at which the disk fills in the first page, in the second, and in
# the third, the last with a file to replace taking room too.
for c in 16k:0 40k:0 72k:0 76k:1; do
  size=${c%:*} keep=${c#*:}
  copy_onto "$size" "$keep"
  [ "$code" -eq 99 ] && { fail "$size: the tmpfs did not mount"; continue; }
  [ "$code" -eq 1 ] || fail "$size: exit $code: $said"
  grep -qE "$full_line" <<<"$said" || fail "$size: not reported as a full disk: $said"
  if [ "$keep" = 1 ]; then
    [ "$left" = "copy.gif same " ] || fail "$size: the file to replace is not as it was: $left"
  else
    [ -z "$left" ] || fail "$size: left $left"
  fi
done

# With room enough the same copy goes through.
copy_onto 1m 0
[ "$code" -eq 0 ] || fail "1m: exit $code: $said"
finish
