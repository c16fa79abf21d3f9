#!/usr/bin/env bash
# kavgif import of each kind of picture it reads itself or checks before
# stb_image: Netpbm of every kind and maxval, 16-bit among them, imported
# with the pixels worked out by pictures.py; pictures that cannot be read
# (broken Netpbm headers and samples, pictures of no pixels, JPEGs whose
# tables are unsafe to decode, PNGs cut inside a chunk, a PSD whose colours
# lie outside its matte: most kept from the fuzzer) refused in words, with
# no sanitizer report and no file left.
# usage: import_formats_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
regressions=$here/../../fuzz/regressions/picture
tool_test_start "$@"

require_pillow
pictures() { pyrun "$here/pictures.py" "$@"; }
pictures formats . || { echo "FAIL: the input pictures were not made"; exit 1; }

# Each good picture: one page, the size and pixels pictures.py gives.
for name in grey16.pgm rgb16.ppm rgb1000.ppm grey100.pgm rgb255.ppm plain300.pgm plain7.ppm plain.pbm raw.pbm \
            empty-idat.png; do
  out=$(run import -o "$name.gif" "$name") || { fail "import $name: $out"; continue; }
  out=$(run export "$name.gif" 1 "$name.png") || { fail "export of $name: $out"; continue; }
  pictures same "$name.png" "$name.want.png" || fail "$name: the page shows other pixels than its samples at 8 bits"
done
# netpbm's own reduction to 8 bits, where it is there, gives the same.
if command -v pamdepth >/dev/null; then
  for name in grey16.pgm rgb16.ppm rgb1000.ppm; do
    pamdepth 255 "$name" > "$name.netpbm.pnm" 2>/dev/null || { fail "pamdepth $name"; continue; }
    pictures same "$name.netpbm.pnm" "$name.want.png" || fail "$name: netpbm reduces it otherwise than pictures.py"
  done
else
  skipped+=("netpbm's pamdepth to check the 8-bit pixels with (package netpbm)")
fi
# Pillow's JPEGs still go to stb_image whole.
for name in baseline.jpg progressive.jpg; do
  out=$(run import -o "$name.gif" "$name") || { fail "import $name: $out"; continue; }
  grep -qF "page 1: width 16, height 16," <<<"$(run info --verbose "$name.gif")" || fail "$name: not a 16 x 16 page"
done

# Pictures that cannot be pages: FILE|WHAT THE TOOL SAYS OF IT.
cp "$regressions"/jpeg-* "$regressions"/png-* "$regressions"/pnm-* "$regressions"/psd-* . || fail "the fuzzer's inputs were not copied"
refused=0
while IFS='|' read -r file says; do
  refused=$((refused + 1))
  rm -f refused.gif
  if out=$(run import -o refused.gif "$file"); then fail "import of $file succeeded: $out"; continue; fi
  grep -qF "kavgif: $file: $says" <<<"$out" || fail "import of $file does not say '$says': $out"
  grep -qE "Sanitizer|runtime error" <<<"$out" && fail "import of $file: a sanitizer report: $out"
  [ -e refused.gif ] && fail "import of $file left refused.gif"
done <<'TABLE'
short16.ppm|cannot read the image: its pixels end before its last row (64 x 64 pixels)
huge16.ppm|cannot read the image: 2147483647x2147483647 pixels (4611686014132420609) is more than the pixel budget of 268435456; set KAVGIF_PIXEL_BUDGET to raise it
wide.pgm|cannot read the image: its width is larger than 2147483647
zero.pgm|cannot read the image: it has no pixels (0 x 4)
maxval0.pgm|cannot read the image: its maxval 0 is not 1 to 65535
maxval70000.pgm|cannot read the image: its maxval 70000 is not 1 to 65535
above.pgm|cannot read the image: a sample of 65535 is above its maxval 1000
cut.ppm|cannot read the image: its header ends before its height
letter.pgm|cannot read the image: a sample is not a number
bits.pbm|cannot read the image: a pixel of its bitmap is neither 0 nor 1
zero-rgb.png|cannot read the image: it has no pixels (0 x 4)
zero-palette.png|cannot read the image: it has no pixels (0 x 4)
zero-width.jpg|cannot read the image: it has no pixels (0 x 16)
jpeg-huffman-counts-over-256|cannot read the image: a Huffman table of 522 codes (a JPEG table holds 256)
codespace.jpg|cannot read the image: a Huffman table with more codes of 1 bits than that many bits hold
jpeg-undefined-huffman-table-1|cannot read the image: a scan uses AC Huffman table 0, which the file does not define before it
jpeg-undefined-huffman-table-2|cannot read the image: a scan uses AC Huffman table 1, which the file does not define before it
jpeg-undefined-quantisation-table-1|cannot read the image: a scan uses quantisation table 1, which the file does not define before it
jpeg-scan-cut-by-marker-1|cannot read the image: not an image it can read (Corrupt JPEG)
png-empty-first-idat|cannot read the image: not an image it can read (PNG not supported: unknown PNG chunk type)
png-chunk-past-the-end-1|cannot read the image: the PNG ends inside a chunk
TABLE
[ "$refused" -eq 21 ] || fail "$refused refused pictures tried, not 21"
# A PSD whose colours off its white matte fall outside a byte, in pixels
# not fully opaque: they are decided by their opacity, with no sanitizer report.
out=$(run import -o psd-matte.gif psd-matte-outside-a-byte-1 2>&1) || fail "import of the PSD: $out"
grep -qE "Sanitizer|runtime error" <<<"$out" && fail "import of the PSD: a sanitizer report: $out"
# Past the budget, the header is still held to the bytes the file has.
rm -f refused.gif
if out=$(KAVGIF_PIXEL_BUDGET=18446744073709551615 run import -o refused.gif huge16.ppm); then
  fail "import of huge16.ppm under the largest budget succeeded: $out"
fi
grep -qF "kavgif: huge16.ppm: cannot read the image: its pixels end before its last row (2147483647 x 2147483647 pixels)" <<<"$out" ||
  fail "import of huge16.ppm under the largest budget: $out"
[ -e refused.gif ] && fail "import of huge16.ppm under the largest budget left refused.gif"
# The 16-bit PPM the fuzzer keeps is a good picture.
out=$(run import -o pnm16.gif pnm-16-bit-rgb) || fail "import of pnm-16-bit-rgb: $out"

finish
