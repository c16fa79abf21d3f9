#!/usr/bin/env bash
# kavgif import and export: images made by Pillow become pages that Pillow,
# ImageMagick and kavgif export show with the same pixels; bad images are
# refused and leave no file; damaged pages are exported as far as they
# decode; the project's sample and a page whose LZW code size is below its
# table's bits export the right pixels, and so do their copies.
# usage: picture_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"

require_pillow
pictures() { pyrun "$here/pictures.py" "$@"; }
pictures make . || { echo "FAIL: the input images were not made"; exit 1; }

# Five images, five pages, each with the fewest bits for its colours.
inputs=(colours200.png two.png grey16.png palette5.png opaque.png)
out=$(run import -o pages.gif "${inputs[@]}") || fail "import: $out"
grep -qF "pages.gif: 5 page(s) written from 5 image(s)" <<<"$out" || fail "import says: $out"
out=$(run info --verbose pages.gif) || fail "info pages.gif: $out"
k=0
for expect in "width 97, height 61, bits per sample 8" "width 33, height 20, bits per sample 1" \
              "width 64, height 9, bits per sample 4" "width 7, height 300, bits per sample 3" \
              "width 40, height 30, bits per sample 7"; do
  k=$((k + 1))
  grep -qF "page $k: $expect," <<<"$out" || fail "page $k is not '$expect': $out"
done
pictures frames pages.gif "${inputs[@]}" || fail "Pillow or ImageMagick show other pixels than the imported images"

# Every page back out, the same pixels; one page alone is the same file.
out=$(run export pages.gif all pngs) || fail "export all: $out"
for k in 1 2 3 4 5; do
  png=pngs/page-00$k.png
  [ -s "$png" ] || { fail "$png not written"; continue; }
  pictures same "$png" "${inputs[$((k - 1))]}" || fail "page $k does not export the imported pixels"
done
out=$(run export pages.gif 2 two-again.png) || fail "export page 2: $out"
grep -qF "page 2: 33 x 20 written to two-again.png" <<<"$out" || fail "export says: $out"
cmp -s two-again.png pngs/page-002.png || fail "page 2 alone differs from page 2 of all"
# The exported PNGs import again to the same pages.
out=$(run import -o again.gif pngs/page-00{1,2,3,4,5}.png) || fail "import of the exports: $out"
out=$(run export again.gif all again) || fail "export again: $out"
for k in 1 2 3 4 5; do
  cmp -s again/page-00$k.png pngs/page-00$k.png || fail "page $k changed in a second round trip"
done

# Standard input and output: a page's PNG, and a GIF of a piped image.
"${emulator[@]}" "$kavgif" export - 2 - < pages.gif > piped.png 2> piped.txt || fail "export - 2 -: $(cat piped.txt)"
cmp -s piped.png pngs/page-002.png || fail "export - 2 - wrote another PNG"
grep -qF "page 2: 33 x 20 written to -" piped.txt || fail "export - 2 - says: $(cat piped.txt)"
"${emulator[@]}" "$kavgif" import -o - - < two.png > piped.gif 2> piped.txt || fail "import - -: $(cat piped.txt)"
out=$(run export piped.gif 1 piped-two.png) || fail "export of the piped GIF: $out"
pictures same piped-two.png two.png || fail "import - - wrote other pixels"
if out=$(run export pages.gif all -); then fail "export all - accepted: $out"; fi

# Images that cannot be pages: a message, a failure, no file.
refuse() {  # WHAT-IT-SAYS IMAGE...
  local says=$1
  shift
  rm -f refused.gif
  if out=$(run import -o refused.gif "$@"); then fail "import of $* succeeded: $out"; fi
  grep -qF "$says" <<<"$out" || fail "import of $* does not say '$says': $out"
  [ -e refused.gif ] && fail "import of $* left refused.gif"
}
# More than 256 colours are reduced to 256, each pixel near its own; a
# pixel nearly opaque is shown opaque in its own colour.
out=$(run import -o many.gif many.png) || fail "import of many.png: $out"
out=$(run info --verbose many.gif) || fail "info many.gif: $out"
grep -qF "page 1: width 50, height 50, bits per sample 8," <<<"$out" || fail "many.png is not an 8-bit page: $out"
out=$(run export many.gif 1 many-page.png) || fail "export many.gif: $out"
pictures near many-page.png many.png 5 || fail "many.png's page strays from its colours"
out=$(run import -o translucent.gif translucent.png) || fail "import of translucent.png: $out"
out=$(run export translucent.gif 1 translucent-page.png) || fail "export translucent.gif: $out"
pictures same translucent-page.png translucent.png || fail "translucent.png's page shows other pixels"
refuse "garbage.png: cannot read the image: not an image it can read" garbage.png
refuse "missing.png: cannot read the image" two.png missing.png
# More pages than 256: each image is one.
full=()
for k in $(seq 257); do full+=(two.png); done
out=$(run import -o full.gif "${full[@]}") || fail "import of 257 images: $out"
grep -qF "full.gif: 257 page(s) written from 257 image(s)" <<<"$out" || fail "import of 257 says: $out"
grep -qx "  pages: 257" <<<"$(run info --verbose full.gif)" || fail "the import of 257 images does not hold 257 pages"
# A refused import leaves a file that was there as it was.
cp pages.gif kept.gif
if out=$(run import -o kept.gif garbage.png); then fail "import over kept.gif succeeded: $out"; fi
cmp -s kept.gif pages.gif || fail "a refused import changed the file it was to write"

if out=$(run export pages.gif 6 x.png); then fail "page 6 of 5 exported: $out"; fi
if out=$(run export pages.gif none x.png); then fail "page 'none' exported: $out"; fi
[ -e x.png ] && fail "x.png written for a refused export"

# GIFs written here byte by byte: a 2 x 2 image under an 8-colour global
# table (red, green, blue, white, then others) with the code size byte and
# data sub-blocks given.
table='\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff\x01\x01\x01\x02\x02\x02\x03\x03\x03\x04\x04\x04'
gif() { printf 'GIF89a\x02\x00\x02\x00\x82\x00\x00'"$table"
        printf ',\x00\x00\x00\x00\x02\x00\x02\x00\x00'"$1"'\x00;'; }
# Code size 2 below the table's 3 bits: clear, 0, 1, 2, 3, end.
gif '\x02\x03\x44\x34\x05' > codesize2.gif
out=$(run export codesize2.gif 1 codesize2.png) || fail "export codesize2.gif: $out"
pictures rgb codesize2.png 255,0,0 0,255,0 0,0,255 255,255,255 || fail "codesize2.gif exports other colours"
out=$(run copy codesize2.gif codesize2-copy.gif) || fail "copy codesize2.gif: $out"
out=$(run export codesize2-copy.gif 1 codesize2-copy.png) || fail "export of the copy: $out"
pictures same codesize2-copy.png codesize2.png || fail "the copy of codesize2.gif shows other pixels"
pictures frames codesize2-copy.gif codesize2.png || fail "Pillow or ImageMagick show the copy otherwise"

# Interlaced, 1 x 5: stream rows 0, 1, 2, 3, 4 (clear, 0, 1, 2, 3, 0, end)
# are picture rows 0, 4, 2, 1, 3.
{ printf 'GIF89a\x01\x00\x05\x00\x82\x00\x00'"$table"
  printf ',\x00\x00\x00\x00\x01\x00\x05\x00\x40\x02\x03\x44\x34\x50\x00;'; } > interlaced.gif
out=$(run export interlaced.gif 1 interlaced.png) || fail "export interlaced.gif: $out"
pictures rgb interlaced.png 255,0,0 255,255,255 0,0,255 255,0,0 0,255,0 || fail "interlaced rows are not in place"

# No colour table at all (2 bits from the colour resolution): the index
# itself is the grey level, as photometric 3 says.
{ printf 'GIF89a\x02\x00\x02\x00\x10\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00'
  printf '\x02\x03\x44\x34\x05\x00;'; } > notable.gif
out=$(run export notable.gif 1 notable.png) || fail "export notable.gif: $out"
pictures rgb notable.png 0,0,0 1,1,1 2,2,2 3,3,3 || fail "notable.gif does not export its indexes as grey"

# Damaged data: written as far as it decodes, the rest in colour 0 (red
# here), named, a failure.
gif '\x02\x02\x4c\x01' > short.gif        # clear, 1, end: one pixel of four
gif '\x02\x01\x3c' > badcode.gif          # clear, then 7, which names no entry
for name in short badcode; do
  if out=$(run export $name.gif 1 $name.png); then fail "$name.gif exported as whole: $out"; fi
  grep -qF "page 1 is damaged" <<<"$out" || fail "$name.gif: the damage is not named: $out"
  [ -s $name.png ] || fail "$name.gif: nothing written"
done
grep -qF "1 of 4 pixels decoded" <<<"$(run export short.gif 1 short.png)" || fail "short.gif: not 1 of 4 pixels"
pictures rgb short.png 0,255,0 255,0,0 255,0,0 255,0,0 || fail "short.gif does not export its one pixel"
pictures rgb badcode.png 255,0,0 255,0,0 255,0,0 255,0,0 || fail "badcode.gif exports pixels it has not"

# Palette PNGs: the page's colour map and indexes at its depth, as Pillow
# and ImageMagick read them; imported again, the same page, so a second
# export writes the same bytes. SOURCE DEPTH: Pillow's palette PNGs
# (imported first), Pillow's 8-bit GIFs (interlaced where large enough),
# ImageMagick's GIFs of the fewest bits. Pillow's indexed2.gif holds a
# table of 4 under code size 8, its pixels naming the first 2: a palette of
# its 4, at the depth that holds them.
cases=("indexed2.png 1" "indexed4.png 2" "indexed6.png 4" "indexed12.png 4" "indexed200.png 8" "palette5.png 4"
       "indexed2.gif 2" "indexed200.gif 8" "tall.gif 8")
if command -v convert >/dev/null; then
  for n in 2 4 6 12; do convert indexed$n.png im$n.gif && cases+=("im$n.gif $(pictures depth indexed$n.png)"); done
else
  skipped+=("ImageMagick's GIFs of 1 to 4 bits (package imagemagick)")
fi
for c in "${cases[@]}"; do
  read -r src depth <<<"$c"
  name=${src%.*}-${src##*.}
  gif=$src
  if [ "${src##*.}" = png ]; then
    gif=$name.gif
    out=$(run import -o "$gif" "$src") || { fail "import $src: $out"; continue; }
  fi
  out=$(run export "$gif" 1 "$name.png") || { fail "export of $src: $out"; continue; }
  pictures indexed "$name.png" "$src" "$depth" || fail "$src: the PNG is not its page's palette and indexes"
  out=$(run import -o "$name-again.gif" "$name.png") || { fail "import of $name.png: $out"; continue; }
  out=$(run export "$name-again.gif" 1 "$name-again.png") || fail "export of $name-again.gif: $out"
  cmp -s "$name.png" "$name-again.png" || fail "$src: export, import, export wrote another PNG"
done
grep -qF "compression 50012" <<<"$(run info --verbose tall.gif)" || fail "tall.gif is not interlaced: the case tests nothing"
# A fully transparent palette entry is the page's transparent index; an
# entry partly so, or two fully so, cannot be a page.
out=$(run import -o clear.gif indexed-clear.png) || fail "import indexed-clear.png: $out"
grep -qF "transparent index 3," <<<"$(run info --verbose clear.gif)" || fail "indexed-clear.png: no transparent index 3"
half=$(/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert("RGBA")
print(sum(1 for a in im.getdata(3) if a not in (0, 255)))' indexed-half.png)
refuse "indexed-half.png: $half pixel(s) are not fully opaque" indexed-half.png
refuse "indexed-twoclear.png: its pixels use 2 fully transparent palette entries; a GIF page has one transparent index" \
  indexed-twoclear.png
refuse "crc.png: cannot read the image: the CRC of its IDAT chunk does not match" crc.png
refuse "cut.png: cannot read the image: the PNG ends inside a chunk" cut.png

# --rgb: 8-bit RGB of the same colours; grey pages at 8 bits.
out=$(run export --rgb indexed12.gif 1 rgb12.png) || fail "export --rgb: $out"
pictures ihdr rgb12.png 2 8 || fail "--rgb wrote no 8-bit RGB PNG"
pictures same rgb12.png indexed12.png || fail "--rgb shows other colours than the palette PNG"
pictures ihdr notable.png 0 8 || fail "a page without a colour map is no 8-bit grey PNG"

# --level: every level writes the same pixels; stored is the largest.
for level in 0 9; do
  out=$(run export --level $level tall.gif 1 level$level.png) || fail "export --level $level: $out"
  pictures indexed level$level.png tall.gif 8 || fail "--level $level wrote other pixels"
done
[ "$(stat -c %s level0.png)" -gt "$(stat -c %s level9.png)" ] || fail "--level 0 is not larger than --level 9"
for level in 10 x -1 ""; do
  out=$(run export --level "$level" tall.gif 1 bad-level.png)
  [ $? -eq 2 ] || fail "--level '$level' was not a usage error: $out"
done
[ -e bad-level.png ] && fail "a refused --level wrote a file"

# The Windows tool writes the bytes the native one writes, where the native
# build is there to compare with.
native=${KAV_NATIVE_KAVGIF:-}
if [ ${#emulator[@]} -gt 0 ]; then
  if [ -x "$native" ]; then
    mkdir -p native
    for c in "pages.gif all pngs" "tall.gif 1 tall-gif.png" "notable.gif 1 notable.png" \
             "--rgb indexed12.gif 1 rgb12.png" "--level 9 tall.gif 1 level9.png"; do
      read -r -a words <<<"$c"
      n=${#words[@]}
      "$native" export "${words[@]:0:n-1}" "native/${words[n-1]}" >/dev/null 2>&1 || fail "native export $c failed"
      diff -r -q "native/${words[n-1]}" "${words[n-1]}" >/dev/null || fail "native and Windows exports differ: $c"
    done
  else
    skipped+=("the native tool to compare the Windows exports with (KAV_NATIVE_KAVGIF: ${native:-unset})")
  fi
fi

# The project's sample: every page out and in again, the same pictures.
"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
out=$(run export sample.gif all sample) || fail "export sample.gif: $out"
out=$(run import -o sample-again.gif sample/page-00{1,2,3}.png) || fail "import of the sample's pages: $out"
pictures frames sample-again.gif sample/page-00{1,2,3}.png || fail "the sample's pages do not survive import"
pictures frames sample.gif sample/page-00{1,2,3}.png || fail "the sample's exports differ from what Pillow shows"

finish
