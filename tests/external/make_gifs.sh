#!/usr/bin/env bash
# Makes the GIFs of the external decoder tests with tools nobody here wrote:
# ImageMagick's convert, Pillow (Debian's /usr/bin/python3), giflib's
# gifbuild, gifsicle and netpbm's pamtogif. Every tool runs with fixed arguments into OUT. OUT/made.txt gets
# one line per maker, "NAME ok" or "NAME missing: why", which the tests read
# to skip the files of a missing maker. A maker that is there but fails
# fails the script. COPIES, where the tests put their copies, is emptied.
# usage: make_gifs.sh OUT [COPIES]
set -u
out=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 2 ]; then rm -rf "$2" || exit 1; fi
rm -rf "$out" && mkdir -p "$out" || exit 1
cd "$out" || exit 1
: > made.txt
failures=0

made() { echo "$1 ok" >> made.txt; }
missing() { echo "$1 missing: $2" >> made.txt; echo "skipping $1: $2"; }
run() {
  if ! "$@"; then echo "FAIL: $*" >&2; failures=$((failures + 1)); fi
}

convert=$(command -v convert || true)
if [ -n "$convert" ] && "$convert" -version 2>/dev/null | grep -q ImageMagick; then
  run "$convert" -size 33x17 pattern:checkerboard -monochrome im-1bit.gif
  run "$convert" -seed 3 -size 25x25 plasma: -colors 16 im-4bit.gif
  run "$convert" -seed 5 -size 64x48 plasma: -colors 256 im-8bit.gif
  run "$convert" -seed 7 -size 40x30 plasma: -colors 200 -interlace GIF im-interlaced.gif
  # Local colour tables on frames at offsets, graphic control, loop and comment.
  run "$convert" -comment "made by ImageMagick" -delay 10 -loop 0 -size 16x12 xc:red \
    '(' -size 8x6 gradient:blue-yellow -repage +5+3 ')' -dispose Background \
    '(' -seed 2 -size 10x7 plasma: -colors 6 -repage +1+4 ')' im-anim.gif
  made imagemagick
else
  missing imagemagick "ImageMagick's convert is not installed (package imagemagick)"
fi

if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  run /usr/bin/python3 "$here/make_pillow_gifs.py" .
  made pillow
else
  missing pillow "Pillow is not installed for /usr/bin/python3 (package python3-pil)"
fi

gifbuild=$(command -v gifbuild || true)
if [ -n "$gifbuild" ]; then
  for f in local interlaced; do
    run "$gifbuild" < "$here/gifbuild-$f.txt" > "gl-$f.gif"
  done
  made giflib
else
  missing giflib "giflib's gifbuild is not installed (package giflib-tools)"
fi

# gifsicle rewrites an image that uses only the first four colours of an
# 8-colour global table with LZW code size 2, below the table's 3 bits.
gifsicle=$(command -v gifsicle || true)
if [ -z "$gifsicle" ]; then
  missing gifsicle "gifsicle is not installed (package gifsicle)"
elif [ -z "$gifbuild" ]; then
  missing gifsicle "its input is made by giflib's gifbuild, which is not installed (package giflib-tools)"
else
  run "$gifbuild" < "$here/gifbuild-eight.txt" > gs-input.gif
  run "$gifsicle" --no-warnings gs-input.gif -o gs-codesize2.gif
  # Every graphic control field, positions, a loop count and a comment.
  # The options for every frame first, then the second frame's own.
  run "$gifbuild" < "$here/gifbuild-local.txt" > gs-frames.gif
  run "$gifsicle" --no-warnings --loopcount=3 --comment "made by gifsicle" --delay 25 --disposal background \
    --transparent 1 --position 2,3 gs-frames.gif -o gs-every.gif
  run "$gifsicle" --no-warnings gs-every.gif '#0' --delay 7 --disposal previous --no-transparent --position 5,1 \
    gs-every.gif '#1' -o gs-details.gif
  rm -f gs-input.gif gs-frames.gif gs-every.gif
  made gifsicle
fi

if command -v pamtogif >/dev/null && command -v ppmpat >/dev/null && command -v pgmramp >/dev/null; then
  run bash -o pipefail -c 'ppmpat -g3 37 21 | pamtogif -quiet > nb-3colour.gif'
  run bash -o pipefail -c 'pgmramp -diagonal 64 40 | pamtogif -quiet -interlace > nb-interlaced.gif'
  made netpbm
else
  missing netpbm "netpbm's ppmpat, pgmramp or pamtogif is not installed (package netpbm)"
fi

# The GIFs Debian's packages installed here, whatever they hold.
find /usr/share /usr/lib -name '*.gif' -type f 2>/dev/null | sort > installed.txt

[ "$failures" -eq 0 ] || { echo "$failures tool run(s) failed"; exit 1; }
ls -l
