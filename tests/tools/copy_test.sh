#!/usr/bin/env bash
# kavgif info with its page lines, kavgif extract and kavgif copy on the
# project's own sample and on small GIFs written here byte by byte.
# usage: copy_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"

page_line='  page 2: width 16, height 16, bits per sample 2, samples per pixel 1 (fixed), photometric 3 (palette), compression 50005 (LZW), colour map 4 entries, colour table 4 entries, table global, table sorted 0, LZW code size 2, GIF version 0x890A (GIF89a), left 0, top 0, X resolution 72/1 (fixed), Y resolution 72/1 (fixed), transparent index none, delay 10 (hundredths of a second), disposal 1 (left in place), user input 0'
out=$(run info --verbose sample.gif) || fail "info sample.gif: $out"
grep -qxF "$page_line" <<<"$out" || fail "info lacks the page line: $out"
[ "$(grep -c '^  page [0-9]*:' <<<"$out")" -eq 3 ] || fail "info does not list 3 pages: $out"

out=$(run copy sample.gif copy.gif) || fail "copy: $out"
grep -qF "3 page(s) copied to copy.gif" <<<"$out" || fail "copy says: $out"
out=$(run info --verbose copy.gif) || fail "info copy.gif: $out"
# The copy keeps the sample's loop block and graphic control blocks, so it
# is a GIF89a file with the same pages.
grep -qxF "$page_line" <<<"$out" || fail "info of the copy: $out"
grep -qxF "  loop count: 0 (loops forever)" <<<"$out" || fail "the copy lost the loop count: $out"
for p in 1 2 3; do
  run extract sample.gif $p a$p.lzw >/dev/null || fail "extract sample.gif $p"
  run extract copy.gif $p b$p.lzw >/dev/null || fail "extract copy.gif $p"
  cmp -s a$p.lzw b$p.lzw || fail "page $p: LZW bytes differ between the sample and its copy"
done
[ -s a1.lzw ] || fail "page 1 extracted empty"

# One 2 x 2 image, 2 colours, its data in sub-blocks of 3 and 2 bytes.
gif() { printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
        printf ',\x00\x00\x00\x00\x02\x00\x02\x00'"$1"'\x02\x03\x44\x01\x05\x02\x06\x07\x00;'; }
gif '\x00' > plain.gif
gif '\x40' > interlaced.gif
run extract plain.gif 1 plain.lzw >/dev/null || fail "extract plain.gif"
printf '\x44\x01\x05\x06\x07' | cmp -s - plain.lzw || fail "plain.gif: unframed bytes are not 44 01 05 06 07"
out=$(run copy plain.gif plain-copy.gif) || fail "copy plain.gif: $out"
out=$(run info --verbose plain-copy.gif) || fail "info plain-copy.gif: $out"
# The copy keeps the source's own version, GIF89a here and GIF87a below.
grep -qxF "  version: GIF89a" <<<"$out" || fail "the copy of a GIF89a file is not GIF89a: $out"
grep -qE "page 1: .*graphic control none$" <<<"$out" || fail "the copy of plain.gif gained a graphic control: $out"
out=$(run info --verbose interlaced.gif) || fail "info interlaced.gif: $out"
grep -qF "compression 50012 (LZW, interlaced)" <<<"$out" || fail "interlaced.gif not reported as 50012: $out"

gif '\x00' | sed 's/^GIF89a/GIF87a/' > plain87.gif
out=$(run copy plain87.gif plain87-copy.gif) || fail "copy plain87.gif: $out"
out=$(run info --verbose plain87-copy.gif) || fail "info plain87-copy.gif: $out"
grep -qxF "  version: GIF87a" <<<"$out" || fail "the copy of a GIF87a file without extensions is not GIF87a: $out"

# An interlaced source is copied interlaced, its LZW bytes unchanged.
out=$(run copy interlaced.gif interlaced-copy.gif) || fail "copy interlaced.gif: $out"
out=$(run info --verbose interlaced-copy.gif) || fail "info interlaced-copy.gif: $out"
grep -qF "compression 50012 (LZW, interlaced)" <<<"$out" || fail "the copy of interlaced.gif is not interlaced: $out"
run extract interlaced-copy.gif 1 interlaced.lzw >/dev/null || fail "extract interlaced-copy.gif"
cmp -s plain.lzw interlaced.lzw || fail "the interlaced copy's LZW bytes differ from the source's"
# Its bytes are the source's but for the sub-block framing (3 + 2 bytes
# become one sub-block of 5).
gif '\x40' | sed 's/\x03\x44\x01\x05\x02\x06\x07/\x05\x44\x01\x05\x06\x07/' | cmp -s - interlaced-copy.gif ||
  fail "the interlaced copy is not the source reframed"

# A page that reaches past the 65535 pixels a screen holds: the driver
# refuses to write it, and the tool says which edge and why.
far() { printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
        printf ",$1\x00\x02\x02\x44\x01\x00;"; }
far '\xe8\xfd\x00\x00\xe8\x03\x01\x00' > far-x.gif  # left 65000, width 1000
far '\x00\x00\xff\xff\x01\x00\x02\x00' > far-y.gif  # top 65535, height 2
for c in "far-x.gif|page 1 reaches x = 66000 (left 65000 + width 1000); a GIF's logical screen, which must hold every page, is at most 65535 pixels wide" \
         "far-y.gif|page 1 reaches y = 65537 (top 65535 + height 2); a GIF's logical screen, which must hold every page, is at most 65535 pixels high"; do
  src=${c%%|*}
  if out=$(run copy "$src" far-copy.gif); then fail "copy of $src succeeded: $out"; fi
  grep -qF "far-copy.gif: cannot write a page: error -4453: " <<<"$out" || fail "copy of $src: $out"
  grep -qF "(${c#*|})" <<<"$out" || fail "copy of $src does not say why: $out"
  [ -e far-copy.gif ] && fail "far-copy.gif was made for a refused copy of $src"
done

# export's palette is the table's own entries: a table of 16 under code
# size 2 keeps its 16; one of 2 under code size 8 stays 2 while its pixels
# name no more, and is padded to 6 where a pixel names index 5. info shows
# both sizes apart.
tables() {  # TABLE-PACKED CODE-SIZE DATA: one 2 x 2 image of index 0, its own table
  local entries=$((2 << ($1 & 7))) k
  printf 'GIF89a\x02\x00\x02\x00\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00'
  printf "\\x$(printf %02x "$1")"
  for k in $(seq 1 "$entries"); do printf '\x10\x20\x30'; done
  printf "\\x$(printf %02x "$2")$3"'\x00;'
}
plte() {  # the entries of a PNG's PLTE chunk
  /usr/bin/python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(); i = 8
while i < len(d):
    n, t = struct.unpack(">I4s", d[i:i + 8])
    if t == b"PLTE": print(n // 3)
    i += 12 + n' "$1"
}
tables 0x83 2 '\x03\x04\x00\x05' >table16.gif
tables 0x80 8 '\x07\x00\x01\x00\x00\x00\x20\x20' >table2.gif
tables 0x80 8 '\x07\x00\x0b\x00\x00\x00\x20\x20' >table2x.gif
out=$(run info --verbose table16.gif) || fail "info table16.gif: $out"
grep -qF "colour map 16 entries, colour table 16 entries, table local, table sorted 0, LZW code size 2," <<<"$out" ||
  fail "info table16.gif does not show the table apart from the code size: $out"
if [ -x /usr/bin/python3 ]; then
  run export table16.gif 1 table16.png >/dev/null || fail "export table16.gif"
  [ "$(plte table16.png)" = 16 ] || fail "table16.gif: a PLTE of $(plte table16.png) entries, not the table's 16"
  run export table2.gif 1 table2.png >/dev/null || fail "export table2.gif"
  [ "$(plte table2.png)" = 2 ] || fail "table2.gif: a PLTE of $(plte table2.png) entries, not 2"
  run export table2x.gif 1 table2x.png >/dev/null || fail "export table2x.gif"
  [ "$(plte table2x.png)" = 6 ] || fail "table2x.gif: a PLTE of $(plte table2x.png) entries, not 6"
  run copy table16.gif table16-copy.gif >/dev/null || fail "copy table16.gif"
  cmp -s table16.gif table16-copy.gif || fail "the copy of table16.gif is not the source"
fi

if out=$(run extract plain.gif 2 x.lzw); then fail "page 2 of a 1-page file extracted: $out"; fi
if out=$(run extract plain.gif 0 x.lzw); then fail "page 0 extracted: $out"; fi
[ -e x.lzw ] && fail "x.lzw written for a refused extract"
if out=$(run copy missing.gif y.gif); then fail "missing source copied: $out"; fi
[ -e y.gif ] && fail "y.gif created for a missing source"

finish
