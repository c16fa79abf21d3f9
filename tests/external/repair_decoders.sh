#!/usr/bin/env bash
# What kavgif repair writes of damaged files, with and without --partial,
# opened by giflib (DGifSlurp), Pillow and ImageMagick: each reads every
# page the driver shows. The files: damagedgifs.py's small fixtures, and a
# Pillow animation of 57 frames zeroed at three places.
# usage: repair_decoders.sh WORKDIR KAVGIF GIFSLURP
set -u
work=$1 kavgif=$2 gifslurp=$3
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null || ! command -v identify >/dev/null; then
  echo "skipped: Pillow for /usr/bin/python3 or ImageMagick's identify is missing"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
python3 "$here/../tools/damagedgifs.py" . >cases.txt || exit 1
/usr/bin/python3 - <<'PY' || exit 1
from PIL import Image
frames = [Image.new("P", (40, 30)) for _ in range(57)]
for n, f in enumerate(frames):
    f.putpalette([v for i in range(256) for v in (i, (i * 3) & 255, (i * 7) & 255)])
    f.putdata([(x * y + n * 13) % 256 for y in range(30) for x in range(40)])
frames[0].save("anim.gif", save_all=True, append_images=frames[1:], duration=40, loop=0, optimize=False)
d = bytearray(open("anim.gif", "rb").read())
# The length bytes of the image data, walked from the first image on.
p = 13 + (3 * (2 << (d[10] & 7)) if d[10] & 0x80 else 0)
subs = []
while d[p] != 0x3B:
    if d[p] == 0x21:
        p += 2
    else:
        p += 10 + (3 * (2 << (d[p + 9] & 7)) if d[p + 9] & 0x80 else 0) + 1
    while d[p]:
        subs.append(p)
        p += 1 + d[p]
    p += 1
for at in (len(subs) // 4, len(subs) // 2, 3 * len(subs) // 4):
    d[subs[at]] = 0
open("anim3.gif", "wb").write(bytes(d))
PY
echo "anim3.gif zero - -" >>cases.txt

pillow_frames() {
  /usr/bin/python3 -c '
import sys
from PIL import Image
im = Image.open(sys.argv[1]); n = 0
while True:
    im.load(); n += 1
    try: im.seek(im.tell() + 1)
    except EOFError: break
print(n)' "$1"
}

checked=0
while read -r name _ _ _; do
  for mode in plain partial; do
    out=repaired-$mode-$name
    opt=(); [ $mode = partial ] && opt=(--partial)
    "$kavgif" repair "${opt[@]}" "$name" "$out" >/dev/null 2>&1 || continue
    pages=$("$kavgif" info --verbose "$out" 2>&1 | sed -n 's/^  pages: //p')
    g=$("$gifslurp" "$out" 2>&1) || fail "$out: giflib refuses it: $g"
    p=$(pillow_frames "$out" 2>&1) || fail "$out: Pillow refuses it: $p"
    m=$(identify "$out" 2>&1) || fail "$out: ImageMagick refuses it: $m"
    m=$(grep -c "^$out" <<<"$m")
    [ "$g" = "$pages" ] && [ "$p" = "$pages" ] && [ "$m" = "$pages" ] ||
      fail "$out: $pages pages; giflib reads $g, Pillow $p, ImageMagick $m"
    checked=$((checked + 1))
  done
done <cases.txt
[ "$checked" -ge 15 ] || fail "only $checked repaired files to check"
echo "ok: $checked repaired files read by giflib, Pillow and ImageMagick"
[ "$failures" -eq 0 ]
