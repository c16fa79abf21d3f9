#!/usr/bin/env bash
# The pixel budget of export and import: files of a few bytes whose headers
# state huge pictures (a 65535 x 65535 screen for --composite, eight
# interlaced 65535 x 65535 pages for -j 4 all, a PNG IHDR and a GIF screen
# of 60000 x 60000 and more for import) refused in words before anything is
# decoded or written; small files just within a small budget set through
# KAVGIF_PIXEL_BUDGET exported, one pixel less refused; the budget raised
# lets them through; -j N waits for room rather than refuses; bad values of
# the variable refused.
# usage: budget_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"
unset KAVGIF_PIXEL_BUDGET

python3 - "$here" <<'PY' || exit 1
import struct, sys, zlib
sys.path.insert(0, sys.argv[1])
from plaingif import literal_lzw_data, sub_blocks

def image(left, top, w, h, interlaced=False, pixels=None):
    data = literal_lzw_data(2, pixels if pixels is not None else [1] * (w * h))
    return (b"," + struct.pack("<HHHHB", left, top, w, h, 0x40 if interlaced else 0) + bytes([2]) +
            sub_blocks(data))

def gif(path, screen, blocks, table=b""):
    packed = 0x81 if table else 0
    with open(path, "wb") as f:
        f.write(b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], packed, 0, 0) + table +
                b"".join(blocks) + b";")

def png(path, w, h):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 1, 3, 0, 0, 0)) +
                chunk(b"PLTE", b"\0\0\0\xff\xff\xff") + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))

table = bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])
# The bombs: each header states billions of pixels, the data one pixel.
gif("screen.gif", (65535, 65535), [image(0, 0, 1, 1, pixels=[1])])
gif("pages.gif", (65535, 65535), [b"," + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0x40) + b"\x02\x02\x44\x01\x00"] * 8)
png("wide.png", 60000, 60000)
with open("wide.pgm", "wb") as f:
    f.write(b"P5\n60000 60000\n255\n" + bytes(64))
# Six 40 x 30 pages (1200 pixels) on a 40 x 30 screen, every second
# interlaced.
gif("six.gif", (40, 30), [image(0, 0, 40, 30, k % 2 == 1, [(k + x) % 4 for x in range(1200)]) for k in range(6)],
    table)
# A 10 x 10 page, then a 20 x 10 page that puts back what it covers
# (disposal 3), on a 40 x 30 screen: page 2 is drawn beside the screen and
# the 20 x 10 kept to put back.
control = b"\x21\xf9\x04" + bytes([3 << 2]) + b"\x00\x00\x00\x00"
gif("restore.gif", (40, 30), [image(0, 0, 10, 10), control, image(0, 0, 20, 10)], table)
PY

budget="is more than the pixel budget of"
raise="; set KAVGIF_PIXEL_BUDGET to raise it"
# WHAT-IT-SAYS ARGS...: the tool exits 1 and says it.
refused() {
  local says=$1
  shift
  if out=$(run "$@"); then fail "$* succeeded: $out"; return; fi
  grep -qF -- "$says" <<<"$out" || fail "$* says: $out"
}

# The bombs, under the default budget: refused by name and size, nothing made.
[ "$(stat -c %s screen.gif)" -lt 64 ] || fail "screen.gif is not a tiny file"
refused "screen.gif: its logical screen: 65535x65535 pixels (4294836225) $budget 268435456$raise" \
  export --composite screen.gif 1 c.png
refused "its logical screen: 65535x65535 pixels (4294836225)" export --composite screen.gif all c
refused "pages.gif: page 1: 65535x65535 pixels (4294836225) $budget 268435456$raise" export -j 4 pages.gif all d
refused "pages.gif: page 1: 65535x65535 pixels" export -j 1 pages.gif all d
refused "pages.gif: page 5: 65535x65535 pixels (4294836225)" export pages.gif 5 p.png
refused "wide.png: cannot read the image: 60000x60000 pixels (3600000000) $budget 268435456$raise" \
  import -o i.gif wide.png
refused "wide.pgm: cannot read the image: 60000x60000 pixels (3600000000)" import -o i.gif wide.pgm
refused "screen.gif: cannot read the image: 65535x65535 pixels (4294836225)" import -o i.gif screen.gif
for made in c.png c d p.png i.gif; do [ -e $made ] && fail "$made was made for a refused command"; done

# Just within a small budget works; one pixel less is refused, nothing made.
KAVGIF_PIXEL_BUDGET=1200 run export six.gif 2 two.png >/dev/null || fail "a 1200-pixel page in a budget of 1200"
[ -s two.png ] || fail "two.png was not written"
KAVGIF_PIXEL_BUDGET=1199 refused "six.gif: page 2: 40x30 pixels (1200) $budget 1199$raise" export six.gif 2 no.png
KAVGIF_PIXEL_BUDGET=1200 run import -o back.gif two.png >/dev/null || fail "import of 1200 pixels in a budget of 1200"
KAVGIF_PIXEL_BUDGET=1199 refused "two.png: cannot read the image: 40x30 pixels (1200) $budget 1199" import -o no.gif two.png
# --composite holds the screen beside the page drawn: 2400 for page 1.
KAVGIF_PIXEL_BUDGET=2400 run export --composite six.gif 1 screen1.png >/dev/null || fail "--composite in 2400"
KAVGIF_PIXEL_BUDGET=2399 refused "six.gif: page 1 drawn on its logical screen: 40x30 + 40x30 pixels (2400) $budget 2399" \
  export --composite six.gif 3 no.png
# ... and the part of a page that its disposal puts back.
KAVGIF_PIXEL_BUDGET=1600 run export --composite restore.gif 2 restore2.png >/dev/null || fail "--composite in 1600"
KAVGIF_PIXEL_BUDGET=1599 refused "page 2 drawn on its logical screen: 40x30 + 20x10 + 20x10 pixels (1600) $budget 1599" \
  export --composite restore.gif 2 no.png
KAVGIF_PIXEL_BUDGET=1599 refused "40x30 + 20x10 + 20x10 pixels (1600)" export --composite restore.gif all no
for made in no.png no.gif no; do [ -e $made ] && fail "$made was made for a refused command"; done

# -j 4 in a budget of one page at a time waits for room: the files and
# messages of -j 1. With a page over the budget nothing is exported.
out=$(run export -j 1 six.gif all one) || fail "export -j 1 six.gif: $out"
for b in 1200 2400 3599 7200; do
  got=$(KAVGIF_PIXEL_BUDGET=$b run export -j 4 six.gif all one) || fail "-j 4 in a budget of $b: $got"
  [ "$got" = "$out" ] || fail "-j 4 in a budget of $b says: $got"
  KAVGIF_PIXEL_BUDGET=$b run export -j 4 six.gif all j$b >/dev/null
  diff -r one j$b >/dev/null || fail "-j 4 in a budget of $b writes other files: $(diff -rq one j$b)"
done
[ "$(ls one | wc -l)" = 6 ] || fail "export all of six.gif left: $(ls one)"
KAVGIF_PIXEL_BUDGET=1199 refused "six.gif: page 1: 40x30 pixels (1200) $budget 1199" export -j 4 six.gif all none
[ -e none ] && fail "a directory was made for a refused export all"

# The budget raised lets through what it refused; set empty it is the
# default; the largest value 64 bits hold is taken.
KAVGIF_PIXEL_BUDGET=1199000 run export six.gif 2 raised.png >/dev/null && cmp -s two.png raised.png \
  || fail "the raised budget does not export page 2 as it was"
for b in "" 18446744073709551615; do
  rm -f raised.png
  KAVGIF_PIXEL_BUDGET=$b run export six.gif 2 raised.png >/dev/null && cmp -s two.png raised.png \
    || fail "a budget of '$b' does not export page 2 as it was"
done

# Bad values are refused in words before anything is read or made.
for bad in abc 0 -5 +5 " 5" 5x 1e9 0x10 18446744073709551616 99999999999999999999999; do
  for cmd in "export six.gif 2 bad.png" "import -o bad.gif two.png"; do
    out=$(KAVGIF_PIXEL_BUDGET=$bad run $cmd)
    rc=$?
    [ $rc = 2 ] || fail "KAVGIF_PIXEL_BUDGET='$bad' $cmd exits $rc: $out"
    grep -qF "KAVGIF_PIXEL_BUDGET is '$bad'" <<<"$out" || fail "KAVGIF_PIXEL_BUDGET='$bad' $cmd says: $out"
  done
done
for made in bad.png bad.gif; do [ -e $made ] && fail "$made was made under a bad budget"; done

# What the help says of it.
out=$(run --help | tr -s ' \n' '  ') || fail "--help"
grep -qF "KAVGIF_PIXEL_BUDGET" <<<"$out" || fail "--help does not name KAVGIF_PIXEL_BUDGET"
grep -qF "default 268435456" <<<"$out" || fail "--help does not give the default budget"

finish
