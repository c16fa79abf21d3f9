#!/usr/bin/env bash
# kavgif memcopy: the copy made with both documents held as "mem:" objects
# equals the one kavgif copy writes to a local file, byte for byte, and no
# local file is made for a "mem:" name.
# usage: memcopy_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
size=$(stat -c %s sample.gif)

out=$(run copy sample.gif local.gif) || fail "copy: $out"
out=$(run memcopy sample.gif mem.gif) || fail "memcopy: $out"
grep -qF "mem:source.gif: 3 page(s) copied to mem:copy.gif" <<<"$out" || fail "memcopy did not copy in memory: $out"
grep -qE "^sample.gif: $size bytes put in mem:source.gif, [0-9]+ bytes taken from mem:copy.gif to mem.gif$" <<<"$out" \
  || fail "memcopy says: $out"
cmp -s local.gif mem.gif || fail "the copy made in memory differs from the local copy"
[ -s mem.gif ] || fail "mem.gif is empty"

printf 'this text is not a GIF file at all' > text.gif
if out=$(run memcopy text.gif never.gif); then fail "a text file copied: $out"; fi
grep -qF "error -4453" <<<"$out" || fail "text.gif refusal says: $out"
if out=$(run memcopy missing.gif never.gif); then fail "a missing file copied: $out"; fi
grep -qF "missing.gif: cannot read" <<<"$out" || fail "missing.gif refusal says: $out"
[ -e never.gif ] && fail "never.gif was written for a refused copy"

extra=$(ls | grep -vxE 'sample.gif|local.gif|mem.gif|text.gif')
[ -z "$extra" ] || fail "files made beside the documents: $extra"

finish
