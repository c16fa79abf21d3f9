#!/usr/bin/env bash
# repair of a small GIF of seven images damaged in each way a file breaks
# (damagedgifs.py: zeroed length bytes, a length byte made smaller or
# larger, cuts inside the first image, a later one and between two): it
# keeps every image whose pixels are all there, as they stand in the file,
# also those after the damage; without --partial it leaves out those the
# damage cut, with it keeps them, their missing pixels filled. Every file
# written opens whole. info names a cut inside the first image.
# usage: repair_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

python3 "$here/damagedgifs.py" . >cases.txt || { fail "damagedgifs.py failed"; finish; }
run export whole.gif all wholepages >/dev/null || fail "export of the whole file"

# The pages of a file exported into FOLDER: how many equal a page of the
# whole file.
matching_pages() {  # FILE FOLDER
  local n=0 page w
  rm -rf "$2"
  run export "$1" all "$2" >/dev/null || { fail "$1: export all of the repaired file"; echo 0; return; }
  for page in "$2"/*.png; do
    for w in wholepages/*.png; do
      if cmp -s "$page" "$w"; then n=$((n + 1)); break; fi
    done
  done
  echo "$n"
}

while read -r name kind whole cut; do
  rm -f repaired.gif partial.gif
  out=$(run repair "$name" repaired.gif)
  rc=$?
  if [ "$whole" -eq 0 ]; then
    [ "$rc" -eq 1 ] || fail "$name: repair of a file with no whole image: exit $rc: $out"
    [ -e repaired.gif ] && fail "$name: repair wrote a file with no whole image"
  else
    [ "$rc" -eq 0 ] || fail "$name ($kind): repair exit $rc: $out"
    grep -q "kept $whole whole image" <<<"$out" || fail "$name ($kind): kept other than $whole whole: $out"
    back=$(run info --verbose repaired.gif) || fail "$name: the repaired file is refused: $back"
    grep -qx "  pages: $whole" <<<"$back" || fail "$name: the repaired file holds other pages: $back"
    grep -q "note:" <<<"$back" && fail "$name: the repaired file still has a note: $back"
    same=$(matching_pages repaired.gif pages)
    [ "$same" -eq "$whole" ] || fail "$name: $same of its $whole pages are pages of the whole file"
    if [ "$cut" -gt 0 ]; then
      grep -q "left out $cut cut image" <<<"$out" || fail "$name: repair does not say what it left out: $out"
    fi
  fi
  out=$(run repair --partial "$name" partial.gif) || fail "$name ($kind): repair --partial exit $?: $out"
  total=$((whole + cut))
  back=$(run info --verbose partial.gif) || fail "$name: the file repair --partial wrote is refused: $back"
  grep -qx "  pages: $total" <<<"$back" || fail "$name: repair --partial kept other than $total pages: $back"
  same=$(matching_pages partial.gif ppages)
  [ "$same" -eq "$whole" ] || fail "$name: repair --partial: $same pages of the whole file, not $whole"
done <cases.txt
echo "ok: every damaged file repairs to its whole images, --partial to the cut ones too"

# The image a zero cut short: its decoded rows kept, the rest transparent.
run repair --partial zero1.gif partial.gif >/dev/null
run extract partial.gif 3 cut.lzw >/dev/null || fail "extract of the partial page"
run extract whole.gif 3 whole.lzw >/dev/null || fail "extract of the whole page"
cmp -s cut.lzw whole.lzw && fail "the partial page is the whole page"
run export partial.gif 3 cut.png >/dev/null || fail "export of the partial page"
run export --rgb partial.gif 3 cutrgb.png >/dev/null || fail "export --rgb of the partial page"

out=$(run info cutfirst.gif) && fail "info of a file cut inside its first image exits 0: $out"
grep -q "the file ends inside its first image, at byte $(stat -c %s cutfirst.gif) (259 of its 576 pixels there)" \
  <<<"$out" || fail "info does not say where the first image was cut: $out"
out=$(run repair cutfirst.gif repaired.gif) && fail "repair of a file cut in its first image exits 0"
grep -q "ends inside its first image" <<<"$out" || fail "repair does not say where the file was cut: $out"
echo "ok: a cut inside the first image named as such"

finish
