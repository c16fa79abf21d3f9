#!/usr/bin/env bash
# The GIF details through the tool: info (text and JSON) on files made by
# gifsicle and byte by byte; copies read back by Pillow and giflib with the
# same details and frames; export --composite frame for frame equal to
# Pillow's frames; the transparent index as a palette PNG's tRNS and back;
# import's --delay and --loop.
# usage: details_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
# Exits 77 (skipped) without Pillow, or when gifsicle or giftext is missing
# and everything else passed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"

require_pillow
details() { pyrun "$here/details.py" "$@"; }
makegif() { pyrun "$here/detailsgif.py" "$@"; }
have_giftext=$(command -v giftext || true)
[ -n "$have_giftext" ] || skipped+=("giflib's giftext is not installed (package giflib-tools)")

# Random animations; those for copy interlace no image, as copy refuses
# interlaced ones.
seeds=$(seq 1 24)
for s in $seeds; do
  makegif random r$s.gif $s || fail "random GIF $s not made"
  makegif random f$s.gif $s flat || fail "random GIF $s not made"
done

# --- export --composite: every frame as Pillow shows it, all 4 channels.
for s in $seeds; do
  out=$(run export --composite r$s.gif all c$s) || { fail "export --composite r$s.gif: $out"; continue; }
  details composite r$s.gif c$s/page-*.png || fail "r$s.gif: --composite frames are not Pillow's"
done
# One page alone is what all wrote for it, drawn over the pages before it.
out=$(run export --composite r3.gif 2 two.png) || fail "export --composite r3.gif 2: $out"
cmp -s two.png c3/page-002.png || fail "the second frame alone differs from the second of all"
grep -qE "page 2: [0-9]+ x [0-9]+ written to two.png" <<<"$out" || fail "export --composite says: $out"
out=$(run export --composite --rgb r3.gif 1 x.png)
[ $? -eq 2 ] || fail "--composite --rgb was not a usage error: $out"
[ -e x.png ] && fail "a refused --composite --rgb wrote a file"

# A damaged page is drawn as far as it decodes: named, and the exit is 1,
# whether it is written or only drawn under the page asked for.
PYTHONPATH=$here /usr/bin/python3 "$here/pagesgif.py" damaged.gif 3 2 || fail "damaged.gif not made"
out=$(run export --composite damaged.gif all damaged)
[ $? -eq 1 ] || fail "export --composite of a damaged page did not exit with 1: $out"
grep -qE "page 2 is damaged: .*; [0-9]+ of 42660 pixels decoded, written to damaged.page-002.png" <<<"$out" \
  || fail "export --composite of a damaged page says: $out"
[ -s damaged/page-003.png ] || fail "the page after a damaged one was not written"
out=$(run export --composite damaged.gif 3 damaged3.png)
[ $? -eq 1 ] || fail "export --composite over a damaged page did not exit with 1: $out"
grep -qE "page 2 is damaged: .*; [0-9]+ of 42660 pixels decoded and drawn" <<<"$out" || fail "export --composite 3 says: $out"
cmp -s damaged3.png damaged/page-003.png || fail "page 3 alone differs from page 3 of all"

# --- copy: Pillow and giflib read the same details and frames.
for s in $seeds; do
  out=$(run copy f$s.gif f$s-copy.gif) || { fail "copy f$s.gif: $out"; continue; }
  details same-frames f$s.gif f$s-copy.gif || fail "f$s.gif: the copy is not the same animation in Pillow"
  [ -n "$have_giftext" ] && { details giftext f$s.gif f$s-copy.gif || fail "f$s.gif: giftext reads another copy"; }
done
# The copy's copy is the copy, byte for byte: nothing is lost or added
# on the way through.
out=$(run copy f5-copy.gif f5-again.gif) || fail "copy of a copy: $out"
cmp -s f5-copy.gif f5-again.gif || fail "the copy of a copy differs from the copy"
# The comment and loop count in the JSON of a copy.
run info --json f1.gif > f1.json || fail "info --json f1.gif"
run info --json f1-copy.gif > f1-copy.json || fail "info --json f1-copy.gif"
loop=$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))["loopCount"]))' f1.json)
details json f1-copy.json comment='"seed 1"' "loopCount=$loop" || fail "the copy of f1.gif lost its comment or loop count"

# --- gifsicle's details, in info's text and JSON and in a copy.
gifsicle=$(command -v gifsicle || true)
if [ -n "$gifsicle" ]; then
  /usr/bin/python3 - <<'PY' || fail "the frames for gifsicle were not made"
from PIL import Image
for k in range(3):
    im = Image.new("P", (6 + k, 5))
    im.putpalette([10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200] + [0] * (3 * 252))
    im.putdata([(x + y + k) % 4 for y in range(5) for x in range(6 + k)])
    im.save("f%d.gif" % k)
PY
  "$gifsicle" --no-warnings --loopcount=3 --comment "made by gifsicle" --logical-screen 20x12 --background 2 \
    -d 7 --disposal background --transparent 2 --position 3,4 f0.gif \
    -d 12 --disposal previous --no-transparent --position 10,2 f1.gif \
    -d 0 --disposal asis --transparent 1 --position 0,0 f2.gif -o gs.gif || fail "gifsicle failed"
  "$gifsicle" --no-warnings f0.gif -o gs-plain.gif || fail "gifsicle failed"
  out=$(run info --verbose gs.gif) || fail "info gs.gif: $out"
  for line in "  loop count: 3" '  comment: "made by gifsicle"' \
    "  screen: 20 x 12, global colour table 4 entries, colour resolution 8 bits, background 2 (colour index), aspect 0 (not given)"; do
    grep -qxF "$line" <<<"$out" || fail "info gs.gif lacks '$line': $out"
  done
  for part in "page 1: .*, left 3, top 4, .*, transparent index 2, delay 7 \(hundredths of a second\), disposal 2 \(restore the background\), user input 0$" \
              "page 2: .*, left 10, top 2, .*, transparent index none, delay 12 \(hundredths of a second\), disposal 3 \(restore what was there before\), user input 0$" \
              "page 3: .*, left 0, top 0, .*, transparent index 1, delay 0 \(hundredths of a second\), disposal 1 \(left in place\), user input 0$"; do
    grep -qE "$part" <<<"$out" || fail "info gs.gif: no line '$part': $out"
  done
  # At a glance, word for word what gifsicle --info says of the file.
  out=$(run info gs.gif) || fail "info gs.gif: $out"
  [ "$out" == "gs.gif: GIF89a, screen 20 x 12, 3 frames, 0.19 s in all, loop count 3, $(stat -c %s gs.gif) bytes
  comment: \"made by gifsicle\"
  frame 1: 6 x 5 at 3,4, delay 0.07 s, disposal background, transparent index 2, global table
  frame 2: 7 x 5 at 10,2, delay 0.12 s, disposal previous, opaque, global table
  frame 3: 8 x 5 at 0,0, delay 0.00 s, disposal keep, transparent index 1, global table" ] || fail "info gs.gif at a glance: $out"
  # Local tables and interlacing where gifsicle says there are: frames of
  # other palettes than the first's, every second one interlaced.
  /usr/bin/python3 - <<'PY' || fail "the frames of other palettes were not made"
from PIL import Image
for k in range(3):
    im = Image.new("P", (4, 4))
    im.putpalette([(40 * k + c) % 256 for c in range(6)] + [0] * (3 * 254))
    im.putdata([(x + y) % 2 for y in range(4) for x in range(4)])
    im.save("p%d.gif" % k)
PY
  "$gifsicle" --no-warnings p0.gif --interlace p1.gif --no-interlace p2.gif -o tables.gif || fail "gifsicle failed on tables.gif"
  tables=(tables.gif)
  convert=$(command -v convert || true)
  if [ -n "$convert" ] && "$convert" -version 2>/dev/null | grep -q ImageMagick; then
    # ImageMagick gives the frames after the first tables of their own.
    "$convert" -size 4x4 xc:red xc:lime xc:blue -interlace GIF magick-tables.gif && tables+=(magick-tables.gif) ||
      fail "convert failed on magick-tables.gif"
  fi
  locals=0
  for t in "${tables[@]}"; do
    want=$("$gifsicle" --info "$t" | sed -nE 's/^  \+ image #[0-9]+ .*( interlaced)$/+\1/p; s/^  \+ image #.*/+/p; s/^    local color table \[([0-9]+)\].*/ local \1/p' |
           tr -d '\n' | tr '+' '\n' | sed 1d | sed -E 's/^( interlaced)( local [0-9]+)$/\2\1/')
    got=$(run info "$t" | sed -nE 's/^  frame [0-9]+: .*, (global table|local table of ([0-9]+) colours)(, interlaced)?$/\2|\3/p' |
          awk -F'|' '{ line = ""; if ($1 != "") line = " local " $1; if ($2 != "") line = line " interlaced"; print line }')
    [ "$got" == "$want" ] && [ "$(grep -c . <<<"$got")" -ge 1 ] || fail "$t: local tables and interlacing '$got', gifsicle says '$want'"
    locals=$((locals + $(grep -c local <<<"$want")))
  done
  [ -n "$convert" ] && [ "$locals" -eq 0 ] && fail "no file with local tables was checked"
  run info --json gs.gif > gs.json || fail "info --json gs.gif"
  details json gs.json loopCount=3 background=2 comment='"made by gifsicle"' \
    pages.0.left=3 pages.0.top=4 pages.0.transparentIndex=2 pages.0.delay=7 pages.0.disposal=2 pages.0.userInput=0 \
    pages.1.left=10 pages.1.top=2 pages.1.transparentIndex=null pages.1.delay=12 pages.1.disposal=3 \
    pages.2.transparentIndex=1 pages.2.delay=0 pages.2.disposal=1 || fail "info --json gs.gif"
  # A file without any: no loop block, no comment, no graphic control.
  out=$(run info --verbose gs-plain.gif) || fail "info gs-plain.gif: $out"
  grep -qxF "  loop count: none (no loop block: plays once)" <<<"$out" || fail "gs-plain.gif loop: $out"
  grep -qxF "  comment: none" <<<"$out" || fail "gs-plain.gif comment: $out"
  grep -qE "page 1: .*, graphic control none$" <<<"$out" || fail "gs-plain.gif graphic control: $out"
  run info --json gs-plain.gif > plain.json || fail "info --json gs-plain.gif"
  details json plain.json loopCount=null comment=null pages.0.transparentIndex=null pages.0.delay=null \
    pages.0.disposal=null pages.0.userInput=null || fail "info --json gs-plain.gif"
  out=$(run copy gs.gif gs-copy.gif) || fail "copy gs.gif: $out"
  details same-frames gs.gif gs-copy.gif || fail "gs.gif: the copy is not the same animation in Pillow"
  [ -n "$have_giftext" ] && { details giftext gs.gif gs-copy.gif || fail "gs.gif: giftext reads another copy"; }
  # The copy keeps gs.gif's screen, with its margin past the frames' far
  # edges (17x9).
  screen=$(details screen gs.gif)
  [ "$screen" = 20x12 ] || fail "gifsicle made gs.gif with a screen of $screen: the case tests nothing"
  [ "$(details screen gs-copy.gif)" = "$screen" ] \
    || fail "the copy of gs.gif has a screen of $(details screen gs-copy.gif), not $screen"
  out=$(run memcopy gs.gif gs-memcopy.gif) || fail "memcopy gs.gif: $out"
  [ "$(details screen gs-memcopy.gif)" = "$screen" ] \
    || fail "the memory copy of gs.gif has a screen of $(details screen gs-memcopy.gif), not $screen"
  # Without --logical-screen gifsicle makes the screen the frames' reach:
  # the copy keeps it, and every frame whole in it.
  "$gifsicle" --no-warnings -d 7 --position 3,4 f0.gif -d 12 --position 10,2 f1.gif --position 0,0 f2.gif \
    -o gs-reach.gif || fail "gifsicle failed"
  out=$(run copy gs-reach.gif gs-reach-copy.gif) || fail "copy gs-reach.gif: $out"
  screen=$(details screen gs-reach.gif)
  [ "$screen" = 17x9 ] || fail "gifsicle made gs-reach.gif with a screen of $screen: the case tests nothing"
  [ "$(details screen gs-reach-copy.gif)" = "$screen" ] \
    || fail "the copy of gs-reach.gif has a screen of $(details screen gs-reach-copy.gif), not $screen"
  details same-frames gs-reach.gif gs-reach-copy.gif || fail "gs-reach.gif: the copy is not the same animation in Pillow"
  [ -n "$have_giftext" ] && { details giftext gs-reach.gif gs-reach-copy.gif || fail "gs-reach.gif: giftext reads another copy"; }
  out=$(run export --composite gs.gif all gs) || fail "export --composite gs.gif: $out"
  details composite gs.gif gs/page-00{1,2,3}.png || fail "gs.gif: --composite frames are not Pillow's"
else
  skipped+=("gifsicle is not installed (package gifsicle)")
fi

# --- the transparent index as tRNS, and back.
makegif cases . || fail "the fixed cases were not made"
out=$(run export clear.gif 1 clear.png) || fail "export clear.gif: $out"
details trns clear.png 5 || fail "clear.gif: the PNG does not mark index 5 alone"
out=$(run export clear.gif 2 opaque.png) || fail "export clear.gif 2: $out"
details trns opaque.png none || fail "a page without a transparent index got a tRNS"
out=$(run import -o clear-again.gif clear.png opaque.png) || fail "import of the exports: $out"
run info --json clear-again.gif > clear.json || fail "info --json clear-again.gif"
details json clear.json pages.0.transparentIndex=5 pages.1.transparentIndex=null pages.1.delay=null \
  || fail "import did not take the tRNS as the transparent index"
out=$(run export clear-again.gif 1 clear-again.png) || fail "export clear-again.gif: $out"
cmp -s clear.png clear-again.png || fail "export, import, export of a transparent page wrote another PNG"

# --- import --delay and --loop, as Pillow reads them.
out=$(run import --delay 25 --loop 0 -o anim.gif clear.png opaque.png) || fail "import --delay --loop: $out"
details pillow-info anim.gif > anim.txt || fail "Pillow cannot read anim.gif"
grep -qF "loop 0 " anim.txt || fail "import --loop 0: Pillow reads $(cat anim.txt)"
[ "$(grep -c "duration 250 " anim.txt)" -eq 2 ] || fail "import --delay 25: Pillow reads $(cat anim.txt)"
run info --json anim.gif > anim.json || fail "info --json anim.gif"
details json anim.json loopCount=0 pages.0.delay=25 pages.1.delay=25 pages.0.transparentIndex=5 \
  pages.1.disposal=0 || fail "import --delay --loop"
for bad in "--delay x" "--delay 65536" "--loop -1" "--loop 7x"; do
  read -r -a words <<<"$bad"
  out=$(run import "${words[@]}" -o refused.gif opaque.png)
  [ $? -eq 2 ] || fail "import $bad was not a usage error: $out"
done
[ -e refused.gif ] && fail "a refused import option wrote a file"

finish
