#!/usr/bin/env bash
# kavgif info with its page lines, kavgif extract and kavgif copy on the
# project's own sample and on small GIFs written here byte by byte.
# usage: copy_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"

page_line='  page 2: width 16, height 16, bits per sample 2, samples per pixel 1 (fixed), photometric 3 (palette), compression 50005 (LZW), colour map 4 entries, GIF version 0x890A (GIF89a), left 0, top 0, X resolution 72/1 (fixed), Y resolution 72/1 (fixed), transparent index none, delay 10 (hundredths of a second), disposal 1 (left in place), user input 0'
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
grep -qxF "  version: GIF87a" <<<"$out" || fail "the copy of a file without extensions is not GIF87a: $out"
grep -qE "page 1: .*graphic control none$" <<<"$out" || fail "the copy of plain.gif gained a graphic control: $out"
out=$(run info --verbose interlaced.gif) || fail "info interlaced.gif: $out"
grep -qF "compression 50012 (LZW, interlaced)" <<<"$out" || fail "interlaced.gif not reported as 50012: $out"

if out=$(run copy interlaced.gif never.gif); then fail "interlaced source copied: $out"; fi
grep -qF "Interlaced GIF's are not supported" <<<"$out" || fail "interlaced refusal says: $out"
[ -e never.gif ] && fail "never.gif was created for a refused copy"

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

if out=$(run extract plain.gif 2 x.lzw); then fail "page 2 of a 1-page file extracted: $out"; fi
if out=$(run extract plain.gif 0 x.lzw); then fail "page 0 extracted: $out"; fi
[ -e x.lzw ] && fail "x.lzw written for a refused extract"
if out=$(run copy missing.gif y.gif); then fail "missing source copied: $out"; fi
[ -e y.gif ] && fail "y.gif created for a missing source"

finish
