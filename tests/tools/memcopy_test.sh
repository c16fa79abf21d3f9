#!/usr/bin/env bash
# kavgif memcopy: the copy made with both documents held as "mem:" objects
# equals the one kavgif copy writes to a local file, byte for byte, and no
# local file is made for a "mem:" name. Done is said only once the copy is
# in OUT. A "mem:" name or a URL as any command's OUT is refused in words
# before anything is done: such an object would end with the process.
# usage: memcopy_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
size=$(stat -c %s sample.gif)

out=$(run copy sample.gif local.gif) || fail "copy: $out"
out=$(run memcopy sample.gif mem.gif) || fail "memcopy: $out"
grep -qxE "sample.gif: $size bytes copied in memory, $(stat -c %s local.gif) bytes written to mem.gif" <<<"$out" \
  || fail "memcopy says: $out"
grep -qF "mem:" <<<"$out" && fail "memcopy names its objects in memory: $out"
cmp -s local.gif mem.gif || fail "the copy made in memory differs from the local copy"
[ -s mem.gif ] || fail "mem.gif is empty"

printf 'this text is not a GIF file at all' > text.gif
if out=$(run memcopy text.gif never.gif); then fail "a text file copied: $out"; fi
grep -qF "text.gif: cannot open: error -4453" <<<"$out" || fail "text.gif refusal says: $out"
grep -qF "mem:" <<<"$out" && fail "memcopy's refusal names its objects in memory: $out"
if out=$(run memcopy missing.gif never.gif); then fail "a missing file copied: $out"; fi
grep -qF "missing.gif: cannot read" <<<"$out" || fail "missing.gif refusal says: $out"
[ -e never.gif ] && fail "never.gif was written for a refused copy"
# An OUT that cannot be written fails with no word of success.
if out=$(run memcopy sample.gif missing/never.gif); then fail "memcopy into a missing folder succeeded: $out"; fi
grep -qF "missing/never.gif: cannot write" <<<"$out" || fail "memcopy into a missing folder says: $out"
grep -qE "bytes taken|copied to" <<<"$out" && fail "memcopy into a missing folder says it is done: $out"

# OUT of every command that writes one: "mem:" names and URLs are refused
# with the usage's exit code, before the input is read (missing.gif is not
# looked at) and with nothing made.
run export sample.gif 1 one.png >/dev/null || fail "export of page 1 failed"
for out in mem:o.gif mem:dir/x.png http://localhost/o.gif FTP://h/o.gif file:///o.gif; do
  for cmd in "copy missing.gif $out" "memcopy missing.gif $out" "repair missing.gif $out" \
             "extract missing.gif 1 $out" "export missing.gif 1 $out" "export missing.gif all $out" \
             "import -o $out one.png" "import -o $out missing.png"; do
    out_said=$(run $cmd)
    rc=$?
    [ "$rc" -eq 2 ] || fail "$cmd exits $rc: $out_said"
    grep -qF "cannot write $out: " <<<"$out_said" && grep -qF "the tool writes local files and standard output (-)" <<<"$out_said" ||
      fail "$cmd says: $out_said"
    grep -qE "missing|cannot read|copied|written" <<<"$out_said" && fail "$cmd did something: $out_said"
  done
done

extra=$(ls | grep -vxE 'sample.gif|local.gif|mem.gif|text.gif|one.png')
[ -z "$extra" ] || fail "files made beside the documents: $extra"

finish
