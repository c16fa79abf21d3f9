#!/usr/bin/env bash
# kavgif info on the project's own sample, on GIFs made by ImageMagick and by
# Pillow at test time, and on files it must refuse: a PNG, an empty file, a
# missing name (which must not be created).
# usage: info_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
# Exits 77 (skipped) when a GIF maker is missing and everything else passed.
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

# Runs kavgif info on a name relative to the work directory (the Windows
# build under wine sees the same directory as its current one).
info() { run info "$1"; }

# The page count and the logical screen's size (WIDTH x HEIGHT), at a
# glance and in every tag.
expect_pages() {
  local file=$1 pages=$2 screen=$3 out
  out=$(info "$file") || { fail "$file: exit $?: $out"; return; }
  grep -q "^$file: GIF89a, screen $screen, $pages frames, .*, $(stat -c %s "$file") bytes$" <<<"$out" \
    || { fail "$file: expected $pages frames on a $screen screen, got: $out"; return; }
  [ "$(grep -c "^  frame [0-9]*: " <<<"$out")" -eq "$pages" ] || { fail "$file: not $pages frame lines: $out"; return; }
  out=$(run info --verbose "$file") || { fail "$file: --verbose: exit $?: $out"; return; }
  grep -qx "  pages: $pages" <<<"$out" || { fail "$file: expected $pages pages, got: $out"; return; }
  grep -q "^  screen: $screen, " <<<"$out" || { fail "$file: expected a $screen screen, got: $out"; return; }
  echo "ok: $file has $pages pages on a $screen screen"
}

expect_error() {
  local file=$1 code=$2 meaning=$3 out
  if out=$(info "$file"); then fail "$file: accepted: $out"; return; fi
  grep -qF "error $code: $meaning" <<<"$out" || { fail "$file: expected error $code ($meaning), got: $out"; return; }
  echo "ok: $file refused with $code"
}

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
expect_pages sample.gif 3 "16 x 16"

convert=$(command -v convert || true)
if [ -n "$convert" ] && "$convert" -version 2>/dev/null | grep -q ImageMagick; then
  "$convert" -size 12x10 xc:red xc:lime xc:blue xc:white -loop 0 magick.gif || fail "convert failed"
  expect_pages magick.gif 4 "12 x 10"
  out=$(info magick.gif)
  grep -q "^magick.gif: .*, loops forever, " <<<"$out" || fail "magick.gif: -loop 0 not shown: $out"
  "$convert" -size 5x5 xc:red picture.png || fail "convert failed to make a PNG"
else
  skipped+=("ImageMagick's convert is not installed (package imagemagick)")
fi

if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  /usr/bin/python3 - <<'PY' || fail "Pillow failed"
from PIL import Image
frames = [Image.new("P", (9, 7), i) for i in range(5)]
for i, f in enumerate(frames):
    f.putpalette([c for k in range(256) for c in (k * 40 % 256, k * 80 % 256, 255 - k)])
frames[0].save("pillow.gif", save_all=True, append_images=frames[1:], duration=50, loop=0)
Image.new("RGB", (3, 3), (0, 128, 255)).save("pillow.png")
PY
  expect_pages pillow.gif 5 "9 x 7"
  # duration=50 ms is a delay of 5 hundredths on every page, loop=0 loops forever.
  out=$(info pillow.gif)
  grep -q "^pillow.gif: .*, 5 frames, 0.25 s in all, loops forever, " <<<"$out" || fail "pillow.gif: loop=0 not shown: $out"
  [ "$(grep -cE '^  frame [1-5]: 9 x 7 at 0,0, delay 0.05 s, ' <<<"$out")" -eq 5 ] \
    || fail "pillow.gif: not every frame has a delay of 5: $out"
  out=$(run info --verbose pillow.gif)
  grep -qxF "  loop count: 0 (loops forever)" <<<"$out" || fail "pillow.gif: loop=0 not shown: $out"
  [ "$(grep -cE '^  page [1-5]: .*, delay 5 \(hundredths of a second\), ' <<<"$out")" -eq 5 ] \
    || fail "pillow.gif: not every page has a delay of 5: $out"
  expect_error pillow.png -4453 "not a GIF file"
else
  skipped+=("Pillow is not installed for /usr/bin/python3 (package python3-pil)")
fi

# Every field of the header line, from a header written byte by byte: a
# GIF87a screen of 3 x 2 with a global table of 8 entries, colour resolution
# 3 bits, background 5, aspect 49; one image whose data the driver carries
# but never decodes. The same lines come from the file, from standard input
# and (natively) from a FIFO, which has its bytes to give only once.
printf 'GIF87a\x03\x00\x02\x00\xa2\x05\x31' > fields.gif
head -c 24 /dev/zero >> fields.gif
printf '\x2c\x00\x00\x00\x00\x03\x00\x02\x00\x00\x03\x01\x00\x00\x3b' >> fields.gif
fields_version="  version: GIF87a"
fields_screen="  screen: 3 x 2, global colour table 8 entries, colour resolution 3 bits, background 5 (colour index), aspect 49 (pixel width/height 64/64)"
expect_fields() {
  local what=$1 out=$2
  grep -qxF "$fields_version" <<<"$out" || { fail "$what: no line '$fields_version': $out"; return; }
  grep -qxF "$fields_screen" <<<"$out" || { fail "$what: no line '$fields_screen': $out"; return; }
  echo "ok: $what: the version and every field of the screen"
}
out=$(run info --verbose fields.gif) || fail "fields.gif: exit $?: $out"
expect_fields fields.gif "$out"
out=$(run info --verbose - < fields.gif) || fail "info - < fields.gif: exit $?: $out"
expect_fields "standard input" "$out"
if [ ${#emulator[@]} -eq 0 ]; then
  rm -f fields.fifo && mkfifo fields.fifo
  cat fields.gif > fields.fifo &
  out=$(timeout 20 "$kavgif" info --verbose fields.fifo 2>&1) || fail "info fields.fifo: exit $?: $out"
  wait
  expect_fields "a FIFO" "$out"
fi

# At a glance, from a file written byte by byte: a comment, no loop block;
# frame 1 with a graphic control block (delay 7, disposal 2, transparent
# 3) on the global table; frame 2 placed at 1,1 with a local table of 2
# colours, interlaced, without one; frame 3 waiting for input.
{ printf 'GIF89a\x04\x00\x03\x00\x91\x00\x00'
  printf '\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff'
  printf '!\xfe\x05hello\x00'
  printf '!\xf9\x04\x09\x07\x00\x03\x00,\x00\x00\x00\x00\x04\x00\x03\x00\x00\x02\x02\x44\x01\x00'
  printf ',\x01\x00\x01\x00\x02\x00\x02\x00\xc0\x00\x00\x00\xff\xff\xff\x02\x02\x44\x01\x00'
  printf '!\xf9\x04\x06\x96\x00\x00\x00,\x00\x00\x00\x00\x04\x00\x03\x00\x00\x02\x02\x44\x01\x00;'; } > glance.gif
glance_lines() {  # NAME [SIZE]
  printf '%s: GIF89a, screen 4 x 3, 3 frames, 1.57 s in all, plays once (no loop block)%s\n' "$1" "${2:+, $2 bytes}"
  printf '%s\n' '  comment: "hello"' \
    '  frame 1: 4 x 3 at 0,0, delay 0.07 s, disposal background, transparent index 3, global table' \
    '  frame 2: 2 x 2 at 1,1, no graphic control, opaque, local table of 2 colours, interlaced' \
    '  frame 3: 4 x 3 at 0,0, delay 1.50 s, disposal keep, waits for input, opaque, global table'
}
size=$(stat -c %s glance.gif)
out=$(info glance.gif) || fail "glance.gif: exit $?: $out"
[ "$out" == "$(glance_lines glance.gif "$size")" ] || fail "glance.gif at a glance: $out"
out=$(run info - < glance.gif) || fail "info - < glance.gif: exit $?: $out"
[ "$out" == "$(glance_lines - "$size")" ] || fail "standard input at a glance: $out"
# A pipe tells no size.
out=$(cat glance.gif | run info -) || fail "info - from a pipe: exit $?: $out"
[ "$out" == "$(glance_lines - "$size")" ] || fail "a pipe on standard input at a glance: $out"
if [ ${#emulator[@]} -eq 0 ]; then
  rm -f glance.fifo && mkfifo glance.fifo
  cat glance.gif > glance.fifo &
  out=$(timeout 20 "$kavgif" info glance.fifo 2>&1) || fail "info glance.fifo: exit $?: $out"
  wait
  [ "$out" == "$(glance_lines glance.fifo)" ] || fail "a FIFO at a glance: $out"
fi
# The values the driver always sets are for --verbose only.
for word in "(fixed)" "compression" "0x890A" "resolution" "samples per pixel"; do
  grep -qF "$word" <<<"$out" && fail "info at a glance shows '$word': $out"
  grep -qF "$word" <<<"$(run info --verbose glance.gif)" || fail "info --verbose does not show '$word'"
done
echo "ok: glance.gif at a glance"
# The totals and the frames' tables in JSON.
if /usr/bin/python3 -c '' 2>/dev/null; then
  run info --json glance.gif > glance.json || fail "info --json glance.gif"
  /usr/bin/python3 - "$size" <<'PY' || fail "info --json glance.gif: $(cat glance.json)"
import json, sys
d = json.load(open("glance.json", encoding="utf-8"))
assert d["totalDelay"] == 157 and d["fileSize"] == int(sys.argv[1]), d
assert [p["localColorTable"] for p in d["pages"]] == [False, True, False], d["pages"]
assert [p["interlaced"] for p in d["pages"]] == [False, True, False], d["pages"]
assert d["pageCount"] == 3 and d["pages"][0]["delay"] == 7, d
PY
  run info --json - < glance.gif | tr -d '\r' | grep -qxF '  "fileSize": '"$size"',' || fail "info --json - gives no size"
fi
# A file that breaks: its whole frames on standard output, the note once,
# on standard error only.
head -c $((size - 12)) glance.gif > broken.gif
"${emulator[@]}" "$kavgif" info broken.gif >broken.out 2>broken.err
rc=$?
[ $rc -eq 1 ] || fail "info broken.gif: exit $rc"
grep -q "note" broken.out && fail "info broken.gif has its note on standard output: $(cat broken.out)"
[ "$(grep -c "note: the file ends early after 2 whole images" broken.err)" -eq 1 ] \
  || fail "info broken.gif: the note is not on standard error once: $(cat broken.err)"
grep -q "^broken.gif: GIF89a, screen 4 x 3, 2 frames, 0.07 s in all, " broken.out || fail "info broken.gif: $(cat broken.out)"
"${emulator[@]}" "$kavgif" info --verbose broken.gif >broken.out 2>broken.err
grep -q "note" broken.out && fail "info --verbose broken.gif has its note on standard output: $(cat broken.out)"
[ "$(grep -c "note:" broken.err)" -eq 1 ] || fail "info --verbose broken.gif: $(cat broken.err)"

[ -f picture.png ] && expect_error picture.png -4453 "not a GIF file"
: > empty.gif
expect_error empty.gif -4415 "fewer bytes read than requested"
expect_error missing.gif -4515 "open failed"
[ -e missing.gif ] && fail "missing.gif was created"

finish
