#!/usr/bin/env bash
# kavgif import of animations: OUT named by -o and never an input; each
# frame's delay from --delay, --delay-file, --fps or a GIF input's own;
# every frame of a GIF input; frames after the first made small at every
# --optimize level, and Pillow, ImageMagick and giflib showing the frames
# given, see-through pixels and all.
# usage: import_frames_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"

require_pillow
framecheck() { pyrun "$here/framecheck.py" "$@"; }
details() { pyrun "$here/details.py" "$@"; }
framecheck make . || { echo "FAIL: the frames were not made"; exit 1; }
opaque=(op1.png op2.png op3.png op4.png op5.png)
clear=(tr1.png tr2.png tr3.png tr4.png)

# A usage error (exit 2) that says WHAT, and touches no file.
usage() {  # WHAT ARGUMENTS...
  local says=$1 out
  shift
  cp op1.png kept.png
  out=$(run import "$@")
  [ $? -eq 2 ] || fail "import $* was not a usage error: $out"
  grep -qF -- "$says" <<<"$out" || fail "import $* does not say '$says': $out"
  cmp -s op1.png kept.png || fail "import $* changed op1.png"
  [ -e refused.gif ] && fail "import $* wrote refused.gif"
  rm -f refused.gif
}

# --- The command line: OUT by -o, never an input.
usage "-o OUT is missing" op1.png op2.png anim.gif
[ -e anim.gif ] && fail "import without -o wrote anim.gif"
usage "the output op1.png is the input op1.png" -o op1.png op1.png op2.png
usage "is the input op1.png" -o ./op1.png op2.png op1.png
if [ ${#emulator[@]} -eq 0 ]; then
  ln op1.png linked.png
  usage "the output linked.png is the input op1.png" --output linked.png op1.png
fi
usage "--optimize takes a level 0 to 3, not '4'" --optimize 4 -o refused.gif op1.png
out=$(run import --output long.gif "${opaque[@]}") || fail "import --output: $out"
grep -qF "long.gif: 5 page(s) written from 5 image(s)" <<<"$out" || fail "import --output says: $out"

# --- Delays: a list, one for all, a file, frames a second, a GIF's own.
delays() {  # GIF DELAY... : the delays info --json reads, in order
  local gif=$1 k=0 pairs=()
  shift
  run info --json "$gif" > "$gif.json" || { fail "info --json $gif"; return; }
  for d in "$@"; do pairs+=("pages.$k.delay=$d"); k=$((k + 1)); done
  details json "$gif.json" "${pairs[@]}" || fail "$gif: not the delays $*"
}
printf '5\n\n 6 \r\n' > delays.txt
printf '5\nsix\n' > bad-delays.txt
for case in "--delay 4,4,10|4 4 10 10" "--delay 7|7 7 7 7" "--delay-file delays.txt|5 6 6 6" \
            "--fps 30|3 3 3 3" "--fps 0.5|200 200 200 200" "--fps 1000|1 1 1 1" "|10 20 30 40"; do
  read -r -a words <<<"${case%%|*}"
  read -r -a want <<<"${case#*|}"
  if [ "${case%%|*}" = "" ]; then inputs=(in.gif); else inputs=(op1.png op2.png op3.png op5.png); fi
  out=$(run import "${words[@]}" -o delays.gif "${inputs[@]}") || { fail "import ${case%%|*}: $out"; continue; }
  delays delays.gif "${want[@]}"
done
out=$(run import --delay 3 -o delays.gif in.gif) || fail "import --delay 3 of a GIF: $out"
delays delays.gif 3 3 3 3
usage "--delay takes hundredths of a second" --delay 1,,2 -o refused.gif op1.png
usage "--delay takes hundredths of a second" --delay 65536 -o refused.gif op1.png
usage "--fps takes frames a second" --fps 0 -o refused.gif op1.png
usage "--fps takes frames a second" --fps fast -o refused.gif op1.png
usage "give one of --delay, --delay-file and --fps" --delay 1 --fps 2 -o refused.gif op1.png
usage "bad-delays.txt:2: a delay is hundredths of a second, 0 to 65535, not 'six'" \
  --delay-file bad-delays.txt -o refused.gif op1.png
usage "3 delays given for 2 frame(s)" --delay 1,2,3 -o refused.gif op1.png op2.png

# --- Frames made small: every level shows the frames given.
for level in 0 1 2 3; do
  out=$(run import --optimize $level -o op-$level.gif "${opaque[@]}") || { fail "import -O$level: $out"; continue; }
  framecheck op-$level.gif "${opaque[@]}" || fail "--optimize $level: the decoders show other frames"
  out=$(run import --optimize $level -o tr-$level.gif "${clear[@]}") || { fail "import -O$level: $out"; continue; }
  framecheck tr-$level.gif "${clear[@]}" || fail "--optimize $level: see-through frames show otherwise"
  out=$(run import --optimize $level -o many-$level.gif many?.png) || { fail "import -O$level: $out"; continue; }
  framecheck many-$level.gif many?.png || fail "--optimize $level: frames of many colours show otherwise"
done
# Whole frames at 0; after the first only the changed rectangle above,
# a frame that changes nothing 1 x 1.
framecheck pages op-0.gif > pages-0.txt
[ "$(grep -c '^0 0 40 30 ' pages-0.txt)" -eq 5 ] || fail "--optimize 0 wrote frames not whole: $(cat pages-0.txt)"
framecheck pages op-1.gif > pages-1.txt
sed -n 2p pages-1.txt | grep -q '^3 5 13 8 ' || fail "frame 2 is not its changed rectangle: $(cat pages-1.txt)"
sed -n 4p pages-1.txt | grep -q '^0 0 1 1 ' || fail "an unchanged frame is not 1 x 1: $(cat pages-1.txt)"
[ "$(stat -c %s op-1.gif)" -lt "$(stat -c %s op-0.gif)" ] || fail "--optimize 1 is no smaller than 0"
[ "$(stat -c %s op-2.gif)" -le "$(stat -c %s op-1.gif)" ] || fail "--optimize 2 is larger than 1"
[ "$(stat -c %s op-3.gif)" -le "$(stat -c %s op-2.gif)" ] || fail "--optimize 3 is larger than 2"
# Pixels that turn see-through again: the frame before them is disposed of.
framecheck pages tr-2.gif > pages-tr.txt
grep -q ' 2 [0-9]*$' pages-tr.txt || fail "no frame is disposed of: $(cat pages-tr.txt)"
cmp -s op-2.gif long.gif || fail "the default is not --optimize 2"

# A first frame see-through about its shown pixels is written as their
# rectangle, on a screen of the frames' size; every decoder shows it so.
/usr/bin/python3 - <<'PY' || fail "the margin frames were not made"
from PIL import Image, ImageDraw
for k in range(3):
    im = Image.new("RGBA", (40, 30), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rectangle([8 + 3 * k, 6, 20 + 3 * k, 18], fill=(200, 30, 30, 255))
    d.rectangle([12, 10 + k, 30, 22 + k], fill=(30, 30, 200, 255))
    im.save("margin%d.png" % (k + 1))
PY
for level in 0 1 2 3; do
  out=$(run import --optimize $level -o margin-$level.gif margin1.png margin2.png margin3.png) ||
    { fail "import -O$level of margins: $out"; continue; }
  framecheck margin-$level.gif margin1.png margin2.png margin3.png || fail "--optimize $level: a cut first frame shows otherwise"
  first=$(framecheck pages margin-$level.gif | head -n 1)
  if [ $level -eq 0 ]; then want="0 0 40 30 "; else want="8 6 23 17 "; fi
  case $first in "$want"*) ;; *) fail "--optimize $level: the first frame is $first, not $want";; esac
  run info margin-$level.gif | grep -qF "screen 40 x 30" || fail "--optimize $level: the screen is not the frames' size"
done

# A cut between two scenes of many colours, none in common: the first
# scene's frames on the global table, the second's on a table of their
# own; the decoders show every frame as the tool's own decoder does.
/usr/bin/python3 - <<'PY' || fail "the scene frames were not made"
from PIL import Image
for k in range(5):
    im = Image.new("RGB", (64, 48))
    second = k >= 3
    im.putdata([(128 + 2 * ((x + k) % 64), y, 0) if second else (0, 4 * ((x + k) % 64), 128 + 2 * y)
                for y in range(48) for x in range(64)])
    im.save("scene%d.png" % (k + 1))
PY
scenes=(scene1.png scene2.png scene3.png scene4.png scene5.png)
if out=$(run import -o scenes.gif "${scenes[@]}"); then
  run info scenes.gif > scenes.txt
  grep -q "frame 2: .*global table" scenes.txt || fail "the first scene does not keep the global table: $(cat scenes.txt)"
  grep -q "frame 4: .*local table of" scenes.txt || fail "the second scene has no table of its own: $(cat scenes.txt)"
  rm -rf scenes.out
  mkdir scenes.out
  out=$(run export --composite scenes.gif all scenes.out) || fail "export of the scenes: $out"
  framecheck scenes.gif scenes.out/page-00{1,2,3,4,5}.png || fail "the decoders show the scenes otherwise"
  # The second scene's frames share one palette: the last's colours are among the fourth's.
  run export scenes.gif 4 scene-4.png >/dev/null && run export scenes.gif 5 scene-5.png >/dev/null ||
    fail "export of the second scene's pages"
  /usr/bin/python3 -c 'import sys
from PIL import Image
def colours(name):
    im = Image.open(name)
    p = im.getpalette()
    return {tuple(p[3 * i:3 * i + 3]) for i in set(im.getdata())}
sys.exit(0 if colours(sys.argv[2]) <= colours(sys.argv[1]) else 1)' scene-4.png scene-5.png ||
    fail "the second scene's frames have palettes of their own"
else
  fail "import of two scenes: $out"
fi

# --- Every frame of a GIF input, from a file, from standard input, beside
# pictures.
out=$(run import -o frames.gif in.gif) || fail "import of a GIF: $out"
grep -qF "frames.gif: 4 page(s) written from 1 image(s)" <<<"$out" || fail "import of a GIF says: $out"
framecheck frames.gif g1.png g2.png g3.png g4.png || fail "a GIF's frames import to other frames"
"${emulator[@]}" "$kavgif" import -o piped.gif - < in.gif > piped.txt 2>&1 || fail "import - of a GIF: $(cat piped.txt)"
cmp -s piped.gif frames.gif || fail "a GIF on standard input imports to another file"
out=$(run import --delay 5 -o mixed.gif op1.png in.gif op5.png) || fail "import of pictures and a GIF: $out"
framecheck mixed.gif op1.png g1.png g2.png g3.png g4.png op5.png || fail "pictures and a GIF's frames show otherwise"
# Pictures are read ahead of the frames before them: standard input among
# them still comes in its place.
out=$(run import --delay 5 -o piped2.gif op1.png - op5.png < op3.png) || fail "import of - among pictures: $out"
framecheck piped2.gif op1.png op3.png op5.png || fail "a picture on standard input among others shows otherwise"

# A GIF that breaks, or a picture that does not read, among the inputs:
# refused in words, and OUT not made.
head -c 900 in.gif > cut.gif
printf 'not a picture' > text.png
for bad in "cut.gif|a GIF that breaks is not imported" "text.png|cannot read the image"; do
  out=$(run import -o refused.gif op1.png "${bad%%|*}")
  [ $? -eq 1 ] || fail "import of ${bad%%|*} did not fail: $out"
  grep -qF "${bad%%|*}: ${bad#*|}" <<<"$out" || fail "import of ${bad%%|*} does not say '${bad#*|}': $out"
  [ -e refused.gif ] && fail "import of ${bad%%|*} wrote refused.gif"
  rm -f refused.gif
done

finish
