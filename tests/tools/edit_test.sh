#!/usr/bin/env bash
# kavgif edit and join: frames chosen, ordered and timed with their LZW
# bytes untouched; crop, flip, rotate and resize against a reference done
# here on the indexes and against Pillow's frames; giflib decodes what was
# written; bad values refused with nothing written; join's frames with
# their colours and bytes.
# usage: edit_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
# Exits 77 (skipped) without Pillow, or when giftext is missing and
# everything else passed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"

require_pillow
check() { pyrun "$here/editgif.py" "$@"; }
makegif() { pyrun "$here/detailsgif.py" "$@"; }
have_giftext=$(command -v giftext || true)
[ -n "$have_giftext" ] || skipped+=("giflib's giftext is not installed (package giflib-tools)")
# giflib reads every block and decodes every pixel of the file.
giflib_reads() {
  [ -z "$have_giftext" ] && return 0
  giftext -p "$1" >/dev/null 2>&1 || fail "giflib cannot decode $1"
}

# Animations of 2 to 7 frames on screens of 8 to 40 pixels, with local and
# global tables, frames off the corner and graphic control or none; the
# r ones interlace some frames.
seeds=$(seq 1 6)
for s in $seeds; do
  makegif random f$s.gif $s flat || fail "random GIF $s not made"
  makegif random r$s.gif $s || fail "random GIF $s not made"
done
frames_of() { /usr/bin/python3 -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).n_frames)' "$1"; }
n=$(frames_of f2.gif)
[ "$n" -ge 3 ] || fail "f2.gif has $n frames: the cases below want 3 at least"
last=$n

# --- which frames, in which order: each kept byte for byte.
while IFS='|' read -r options want; do
  read -ra words <<<"$options"
  out=$(run edit f2.gif -o sel.gif "${words[@]}") || { fail "edit $options: $out"; continue; }
  grep -qE "^sel.gif: [0-9]+ frame\(s\) written$" <<<"$out" || fail "edit $options says: $out"
  check kept f2.gif sel.gif "$want" || fail "edit $options did not keep frames $want"
  giflib_reads sel.gif
done <<EOF2
--frames 3,1-2|3,1,2
--frames reverse|$(seq -s, "$last" -1 1)
--frames 2-,reverse|$(seq -s, "$last" -1 2)
--frames 1-2,reverse,3|2,1,3
--frames 3-1|3,2,1
--frames 1,1,2|1,1,2
--drop 2|1,$(seq -s, 3 "$last")
--frames 3,2,1 --drop 2-2|3,1
--frames=2 -o other.gif --output sel.gif|2
EOF2
# Pillow sees the chosen frames as the source shows them where no frame
# before them differs: the first ones, in order.
out=$(run edit f2.gif -o first.gif --frames 1-2) || fail "edit --frames 1-2: $out"
[ "$(frames_of first.gif)" = 2 ] || fail "Pillow sees $(frames_of first.gif) frames in first.gif"

# --- delays, loop and comment: the frames' bytes stay as they were.
# plain.gif: three frames without a graphic control block, no loop, no
# comment.
PYTHONPATH=$here /usr/bin/python3 - <<'PY' || fail "plain.gif was not made"
from detailsgif import write
table = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
write("plain.gif", (5, 4), [{"left": 0, "top": 0, "width": 5, "height": 4,
                             "pixels": [(x * y + k) % 4 for y in range(4) for x in range(5)]} for k in range(3)],
      gct=table)
PY
while IFS='|' read -r source options want; do
  read -ra words <<<"$options"
  out=$(run edit "$source" -o timed.gif "${words[@]}") || { fail "edit $source $options: $out"; continue; }
  got=$(check summary timed.gif)
  [ "$got" = "$want" ] || fail "edit $source $options: '$got', not '$want'"
  check kept "$source" timed.gif 1,2,3 || fail "edit $source $options changed a frame's bytes"
done <<EOF2
plain.gif|--delay 7|loop none comment none delays 7 7 7
plain.gif|--delay 3:10|loop none comment none delays none none 10
plain.gif|--delay 5,2-3:0,3:65535|loop none comment none delays 5 0 65535
plain.gif|--loop 0 --comment hello|loop 0 comment hello delays none none none
plain.gif|--loop=65535|loop 65535 comment none delays none none none
EOF2
out=$(run edit plain.gif -o looped.gif --loop 4 --comment "two words" --delay 9) || fail "edit --loop: $out"
[ "$(check summary looped.gif)" = "loop 4 comment two words delays 9 9 9" ] || fail "looped.gif: $(check summary looped.gif)"
out=$(run edit looped.gif -o unlooped.gif --no-loop --no-comment) || fail "edit --no-loop --no-comment: $out"
[ "$(check summary unlooped.gif)" = "loop none comment none delays 9 9 9" ] || fail "unlooped.gif: $(check summary unlooped.gif)"
# Pillow reads the times and the loop.
/usr/bin/python3 - looped.gif <<'PY' || fail "Pillow reads another loop or duration in looped.gif"
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.info.get("loop") == 4, im.info
for k in range(im.n_frames):
    im.seek(k)
    assert im.info.get("duration") == 90, (k, im.info)
PY
# Nothing asked: every frame, detail and byte of a frame as it was (a
# file without a global table among them, whose background names nothing).
for s in $seeds; do
  out=$(run edit f$s.gif -o same.gif) || fail "edit f$s.gif with no option: $out"
  check kept f$s.gif same.gif "$(seq -s, 1 "$(frames_of f$s.gif)")" || fail "edit f$s.gif with no option changed frames"
  pyrun "$here/details.py" same-frames f$s.gif same.gif || fail "edit f$s.gif with no option shows another animation"
done

# --- crop, flip, rotate, resize: the indexes moved as the reference moves
# them, Pillow's frames turned as Pillow turns them, unchanged frames'
# bytes (and interlace) kept, frames coded again progressive.
for s in $seeds; do
  for g in f$s.gif r$s.gif; do
    for op in "--flip h|flip-h" "--flip v|flip-v" "--rotate 90|rot90" "--rotate 180|rot180" "--rotate 270|rot270" \
              "--crop 3,2,6x5|crop:3,2,6,5" "--crop 4x3+1+2|crop:1,2,4,3" "--crop 0,0,9999x9999|crop:0,0,9999,9999" \
              "--crop 0,0,1x1|crop:0,0,1,1"; do
      read -ra words <<<"${op%|*}"
      out=$(run edit "$g" -o t.gif "${words[@]}") || { fail "edit $g ${op%|*}: $out"; continue; }
      check geometry "$g" t.gif "${op#*|}" >kept.txt || fail "edit $g ${op%|*}: $(cat kept.txt)"
      check pillow "$g" t.gif "${op#*|}" >pillow.txt || fail "edit $g ${op%|*}: Pillow shows other frames: $(cat pillow.txt)"
      giflib_reads t.gif
    done
    # Resized two and three times: Pillow's nearest neighbour is exact there.
    screen=$(pyrun "$here/details.py" screen "$g")
    w=$((${screen%x*} * 2)) h=$((${screen#*x} * 3))
    out=$(run edit "$g" -o t.gif --resize ${w}x$h) || fail "edit $g --resize: $out"
    check geometry "$g" t.gif resize:$w,$h >/dev/null || fail "edit $g --resize ${w}x$h: the indexes are not the reference's"
    check pillow "$g" t.gif resize:$w,$h || fail "edit $g --resize ${w}x$h: Pillow shows other frames"
    # Smaller, and of another shape: the reference alone.
    out=$(run edit "$g" -o t.gif --resize 7x_) || fail "edit $g --resize 7x_: $out"
    h=$(( (7 * ${screen#*x} + ${screen%x*} / 2) / ${screen%x*} ))
    [ "$(pyrun "$here/details.py" screen t.gif)" = 7x$h ] || fail "--resize 7x_ of $screen made $(pyrun "$here/details.py" screen t.gif)"
    check geometry "$g" t.gif resize:7,$h >/dev/null || fail "edit $g --resize 7x_: the indexes are not the reference's"
    giflib_reads t.gif
  done
done
# A frame whose LZW code size is larger than its table needs (8 for 4
# colours) is decoded and coded again at its own size.
PYTHONPATH=$here /usr/bin/python3 - <<'PY' || fail "wide.gif was not made"
import struct
from plaingif import literal_lzw_data, sub_blocks
pixels = [(x + 2 * y) % 4 for y in range(5) for x in range(7)]
gif = b"GIF89a" + struct.pack("<HHBBB", 7, 5, 0xF1, 0, 0) + bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
gif += b"," + struct.pack("<HHHHB", 0, 0, 7, 5, 0) + bytes([8]) + sub_blocks(literal_lzw_data(8, pixels)) + b";"
open("wide.gif", "wb").write(gif)
PY
for op in "--flip h|flip-h" "--rotate 90|rot90" "--crop 1,1,3x3|crop:1,1,3,3"; do
  read -ra words <<<"${op%|*}"
  out=$(run edit wide.gif -o t.gif "${words[@]}") || { fail "edit wide.gif ${op%|*}: $out"; continue; }
  check geometry wide.gif t.gif "${op#*|}" >kept.txt || fail "edit wide.gif ${op%|*}: $(cat kept.txt)"
  check pillow wide.gif t.gif "${op#*|}" >pillow.txt || fail "edit wide.gif ${op%|*}: Pillow: $(cat pillow.txt)"
done

# A crop that holds a flat file's whole screen changes no pixel: every
# frame keeps its bytes.
out=$(run edit f4.gif -o whole.gif --crop 0,0,65534x65534) || fail "edit --crop of the whole screen: $out"
check geometry f4.gif whole.gif crop:0,0,65534,65534 >kept.txt || fail "whole screen crop: $(cat kept.txt)"
grep -qE "^([0-9]+) of \1 frames kept their LZW bytes$" kept.txt || fail "a whole screen crop coded frames again: $(cat kept.txt)"
# Flipped twice is the source again, pixel for pixel.
run edit f5.gif -o once.gif --flip h >/dev/null && run edit once.gif -o twice.gif --flip h >/dev/null \
  || fail "edit --flip h twice"
pyrun "$here/details.py" same-frames f5.gif twice.gif || fail "flipped twice is not the source"
# All at once, in the order crop, flip, rotate, resize.
out=$(run edit f6.gif -o all.gif --resize 8x6 --rotate 90 --flip v --crop 1,1,6x4) || fail "edit, all four: $out"
run edit f6.gif -o s1.gif --crop 1,1,6x4 >/dev/null && run edit s1.gif -o s2.gif --flip v >/dev/null &&
  run edit s2.gif -o s3.gif --rotate 90 >/dev/null && run edit s3.gif -o s4.gif --resize 8x6 >/dev/null || fail "edit step by step"
pyrun "$here/details.py" same-frames s4.gif all.gif || fail "the four edits at once differ from one after the other"

# --- bad values: exit 2, and a file already at OUT stays as it was.
echo kept >bad.gif
while read -r options; do
  read -ra words <<<"$options"
  out=$(run edit f2.gif "${words[@]}")
  [ $? -eq 2 ] || fail "edit $options: not a usage error: $out"
  grep -q "kavgif: edit: " <<<"$out" || fail "edit $options says no reason: $out"
  [ "$(cat bad.gif)" = kept ] || fail "edit $options wrote over bad.gif"
done <<EOF2
-o bad.gif --frames 0
-o bad.gif --frames x
-o bad.gif --frames 1,,2
-o bad.gif --frames 99
-o bad.gif --frames 2-99
-o bad.gif --drop 99
-o bad.gif --drop reverse
-o bad.gif --drop 1-
-o bad.gif --delay 65536
-o bad.gif --delay 3:
-o bad.gif --delay a:5
-o bad.gif --delay -1
-o bad.gif --delay 4,4,10
-o bad.gif --loop -1
-o bad.gif --loop 65536
-o bad.gif --loop 5 --no-loop
-o bad.gif --comment x --no-comment
-o bad.gif --crop 1,1
-o bad.gif --crop 0,0,0x5
-o bad.gif --crop 5x5+1
-o bad.gif --crop 999,0,5x5
-o bad.gif --crop 0,65535,5x5
-o bad.gif --flip x
-o bad.gif --rotate 45
-o bad.gif --rotate -90
-o bad.gif --resize 0x0
-o bad.gif --resize _x_
-o bad.gif --resize 10
-o bad.gif --resize 65536x2
-o mem:bad.gif
--frames 1
EOF2
# A Windows command line holds at most 32767 characters: no such comment
# reaches the tool there.
if [ ${#emulator[@]} -eq 0 ]; then
  out=$(run edit f2.gif -o bad.gif --comment "$(head -c 65536 /dev/zero | tr '\0' c)")
  [ $? -eq 2 ] || fail "a comment of 65536 bytes was not refused: ${out:0:200}"
  [ "$(cat bad.gif)" = kept ] || fail "a refused comment wrote over bad.gif"
fi

# The pixel budget: a frame to decode, or the screen a resize makes, past
# it is refused in words, nothing written.
for case in "20|--flip h" "268435456|--resize 65535x65535"; do
  read -ra words <<<"${case#*|}"
  out=$(KAVGIF_PIXEL_BUDGET=${case%|*} run edit f2.gif -o bad.gif "${words[@]}")
  [ $? -eq 1 ] || fail "edit ${case#*|} past the budget did not exit with 1: $out"
  grep -qE "f2.gif: page 1: .* is more than the pixel budget of [0-9]+; set KAVGIF_PIXEL_BUDGET to raise it" <<<"$out" \
    || fail "edit ${case#*|} past the budget says: $out"
  [ "$(cat bad.gif)" = kept ] || fail "edit ${case#*|} past the budget wrote over bad.gif"
done

# --- OUT as IN, standard input and output.
cp f6.gif inplace.gif
run edit f6.gif -o reversed.gif --frames reverse --rotate 180 >/dev/null || fail "edit f6.gif"
out=$(run edit inplace.gif -o inplace.gif --frames reverse --rotate 180) || fail "edit in place: $out"
cmp -s inplace.gif reversed.gif || fail "the edit in place differs from the edit to another file"
"${emulator[@]}" "$kavgif" edit - -o - --frames 2,1 <f2.gif >piped.gif 2>piped.txt || fail "edit - -o -: $(cat piped.txt)"
check kept f2.gif piped.gif 2,1 || fail "edit through standard input and output"

# --- a damaged frame: kept as it was where no edit decodes it, refused where one would.
PYTHONPATH=$here /usr/bin/python3 "$here/pagesgif.py" damaged.gif 4 2 || fail "damaged.gif not made"
out=$(run edit damaged.gif -o undamaged.gif --frames 4,1 --delay 5) || fail "edit around a damaged frame: $out"
check kept damaged.gif undamaged.gif 4,1 || fail "the frames around a damaged one changed"
out=$(run edit damaged.gif -o kept-damage.gif --frames 2) || fail "edit of a damaged frame alone: $out"
check kept damaged.gif kept-damage.gif 2 || fail "a damaged frame no edit decodes changed"
out=$(run edit damaged.gif -o flipped.gif --flip h)
[ $? -eq 1 ] || fail "edit --flip h of a damaged frame did not exit with 1: $out"
grep -qE "damaged.gif: page 2 is damaged: .*, so it cannot be edited" <<<"$out" || fail "edit of a damaged frame says: $out"
[ -e flipped.gif ] && fail "a refused edit wrote flipped.gif"

# --- join: every frame with its colours and bytes, the largest screen,
# the first file's loop.
for pair in "1 2" "3 4" "5 6" "4 5 6" "2 1"; do
  read -ra ns <<<"$pair"
  ins=() rins=()
  for k in "${ns[@]}"; do ins+=(f$k.gif); rins+=(r$k.gif); done
  out=$(run join -o j.gif "${ins[@]}") || { fail "join ${ins[*]}: $out"; continue; }
  check join j.gif "${ins[@]}" || fail "join ${ins[*]}"
  giflib_reads j.gif
  out=$(run join --output=j.gif "${rins[@]}") || { fail "join ${rins[*]}: $out"; continue; }
  check join j.gif "${rins[@]}" || fail "join ${rins[*]}"
done
# A file without a global table and one with: each frame its own colours
# in Pillow too; a file joined to itself.
out=$(run join -o twice.gif f1.gif f1.gif) || fail "join f1.gif f1.gif: $out"
check join twice.gif f1.gif f1.gif || fail "a file joined to itself"
cp f3.gif grow.gif
out=$(run join -o grow.gif grow.gif f4.gif) || fail "join -o IN IN ...: $out"
check join grow.gif f3.gif f4.gif || fail "join onto its first input"
# Pillow's frames of the joined file are those of its parts where each
# part starts on a clear screen: the first part's.
out=$(run join -o pj.gif f5.gif f6.gif) || fail "join f5.gif f6.gif: $out"
/usr/bin/python3 - f5.gif pj.gif <<'PY' || fail "Pillow shows other frames of f5.gif in its join"
import sys
from PIL import Image
a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])
assert b.n_frames > a.n_frames
for k in range(a.n_frames):
    a.seek(k)
    b.seek(k)
    fa, fb = a.convert("RGBA"), b.convert("RGBA")
    # The join's screen may be larger: the part's frames at its corner.
    assert fb.crop((0, 0) + fa.size).tobytes() == fa.tobytes(), k
PY
# Past 256 frames: every one joined and edited with its bytes.
/usr/bin/python3 "$here/plaingif.py" many.gif 130 4 4 || fail "many.gif not made"
out=$(run join -o many260.gif many.gif many.gif) || fail "join of 260 frames: $out"
check join many260.gif many.gif many.gif || fail "join of 260 frames"
out=$(run edit many260.gif -o many-edit.gif --frames reverse --drop 1) || fail "edit of 260 frames: $out"
check kept many260.gif many-edit.gif "$(seq -s, 260 -1 2)" || fail "edit of 260 frames"
out=$(run join f1.gif f2.gif)
[ $? -eq 2 ] || fail "join without -o was not a usage error: $out"
out=$(run join -o nojoin.gif f1.gif missing.gif)
[ $? -eq 1 ] || fail "join of a missing file did not exit with 1: $out"
grep -q "missing.gif" <<<"$out" || fail "join of a missing file does not name it: $out"
[ -e nojoin.gif ] && fail "a failed join wrote its file"

finish
