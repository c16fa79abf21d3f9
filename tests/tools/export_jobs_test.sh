#!/usr/bin/env bash
# kavgif export all -j N: the page files, standard output, standard error
# and exit status are those of -j 1, with a damaged page in the middle, a
# page of no picture (refused as it is read, after the pages before it are
# reported), a page file that cannot be written and a replaced file of two
# names (whose note comes at its page's turn); -j4 is -j 4; bad -j values
# are refused before anything is made.
# usage: export_jobs_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"

python3 "$here/pagesgif.py" pages.gif 24 6 w8 || exit 1

# Exports into out/ (the same name each time, so that the messages can be
# compared as they are), then moves it to $1; stdout and stderr kept apart,
# Windows line ends made plain.
export_to() {
  local dest=$1
  shift
  rm -rf out && mkdir out
  # page-004.png cannot be written (a directory is in the way); page-002.png
  # has a second name, which keeps the old file.
  mkdir out/page-004.png
  echo old > out/page-002.png && ln out/page-002.png out/second-name
  "${emulator[@]}" "$kavgif" export "$@" pages.gif all out > "$dest.out" 2> "$dest.err"
  echo $? > "$dest.rc"
  for f in "$dest.out" "$dest.err"; do tr -d '\r' < "$f" > "$f.tmp" && mv "$f.tmp" "$f"; done
  rm -rf "$dest" && mv out "$dest"
}

export_to one -j 1
[ "$(cat one.rc)" = 1 ] || fail "-j 1 of a damaged file exits $(cat one.rc): $(cat one.err)"
grep -qF "page 6 is damaged" one.err || fail "-j 1 does not name the damaged page: $(cat one.err)"
grep -qE "out[/\\]page-004\.png: cannot write the file" one.err || fail "-j 1 does not name the unwritable page: $(cat one.err)"
grep -qE "out[/\\]page-002\.png: note: the file had 2 names" one.err || fail "-j 1 does not note the second name: $(cat one.err)"
grep -qF "page 8: 0 x " one.err || fail "-j 1 does not refuse the page of no picture: $(cat one.err)"
[ "$(grep -cE "written to out[/\\]page-" one.out)" = 21 ] || fail "-j 1 does not report 21 whole pages written: $(cat one.out)"
[ "$(cat one/second-name)" = old ] || fail "the second name does not keep the old file"

for jobs in 2 4 7 24 ""; do
  name=jobs$jobs
  export_to "$name" ${jobs:+-j "$jobs"}
  [ "$(cat $name.rc)" = "$(cat one.rc)" ] || fail "-j ${jobs:-default} exits $(cat $name.rc), -j 1 $(cat one.rc)"
  cmp -s $name.out one.out || fail "-j ${jobs:-default} writes another stdout: $(diff one.out $name.out)"
  cmp -s $name.err one.err || fail "-j ${jobs:-default} writes another stderr: $(diff one.err $name.err)"
  diff -r one $name > /dev/null || fail "-j ${jobs:-default} writes other files: $(diff -rq one $name)"
done
# The damaged page is written as far as it decodes, and all the others.
[ "$(ls -d jobs4/page-*.png | wc -l)" = 23 ] || fail "-j 4 did not leave 23 page entries: $(ls jobs4)"
[ -d jobs4/page-004.png ] || fail "the directory in page 4's way was replaced"
[ -s jobs4/page-006.png ] || fail "-j 4 did not write the damaged page"
ls jobs4 | grep -q '\.part$' && fail "-j 4 left temporary files: $(ls jobs4)"

# The files of an undamaged GIF decode to its pixels where a reference
# reader is there.
if /usr/bin/python3 -c 'import PIL' 2> /dev/null; then
  python3 "$here/pagesgif.py" whole.gif 24 || exit 1
  out=$(run export -j 4 whole.gif all whole) || fail "export -j 4 of whole.gif: $out"
  /usr/bin/python3 - whole.gif whole <<'PY' || fail "Pillow shows other pixels in the -j 4 pages than in the GIF"
import sys
from PIL import Image, ImageSequence
gif, folder = sys.argv[1], sys.argv[2]
bad = 0
for k, frame in enumerate(ImageSequence.Iterator(Image.open(gif)), 1):
    page = Image.open(f"{folder}/page-{k:03d}.png").convert("RGB")
    want = frame.convert("RGB").crop((0, 0) + page.size)
    if list(page.getdata()) != list(want.getdata()):
        print(f"page {k} differs")
        bad += 1
sys.exit(1 if bad or k != 24 else 0)
PY
else
  skipped+=("Pillow's pixels of the -j pages")
fi

# Pages of more rows than deflate takes in one piece (the third, of 8
# bits, holds two): the same PNGs at -j 1 and -j 4, one page at a time or
# all, every chunk's CRC and the zlib stream's own check right, the rows
# all there.
python3 "$here/pagesgif.py" large.gif 3 s1400x800 || exit 1
rm -rf large1 large4 && mkdir large1 large4
for k in 1 2 3; do
  for jobs in 1 4; do
    out=$(run export -j $jobs large.gif $k large$jobs/page-00$k.png) || fail "export -j $jobs of large page $k: $out"
  done
done
out=$(run export -j 4 large.gif all largeall) || fail "export all -j 4 of the large pages: $out"
diff -r large1 large4 > /dev/null && diff -r large1 largeall > /dev/null ||
  fail "the large pages differ between -j 1, -j 4 and all: $(diff -rq large1 large4; diff -rq large1 largeall)"
python3 - large1/page-00{1,2,3}.png <<'PY' || fail "the large pages are no whole PNGs"
import struct, sys, zlib
for name in sys.argv[1:]:
    data = open(name, "rb").read()
    at, idat, width, height, depth = 8, b"", 0, 0, 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + size:at + 12 + size])[0]:
            sys.exit(f"{name}: the CRC of a {kind} chunk is wrong")
        if kind == b"IHDR":
            width, height, depth = struct.unpack(">IIB", body[:9])
        idat += body if kind == b"IDAT" else b""
        at += 12 + size
    rows = zlib.decompress(idat)  # checks the stream's Adler-32 too
    if len(rows) != height * (1 + (width * depth + 7) // 8):
        sys.exit(f"{name}: {len(rows)} bytes of rows for {width} x {height} at {depth} bits")
PY
if /usr/bin/python3 -c 'import PIL' 2> /dev/null; then
  /usr/bin/python3 - large.gif large1 <<'PY' || fail "Pillow shows other pixels in the large pages than in the GIF"
import sys
from PIL import Image, ImageSequence
for k, frame in enumerate(ImageSequence.Iterator(Image.open(sys.argv[1])), 1):
    page = Image.open(f"{sys.argv[2]}/page-{k:03d}.png").convert("RGB")
    if list(page.getdata()) != list(frame.convert("RGB").getdata()):
        sys.exit(f"page {k} differs")
PY
fi

# Many pages, more than are put in place at once, under a limit of open
# files lower than a batch's files take: the files waiting go in place
# early, and every page is written, at -j 1 and -j 4. Wine's server must
# not get the limit: the Windows build runs without it.
python3 "$here/pagesgif.py" many.gif 250 || exit 1
limit=(ulimit -n 40)
[ ${#emulator[@]} -eq 0 ] || limit=(true)
for jobs in 1 4; do
  rm -rf many
  out=$( ("${limit[@]}" && "${emulator[@]}" "$kavgif" export -j $jobs many.gif all many) 2>&1) \
    || fail "export all -j $jobs of 250 pages with 40 open files at most: $(tail -3 <<<"$out")"
  [ "$(ls many | grep -c '^page-[0-9]*\.png$')" = 250 ] || fail "-j $jobs did not write 250 pages: $(ls many | wc -l)"
  others=$(ls many | grep -v '^page-[0-9]*\.png$') && fail "-j $jobs left other files: $others"
done

# -j's value may follow it in the same argument, as -j N does.
for form in -j4 -j=4; do
  export_to "attached$form" $form
  [ "$(cat "attached$form.rc")" = "$(cat one.rc)" ] && cmp -s "attached$form.out" one.out &&
    cmp -s "attached$form.err" one.err && diff -r one "attached$form" > /dev/null ||
    fail "$form is not -j 4: exit $(cat "attached$form.rc"), $(diff one.err "attached$form.err")"
done

# Bad -j values: a usage error, nothing made.
refused_jobs() {  # -j AND ITS VALUE, AS ONE ARGUMENT OR TWO
  rm -rf refused
  if out=$(run export "$@" pages.gif all refused); then fail "$* accepted: $out"; fi
  [ "$("${emulator[@]}" "$kavgif" export "$@" pages.gif all refused > /dev/null 2>&1; echo $?)" = 2 ] ||
    fail "'$*' is no usage error"
  [ -e refused ] && fail "'$*' made the directory"
}
for bad in 0 x 1025 -3 "" 4x; do
  refused_jobs -j "$bad"
  [ -z "$bad" ] || refused_jobs "-j$bad"
done
refused_jobs -x4

# One page, -j given: the page as without it.
out=$(run export -j 3 pages.gif 5 five.png) || fail "export -j 3 of page 5: $out"
cmp -s five.png one/page-005.png || fail "-j 3 of one page wrote another PNG"

finish
