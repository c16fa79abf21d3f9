#!/usr/bin/env bash
# A GIF that breaks, cut at every byte of the project's sample (3 images):
# info shows the whole images and says the file ends early, repair writes
# them byte for byte with a trailer, export and copy carry them; each of
# those exits 1 on the damaged file. A file of more images than the driver
# indexes is named as such. The Windows build under wine takes every
# seventh cut, as each run starts wine.
# usage: damaged_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
size=$(stat -c %s sample.gif)
step=1
[ ${#emulator[@]} -ne 0 ] && step=7
giftext=$(command -v giftext || true)

# info of many files, one process for all (a process a file was most of
# the test's time under the sanitizers and wine): what it says of each FILE,
# its lines on standard output and its notes, into FILE.info; its exit code.
info_each() {  # [OPTION] FILE...
  local rc
  "${emulator[@]}" "$kavgif" info "$@" >infos.out 2>infos.err
  rc=$?
  tr -d '\r' <infos.out | awk '
    /^[^ ].*\.gif(: |$)/ { file = $0; sub(/(: .*)?$/, "", file) }
    file != "" { print >>(file ".info"); close(file ".info") }'
  tr -d '\r' <infos.err | awk '
    match($0, /^[^ ]*: [^ ]*\.gif: /) { line = substr($0, 1, RLENGTH - 2); sub(/^[^ ]*: /, "", line)
                                         print >>(line ".info"); close(line ".info") }'
  return "$rc"
}

# The cuts, and always the file without its trailer, shown by one info.
cuts=($(seq 13 "$step" $((size - 2))) $((size - 1)))
names=()
for cut in "${cuts[@]}"; do head -c "$cut" sample.gif >cut-$cut.gif; names+=(cut-$cut.gif); done
info_each "${names[@]}"
rc=$?
[ "$rc" -eq 1 ] || fail "info of the cuts: exit $rc"
# The repaired files, checked by one info each way after the loop: the
# pages each must hold.
declare -A verbose_pages glance_frames
last=0
for cut in "${cuts[@]}"; do
  info=$(<cut-$cut.gif.info)
  grep -q "cut-$cut.gif: \(note\|cannot open\)" <<<"$info" || fail "cut at $cut: info says nothing of the damage: $info"
  out=$(run repair cut-$cut.gif repaired-$cut.gif)
  rc=$?
  # A cut after an image's last pixel leaves it whole: repair keeps it too,
  # its data as it stands (the length of a sub-block the cut shortened made
  # what is left of it) and a terminator of its own.
  if [ "$rc" -eq 0 ] && [ "$(tail -c 2 repaired-$cut.gif | od -An -tx1 | tr -d ' ')" = 003b ] &&
     [ "$(stat -c %s repaired-$cut.gif)" -eq $((cut + 2)) ] &&
     [ "$(cmp -l -n "$cut" repaired-$cut.gif cut-$cut.gif | wc -l)" -le 1 ]; then
    ahead=$(grep -c '^  frame ' <<<"$info")
    grep -q "kept $((${ahead:-0} + 1)) whole image" <<<"$out" || fail "cut at $cut: repair kept other than one more: $out"
    verbose_pages[repaired-$cut.gif]=$((${ahead:-0} + 1))
    last=$((${ahead:-0} + 1))
    continue
  fi
  if ! grep -q "ends early after" <<<"$info"; then
    # Nothing whole before the break: refused, and nothing written.
    [ "$rc" -eq 1 ] || fail "cut at $cut: repair of a file with no whole image: exit $rc: $out"
    [ -e repaired-$cut.gif ] && fail "cut at $cut: repair wrote a file with no whole image"
    continue
  fi
  whole=$(sed -n 's/.*note: the file ends early after \([0-9]*\) whole image.*/\1/p' <<<"$info" | head -n 1)
  grep -q "^cut-$cut.gif: .*, $whole frames\?, " <<<"$info" || fail "cut at $cut: info shows other pages than the $whole whole: $info"
  [ "$(grep -c '^  frame ' <<<"$info")" -eq "$whole" ] || fail "cut at $cut: not $whole frame lines: $info"
  [ "$whole" -ge "$last" ] || fail "cut at $cut: $whole whole images, fewer than a shorter cut's $last"
  last=$whole
  [ "$rc" -eq 0 ] || { fail "cut at $cut: repair exit $rc: $out"; continue; }
  kept=$(sed -n 's/.*bytes 0 to \([0-9]*\), and a trailer.*/\1/p' <<<"$out")
  grep -q "kept $whole whole image" <<<"$out" || fail "cut at $cut: repair kept other than $whole: $out"
  [ -n "$kept" ] || { fail "cut at $cut: repair does not say what it kept: $out"; continue; }
  # The whole part byte for byte, then the trailer, and nothing else.
  [ "$(stat -c %s repaired-$cut.gif)" -eq $((kept + 2)) ] || fail "cut at $cut: repaired file of another size"
  cmp -s -n $((kept + 1)) repaired-$cut.gif sample.gif || fail "cut at $cut: repaired bytes differ from the file's"
  [ "$(tail -c 1 repaired-$cut.gif | od -An -tx1 | tr -d ' ')" = 3b ] || fail "cut at $cut: no trailer at the end"
  glance_frames[repaired-$cut.gif]=$whole
  if [ -n "$giftext" ] && [ ${#emulator[@]} -eq 0 ]; then
    "$giftext" repaired-$cut.gif >/dev/null 2>&1 || fail "cut at $cut: giftext refuses the repaired file"
  fi
done
# Every repaired file opens whole, with the pages it was to keep.
if [ ${#verbose_pages[@]} -ne 0 ]; then
  info_each --verbose "${!verbose_pages[@]}" || fail "info --verbose of the repaired files: exit $?"
  for name in "${!verbose_pages[@]}"; do
    back=$(<"$name.info")
    grep -qx "  pages: ${verbose_pages[$name]}" <<<"$back" || fail "$name: the repaired file holds other pages: $back"
  done
fi
if [ ${#glance_frames[@]} -ne 0 ]; then
  info_each "${!glance_frames[@]}" || fail "info of the repaired files: exit $?"
  for name in "${!glance_frames[@]}"; do
    back=$(<"$name.info")
    grep -q "^$name: .*, ${glance_frames[$name]} frames\?, " <<<"$back" || fail "$name: the repaired file holds other pages: $back"
    grep -q "note:" <<<"$back" && fail "$name: the repaired file still has a note: $back"
  done
fi
[ "$last" -eq 3 ] || fail "the file without its trailer does not keep all 3 images ($last)"
echo "ok: every cut shows, and repairs to, the whole images before it"

# export and copy of a damaged file carry its whole images and exit 1.
head -c $((size - 1)) sample.gif >notrailer.gif
out=$(run export notrailer.gif all pages) && fail "export all of a damaged file exits 0: $out"
grep -q "ends early after 3 whole images" <<<"$out" || fail "export all does not name the damage: $out"
[ -s pages/page-003.png ] || fail "export all left out a whole page: $(ls pages)"
out=$(run copy notrailer.gif copy.gif) && fail "copy of a damaged file exits 0: $out"
grep -q "ends early after 3 whole images" <<<"$out" || fail "copy does not name the damage: $out"
back=$(run info copy.gif) || fail "the copy of a damaged file is refused: $back"
grep -q "^copy.gif: .*, 3 frames, " <<<"$back" || fail "the copy of a damaged file holds other pages: $back"
out=$(run repair sample.gif same.gif) || fail "repair of a whole file: $out"
cmp -s same.gif sample.gif || fail "repair changed a whole file"
echo "ok: export, copy and repair of damaged and whole files"

# More images than 256: every one is a page, and nothing is said of an index.
{ printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
  for _ in $(seq 1 300); do printf ',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00'; done
  printf ';'; } >many.gif
out=$(run info --verbose many.gif) || fail "info of 300 images: exit $?: $out"
grep -qx "  pages: 300" <<<"$out" || fail "info of 300 images does not show 300 pages: $out"
grep -qF "indexes the first" <<<"$out" && fail "info of 300 images speaks of an index: $out"
out=$(run export many.gif all manypages) || fail "export all of 300 images: exit $?"
[ -s manypages/page-300.png ] || fail "export all of 300 images wrote no page 300"
out=$(run extract many.gif 257 lzw.bin) || fail "extract of page 257: $out"
printf '\x44\x01' | cmp -s - lzw.bin || fail "page 257's LZW bytes are not 44 01"
echo "ok: a file of more than 256 images opens whole"

finish
