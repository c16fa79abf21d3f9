#!/usr/bin/env bash
# Every command that writes a named file (copy, import, export of a page and
# of all pages, extract, memcopy) writes it whole or not at all: a success
# replaces the file, a failure at any point leaves a file that was there
# byte-identical, a missing one missing, and nothing else in its directory.
# usage: output_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"
make_sample_pages
printf 'this text is not an image at all' >text.png
printf 'this text is not a GIF file at all' >text.gif
# One 8 x 8 image of 200 full sub-blocks (the driver does not decode them):
# a copy of 51 kB.
block=$(printf '\\xff'; for _ in $(seq 1 255); do printf '\\x55'; done)
{ printf 'GIF89a\x08\x00\x08\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x08\x00\x08\x00\x00\x02'
  for _ in $(seq 1 200); do printf "$block"; done
  printf '\x00;'; } >big.gif
# A 2 x 2 page, then one at left 65000 and 1000 wide, which the driver
# refuses to write once page 1 is written.
img() { printf ",$1"'\x00\x02\x03\x44\x01\x05\x02\x06\x07\x00'; }
{ printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
  img '\x00\x00\x00\x00\x02\x00\x02\x00'; img '\xe8\xfd\x00\x00\xe8\x03\x01\x00'; printf ';'; } >mixed.gif
# A 300 x 300 picture of 256 colours in noise (binary PPM, which the image
# reader takes as well as PNG): its GIF and its PNG are far over 20 kB.
/usr/bin/python3 - <<'EOF' || fail "noise.ppm not made"
import random
random.seed(7)
colours = [bytes((random.randrange(256), random.randrange(256), random.randrange(256))) for _ in range(256)]
with open("noise.ppm", "wb") as f:
    f.write(b"P6 300 300 255\n")
    f.write(b"".join(random.choice(colours) for _ in range(300 * 300)))
EOF
run import -o noise.gif noise.ppm >/dev/null || fail "import of noise.ppm"

old='the file that was there before'
printf '%s' "$old" >was

# A directory holding only OUT with the old text; `check` then runs a
# command in it that must fail and finds OUT as it was and nothing beside it.
prepare() { rm -rf o && mkdir o && printf '%s' "$old" >o/out; }
left_alone() {  # WHAT
  cmp -s was o/out || fail "$1: the file that was there changed"
  [ "$(ls -A o)" == "out" ] || fail "$1: the directory holds more than the file: $(ls -A o | tr '\n' ' ')"
}
# RUNNER runs the command; NOTE says how, in the failure messages.
refused() {  # RUNNER NOTE WHAT-IT-SAYS COMMAND ARGUMENTS...
  local runner=$1 note=$2 says=$3
  shift 3
  prepare
  if out=$("$runner" "$@"); then fail "$*$note succeeded: $out"; fi
  grep -qF -- "$says" <<<"$out" || fail "$*$note does not say '$says': $out"
  left_alone "$*$note"
}
# WHAT-IT-SAYS COMMAND ARGUMENTS...
check() { refused run "" "$@"; }

# Refusals found before any writing.
check "page 2 reaches x = 66000" copy mixed.gif o/out
check "text.png: cannot read the image" import -o o/out one.png text.png
check "has 3 page(s), no page 4" export sample.gif 4 o/out
check "has 3 page(s), no page 4" extract sample.gif 4 o/out
check "error -4453" memcopy text.gif o/out
check "cannot open" copy text.gif o/out

# A success replaces the file with what a new file of the name gets.
replaced() {  # COMMAND ARGUMENTS-BEFORE-OUT -- ARGUMENTS-AFTER-OUT
  local before=() after=()
  while [ "$1" != "--" ]; do before+=("$1"); shift; done
  shift
  after=("$@")
  rm -rf n && mkdir n
  run "${before[@]}" n/out "${after[@]}" >/dev/null || fail "${before[*]} to a new file"
  prepare
  run "${before[@]}" o/out "${after[@]}" >/dev/null || fail "${before[*]} over a file"
  cmp -s n/out o/out || fail "${before[*]}: the file written over differs from a new one"
  [ "$(ls -A o)" == "out" ] || fail "${before[*]}: the directory holds more than the file: $(ls -A o | tr '\n' ' ')"
}
replaced copy sample.gif --
replaced import -o -- one.png two.png
replaced export sample.gif 2 --
replaced extract sample.gif 2 --
replaced memcopy sample.gif --
# The copy in memory is the copy through files.
run copy sample.gif c.gif >/dev/null || fail "copy sample.gif"
cmp -s o/out c.gif || fail "memcopy wrote another file than copy"
# copy and import of a file onto itself.
cp sample.gif self.gif
run copy self.gif self.gif >/dev/null || fail "copy of a file onto itself"
run copy sample.gif fresh.gif >/dev/null || fail "copy of the sample"
cmp -s self.gif fresh.gif || fail "copy onto itself differs from a copy"

# A create that fails names the driver's code and the system's reason, and
# makes nothing.
for args in "copy sample.gif missing/out.gif" "import -o missing/out.gif one.png"; do
  read -ra command <<<"$args"
  if out=$(run "${command[@]}"); then fail "$args succeeded: $out"; fi
  grep -qE "missing/out.gif: cannot create: error -[0-9]+: .+ \(.+\)$" <<<"$out" \
    || fail "$args: the failed create is not named with the system's reason: $out"
done
[ -e missing ] && fail "a directory was made for a failed create"
if out=$(run extract sample.gif 1 missing/out.lzw); then fail "extract into a missing directory: $out"; fi
grep -qF "missing/out.lzw: cannot write the file: " <<<"$out" || fail "extract into a missing directory says: $out"

# export all: a page whose file name is taken by a directory fails alone,
# the directory untouched; the other pages are written, nothing else.
rm -rf pages && mkdir -p pages/page-002.png && printf '%s' "$old" >pages/page-002.png/inside
if out=$(run export sample.gif all pages); then fail "export all over a directory succeeded: $out"; fi
grep -qE "pages[/\\]page-002.png: cannot write the file" <<<"$out" || fail "export all says: $out"
[ "$(cat pages/page-002.png/inside)" == "$old" ] || fail "export all changed the directory in its way"
[ "$(cd pages && ls -A | tr '\n' ' ')" == "page-001.png page-002.png page-003.png " ] \
  || fail "export all left: $(ls -A pages | tr '\n' ' ')"
[ "$(ls -A pages/page-002.png)" == "inside" ] || fail "export all wrote into the directory in its way"
run export sample.gif 1 p1.png >/dev/null && cmp -s p1.png pages/page-001.png || fail "export all: page 1 differs"

# What the system alone can show: writes that fail part-way (a file size
# limit the tool's process runs under), links, pipes and file modes. The
# Windows build runs under wine, whose server must not get the limit.
if [ ${#emulator[@]} -eq 0 ]; then
  limited() { (trap '' XFSZ; ulimit -f 20; "$kavgif" "$@") 2>&1; }
  # WHAT-IT-SAYS COMMAND ARGUMENTS... (OUT is o/out)
  part_way() { refused limited " beyond the size limit" "$@"; }
  # The driver's failure is named where it happened: a page it could not
  # write or finish.
  part_way "o/out: cannot write a page: error" copy big.gif o/out
  part_way "o/out: cannot write a page: error" copy --direct big.gif o/out
  part_way "o/out: cannot write a page: error" import -o o/out noise.ppm
  part_way "o/out: cannot write the file: " export noise.gif 1 o/out
  part_way "o/out: cannot write the file: " extract big.gif 1 o/out
  part_way "o/out: cannot write: " memcopy big.gif o/out
  # The same where no file was there: none is left.
  rm -rf o && mkdir o
  if out=$(limited copy big.gif o/out); then fail "copy of big.gif succeeded beyond the size limit: $out"; fi
  [ -z "$(ls -A o)" ] || fail "a failed copy to a new name left: $(ls -A o | tr '\n' ' ')"
  rm -rf pages && mkdir pages
  if out=$(limited export noise.gif all pages); then fail "export all succeeded beyond the size limit: $out"; fi
  [ -z "$(ls -A pages)" ] || fail "a failed export all left: $(ls -A pages | tr '\n' ' ')"

  # A link to the file stays a link, to the new file.
  rm -rf l && mkdir l && printf '%s' "$old" >l/real && ln -s real l/out
  run copy sample.gif l/out >/dev/null || fail "copy to a link"
  [ -L l/out ] || fail "copy replaced the link itself"
  cmp -s l/real fresh.gif || fail "copy to a link did not write the file it names"
  [ "$(ls -A l | tr '\n' ' ')" == "out real " ] || fail "copy to a link left: $(ls -A l | tr '\n' ' ')"
  # The file written over keeps its mode.
  prepare
  chmod 640 o/out
  run extract sample.gif 1 o/out >/dev/null || fail "extract over a file of mode 640"
  [ "$(stat -c %a o/out)" == 640 ] || fail "the file written over has mode $(stat -c %a o/out)"
  # A pipe is written in place, and stays a pipe.
  rm -f pipe && mkfifo pipe
  cat pipe >piped.lzw &
  reader=$!
  run extract sample.gif 1 pipe >/dev/null || fail "extract to a pipe"
  wait "$reader"
  run extract sample.gif 1 direct.lzw >/dev/null
  cmp -s piped.lzw direct.lzw || fail "extract to a pipe wrote other bytes"
  [ -p pipe ] || fail "the pipe was replaced"
fi

finish
