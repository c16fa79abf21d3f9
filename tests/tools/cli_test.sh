#!/usr/bin/env bash
# The command line as a person uses it: kavgif info on several files, its
# meanings and --json (parsed by python3's json module), "-" as standard
# input and output for info, extract, copy and memcopy, --version, help,
# usage errors that say what is wrong, open errors with the system's
# reason, copy's notice of what the file had that it does not carry,
# export -q and the pages an earlier export left, a terminal as OUT and
# every word reaching a terminal, wildcards, and a driver that needs a
# library nobody has.
# usage: cli_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
python=/usr/bin/python3
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

# The tool with standard output and standard error kept apart: stdout in
# out.bin (bytes as written), stderr in err.txt (line ends made plain).
run_apart() {
  "${emulator[@]}" "$kavgif" "$@" >out.bin 2>err.raw
  local rc=$?
  tr -d '\r' <err.raw >err.txt
  return $rc
}

# Runs python3 on the JSON document in out.bin with the check in $1, which
# prints "ok" when the document is what it must be.
json_check() {
  "$python" -c "import json, sys
d = json.load(open('out.bin', encoding='utf-8'))
$1" 2>&1
}

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
# A 2 x 2 image of two colours, black then white: photometric 1.
printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00;' > bw.gif

# --- info: meanings, several files, one of them refused
out=$(run info sample.gif bw.gif) || fail "info of two files: $out"
[ "$(grep -c '^sample.gif: \|^bw.gif: ' <<<"$out")" -eq 2 ] || fail "two files are not each headed by their name: $out"
grep -qxF "  frame 1: 2 x 2 at 0,0, no graphic control, opaque, global table" <<<"$out" || fail "bw.gif's frame: $out"
out=$(run info --verbose sample.gif bw.gif) || fail "info --verbose of two files: $out"
[ "$(grep -c '^[^ ]' <<<"$out")" -eq 2 ] || fail "two files are not each headed by their name: $out"
grep -qx "sample.gif" <<<"$out" && grep -qx "bw.gif" <<<"$out" || fail "file headings missing: $out"
for meaning in "photometric 3 (palette)" "compression 50005 (LZW)" "GIF version 0x890A (GIF89a)" \
               "colour map 4 entries" "photometric 1 (black is zero)" "colour map 2 entries"; do
  grep -qF "$meaning" <<<"$out" || fail "info does not say '$meaning': $out"
done
if out=$(run info -v sample.gif missing.gif bw.gif); then fail "a missing file among others gave exit 0: $out"; fi
grep -qF "missing.gif: cannot open: error -4515: open failed (No such file or directory)" <<<"$out" \
  || fail "a missing file does not name the system's reason: $out"
grep -qx "bw.gif" <<<"$out" || fail "the file after a refused one was not described: $out"

# --- info --json, parsed
if [ -x "$python" ]; then
  run_apart info --json sample.gif || fail "info --json: $(cat err.txt)"
  r=$(json_check "
p = d['pages']
assert d['file'] == 'sample.gif' and d['version'] == 'GIF89a', d
assert d['screen']['width'] == 16 and d['screen']['height'] == 16, d['screen']
assert d['pageCount'] == 3 and [x['page'] for x in p] == [1, 2, 3], d
assert p[1]['width'] == 16 and p[1]['bitsPerSample'] == 2 and p[1]['photometric'] == 3, p[1]
assert p[1]['compression'] == 50005 and p[1]['colorMapEntries'] == 4 and p[1]['gifVersion'] == 0x890A, p[1]
assert p[1]['xResolution'] == {'numerator': 72, 'denominator': 1}, p[1]
print('ok')")
  [ "$r" = ok ] || fail "info --json of one file: $r"
  if run_apart info --json sample.gif missing.gif bw.gif; then fail "info --json with a missing file gave exit 0"; fi
  r=$(json_check "
assert [x['file'] for x in d] == ['sample.gif', 'missing.gif', 'bw.gif'], d
assert d[1]['error'] == {'code': -4515, 'message': 'open failed (No such file or directory)'}, d[1]
assert 'pages' not in d[1] and d[2]['pages'][0]['photometric'] == 1, d
print('ok')")
  [ "$r" = ok ] || fail "info --json of three files: $r"
  run_apart info --json - bw.gif - <sample.gif || fail "info --json - bw.gif -: $(cat err.txt)"
  r=$(json_check "
assert [x['file'] for x in d] == ['-', 'bw.gif', '-'], d
assert d[0] == d[2] and d[0]['pageCount'] == 3 and d[0]['version'] == 'GIF89a', d
print('ok')")
  [ "$r" = ok ] || fail "info --json of standard input: $r"
else
  skipped+=("$python is not installed (package python3): --json is not parsed")
fi

# --- "-" as standard input and output
run_apart info - <sample.gif || fail "info -: $(cat err.txt)"
tr -d '\r' <out.bin | grep -q "^-: GIF89a, screen 16 x 16, 3 frames, " || fail "info - does not describe standard input: $(cat out.bin)"
run_apart copy sample.gif named.gif || fail "copy to a file: $(cat err.txt)"
run_apart copy - - <sample.gif || fail "copy - -: $(cat err.txt)"
cmp -s out.bin named.gif || fail "copy - - wrote other bytes than copy to a file"
grep -qF -- "-: 3 page(s) copied to -" err.txt || fail "copy - - does not report on standard error: $(cat err.txt)"
run_apart copy - piped.gif <sample.gif || fail "copy - FILE: $(cat err.txt)"
cmp -s piped.gif named.gif || fail "copy from standard input differs from copy of the file"
tr -d '\r' <out.bin | grep -qxF -- "-: 3 page(s) copied to piped.gif" || fail "copy - FILE reports: $(cat out.bin)"
run_apart copy sample.gif - || fail "copy FILE -: $(cat err.txt)"
cmp -s out.bin named.gif || fail "copy to standard output differs from copy to a file"
run extract sample.gif 2 page2.lzw >/dev/null || fail "extract to a file"
run_apart extract - 2 - <sample.gif || fail "extract - 2 -: $(cat err.txt)"
cmp -s out.bin page2.lzw || fail "extract - 2 - differs from extract to a file"
# More than one read of standard input and many writes of the copy: an
# image of 1200 full sub-blocks (the driver does not decode them).
block=$(printf '\\xff'; for _ in $(seq 1 255); do printf '\\x55'; done)
{ printf 'GIF89a\x08\x00\x08\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x08\x00\x08\x00\x00\x02'
  for _ in $(seq 1 1200); do printf "$block"; done
  printf '\x00;'; } >big.gif
run_apart copy big.gif big-named.gif || fail "copy big.gif: $(cat err.txt)"
run_apart copy - - <big.gif || fail "copy - - of big.gif: $(cat err.txt)"
cmp -s out.bin big-named.gif || fail "copy - - of a 300 kB GIF differs from its copy to a file"
[ "$(stat -c %s out.bin)" -gt 300000 ] || fail "the copy of big.gif is short: $(stat -c %s out.bin) bytes"
run_apart memcopy - - <sample.gif || fail "memcopy - -: $(cat err.txt)"
cmp -s out.bin named.gif || fail "memcopy - - differs from copy"
[ -e "<standard input>" ] || [ -e "<standard output>" ] || [ -e "-" ] && fail "a file was made for a stream"
printf 'this text is not a GIF file at all' >text.txt
if run_apart copy - - <text.txt; then fail "copy of a text on standard input succeeded"; fi
grep -qF "error -4453" err.txt || fail "a text on standard input: $(cat err.txt)"
[ -s out.bin ] && fail "a refused copy wrote to standard output"

# --- copy carries every block and every page: it says nothing of what it
# leaves out, and its copy is the source where the source's sub-blocks are
# framed as the copy's
run_apart copy sample.gif c.gif || fail "copy: $(cat err.txt)"
[ -s err.txt ] && fail "copy of a file says: $(cat err.txt)"
# Two comments (one after the image), an XMP block and a plain text block.
{ printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xfe\x02hi\x00!\xff\x0bXMP DataXMP\x02ab\x00'
  printf '!\x01\x0c\x00\x00\x00\x00\x02\x00\x02\x00\x01\x01\x00\x00\x01x\x00'
  printf ',\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00!\xfe\x02yo\x00;'; } >extra.gif
for way in "copy extra.gif extra-copy.gif" "copy - extra-copy.gif" "memcopy extra.gif extra-copy.gif"; do
  # shellcheck disable=SC2086
  run_apart $way <extra.gif || fail "$way: $(cat err.txt)"
  grep -q "note" err.txt && fail "$way: a note: $(cat err.txt)"
  cmp -s extra.gif extra-copy.gif || fail "$way: the copy is not the source"
done
# A copy onto the file itself keeps it as it was.
cp extra.gif extra-self.gif
run_apart copy extra-self.gif extra-self.gif || fail "copy onto itself: $(cat err.txt)"
cmp -s extra.gif extra-self.gif || fail "a copy onto itself changed the file"
{ printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
  for _ in $(seq 1 257); do printf ',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00'; done
  printf ';'; } >many.gif
run_apart copy many.gif many-copy.gif || fail "copy of 257 images: $(cat err.txt)"
out=$(run info many-copy.gif) || fail "info of the 257-image copy: $out"
grep -q "^many-copy.gif: .*, 257 frames, " <<<"$out" || fail "the copy of 257 images does not hold 257: $out"
cmp -s many.gif many-copy.gif || fail "the copy of 257 images is not the source"

# --- --version, help, usage errors
out=$(run --version) || fail "--version gave exit $?: $out"
grep -qx "kavgif [0-9]*\.[0-9]*\.[0-9]*" <<<"$out" || fail "--version names no tool version: $out"
grep -qF "driver: Compuserve Graphics Interchange Format (*.GIF), interface version 66" <<<"$out" \
  || fail "--version does not name the driver: $out"
for form in "help info" "info --help" "info -h"; do
  # shellcheck disable=SC2086
  out=$(run $form) || fail "$form gave exit $?"
  grep -q "^Usage: kavgif info \[--verbose\] \[--json\] \[--base URL\] \[--direct\] FILE\.\.\.$" <<<"$out" || fail "$form: $out"
  grep -q "^  -v, --verbose " <<<"$out" || fail "$form does not explain --verbose: $out"
  grep -q "^  --json " <<<"$out" || fail "$form does not explain --json: $out"
done
out=$(run --help) || fail "--help gave exit $?"
for c in name formats info extract copy memcopy export import; do
  grep -q "^  $c" <<<"$out" || fail "--help does not list $c"
done
expect_usage() {
  local out rc
  out=$(run "$@")
  rc=$?
  [ $rc -eq 2 ] || fail "kavgif $*: exit $rc, not 2: $out"
  grep -q "^Usage: kavgif" <<<"$out" || fail "kavgif $*: no usage: $out"
}
# What is wrong, in words, before the usage.
for c in "export sample.gif x.png|kavgif: export: missing OUT after sample.gif x.png" \
         "export sample.gif|kavgif: export: missing PAGE and OUT after sample.gif" \
         "export|kavgif: export: no IN, PAGE and OUT given" \
         "info|kavgif: info: no FILE given" \
         "import -o out.gif|kavgif: import: no IN given" \
         "copy a.gif b.gif c.gif|kavgif: copy: one operand too many: 'c.gif'" \
         "name extra|kavgif: name: takes no operands, not 'extra'" \
         "help bogus|kavgif: help: no command 'bogus'" \
         "help info copy|kavgif: help: name one command"; do
  read -ra words <<<"${c%%|*}"
  out=$(run "${words[@]}")
  rc=$?
  [ $rc -eq 2 ] || fail "kavgif ${c%%|*}: exit $rc, not 2: $out"
  [ "$(head -n 1 <<<"$out")" == "${c#*|}" ] || fail "kavgif ${c%%|*} says: $out"
done
# A PNG under another extension is written, and the user told once.
for name in page.jpg page.png.gif; do
  run_apart export sample.gif 1 "$name" || fail "export to $name: $(cat err.txt)"
  [ "$(head -c 4 "$name" | od -An -c | tr -d ' ')" == "211PNG" ] || fail "export to $name wrote no PNG"
  [ "$(cat err.txt)" == "kavgif: export: note: $name gets a PNG, whatever its extension says: export writes PNG only" ] ||
    fail "export to $name says: $(cat err.txt)"
done
for name in page.PNG page-no-extension .hidden; do
  run_apart export sample.gif 1 "$name" || fail "export to $name: $(cat err.txt)"
  [ -s "$name" ] || fail "export to $name wrote nothing"
  [ -s err.txt ] && fail "export to $name says: $(cat err.txt)"
done
expect_usage info --frobnicate sample.gif
expect_usage info
expect_usage copy sample.gif
expect_usage --frobnicate
expect_usage frobnicate
expect_usage help frobnicate
expect_usage info --base
out=$(run info -- sample.gif) || fail "info -- FILE: $out"

# --- export all: --quiet, and the pages an earlier run left in the folder
out=$(run export sample.gif all pages) || fail "export all: $out"
[ "$(grep -c "written to pages[/\\]page-00[1-3].png" <<<"$out")" -eq 3 ] || fail "export all says: $out"
for q in --quiet -q; do
  out=$(run export $q sample.gif all pages) || fail "export all $q: $out"
  [ -z "$out" ] || fail "export all $q says: $out"
done
run export sample.gif 1 one.png >/dev/null && run import -o one.gif one.png >/dev/null || fail "one.gif not made"
: >pages/page-0007.png  # no name a run writes: not counted
: >pages/page-012.txt
run_apart export -q one.gif all pages || fail "export all of one page over three: $(cat err.txt)"
[ "$(cat err.txt)" == "kavgif: pages: note: 2 page files of an earlier export left in it (page-002.png to page-003.png), past this file's 1 page" ] \
  || fail "export all over an earlier run says: $(cat err.txt)"
[ -s pages/page-002.png ] && [ -s pages/page-003.png ] || fail "export all removed a page of the earlier run"
cp pages/page-002.png pages/page-009.png
run_apart export one.gif all pages || fail "export all of one page over four: $(cat err.txt)"
grep -qxF "kavgif: pages: note: 3 page files of an earlier export left in it (page-002.png to page-009.png, not all of them), past this file's 1 page" err.txt \
  || fail "export all over a folder with a gap says: $(cat err.txt)"
run_apart export -j 2 sample.gif all pages || fail "export all -j 2: $(cat err.txt)"
grep -qxF "kavgif: pages: note: 1 page file of an earlier export left in it (page-009.png), past this file's 3 pages" err.txt \
  || fail "export all -j 2 over an earlier run says: $(cat err.txt)"

# --- a binary output to a terminal is refused (script gives the tool one)
if command -v script >/dev/null; then
  for c in "copy sample.gif -" "export sample.gif 2 -" "extract sample.gif 1 -" "memcopy sample.gif -" \
           "repair sample.gif -" "import -o - one.png"; do
    TERM=xterm script -qec "${emulator[*]} $kavgif $c; echo \"exit \$?\"" console.txt </dev/null >/dev/null 2>&1
    said=$(sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.txt | tr -d '\r')
    grep -qF "kavgif: ${c%% *}: standard output is a terminal: give an output file" <<<"$said" || fail "$c on a terminal: $said"
    grep -qx "exit 2" <<<"$said" || fail "$c on a terminal does not exit 2: $said"
  done
  # Every word reaches the terminal, the last one too, in every run (on
  # Windows through the relay to the console, which must be drained before
  # the tool ends).
  for k in $(seq 1 20); do
    TERM=xterm script -qec "${emulator[*]} $kavgif name; ${emulator[*]} $kavgif info missing.gif" console.txt </dev/null >/dev/null 2>&1
    # A line wider than the console is wrapped: the lines are joined.
    said=$(sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/ *\r*$//' console.txt | tr -d '\r\n')
    grep -qF "interface version 66kavgif: missing.gif: cannot open: error -4515: open failed (No such file or directory)" <<<"$said" \
      || { fail "run $k on a terminal lost words: $said"; break; }
  done
  rm -f console.txt
  # Not a terminal: written.
  run_apart export sample.gif 2 - || fail "export to a file on standard output: $(cat err.txt)"
  [ "$(head -c 4 out.bin | od -An -c | tr -d ' ')" == "211PNG" ] || fail "export - to a file wrote no PNG"
else
  skipped+=("the terminal checks (no script, package util-linux)")
fi

# --- wildcards: the Windows tool expands those of the names it reads, as
# its shells do not; on POSIX the shell did it, and a name is what it says.
mkdir -p wild && cp sample.gif wild/b.gif && cp sample.gif wild/A.gif && cp bw.gif "wild/é 1.gif" && : >wild/c.gifx
if [ ${#emulator[@]} -ne 0 ]; then
  out=$(run info 'wild/*.gif') || fail "info wild/*.gif: $out"
  [ "$(grep -v '^  ' <<<"$out" | cut -d: -f1 | tr '\n' '|')" == "wild/A.gif|wild/b.gif|wild/é 1.gif|" ] \
    || fail "info wild/*.gif describes: $out"
  run_apart info 'wild\?.gif' 'wild/*.png' && fail "a pattern that matches nothing was opened: $(cat out.bin)"
  [ "$(tr -d '\r' <out.bin | grep -v '^  ' | cut -d: -f1 | tr '\n' '|')" == 'wild\A.gif|wild\b.gif|' ] \
    || fail "info wild\?.gif wild/*.png describes: $(cat out.bin)"
  grep -qxF "kavgif: wild/*.png: cannot open: error -4515: open failed (No such file or directory)" err.txt \
    || fail "a pattern that matches nothing says: $(cat err.txt)"
  out=$(run copy 'wild/*.gif' x.gif)
  [ $? -eq 2 ] && grep -qF "kavgif: copy: 2 operands too many: 'wild/é 1.gif'..." <<<"$out" || fail "copy of three files: $out"
  # OUT is taken as it is typed.
  out=$(run copy 'wild/b*.gif' 'wild/*.gif') && fail "copy to wild/*.gif succeeded: $out"
  grep -qF "wild/*.gif: cannot create" <<<"$out" || fail "copy to wild/*.gif says: $out"
  cmp -s wild/A.gif sample.gif || fail "copy to a pattern wrote over a file it matches"
  # A driver whose file is there but that needs a library nobody has: the
  # message names that library (a copy of the driver whose import of
  # vuzevir.dll reads vuzeviq.dll).
  perl -pe 's/vuzevir\.dll/vuzeviq.dll/gi' "$(dirname "$kavgif")/kavgif.dll" >needy.dll
  out=$(KAVGIF_DRIVER=needy.dll run name) && fail "a driver that needs a missing library loaded: $out"
  grep -qF "kavgif: cannot load the driver library named by KAVGIF_DRIVER: needy.dll: " <<<"$out" &&
    grep -qF "(system error 126): it needs vuzeviq.dll, which is neither beside the program nor in the system's folders" <<<"$out" ||
    fail "a driver that needs a missing library: $out"
else
  cp sample.gif 'wild/*.gif'
  out=$(run info 'wild/*.gif') || fail "info of a file named wild/*.gif: $out"
  [ "$(grep -v '^  ' <<<"$out" | cut -d: -f1)" == "wild/*.gif" ] || fail "a name with a star is not taken as it is: $out"
fi

# --- open errors name the system's reason
if out=$(run extract missing.gif 1 x.lzw); then fail "extract of a missing file: $out"; fi
grep -qF "error -4515: open failed (No such file or directory)" <<<"$out" || fail "extract of a missing file: $out"
if out=$(run copy missing.gif y.gif); then fail "copy of a missing file: $out"; fi
grep -qF "error -4515: open failed (No such file or directory)" <<<"$out" || fail "copy of a missing file: $out"

finish
