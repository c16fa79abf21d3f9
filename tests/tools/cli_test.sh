#!/usr/bin/env bash
# The command line as a person uses it: kavgif info on several files, its
# meanings and --json (parsed by python3's json module), "-" as standard
# input and output for info, extract, copy and memcopy, --version, help,
# unknown options, open errors with the system's reason, and copy's notice
# of what it does not carry.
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
[ "$(grep -c '^[^ ]' <<<"$out")" -eq 2 ] || fail "two files are not each headed by their name: $out"
grep -qx "sample.gif" <<<"$out" && grep -qx "bw.gif" <<<"$out" || fail "file headings missing: $out"
for meaning in "photometric 3 (palette)" "compression 50005 (LZW)" "GIF version 0x890A (GIF89a)" \
               "colour map 4 entries" "photometric 1 (black is zero)" "colour map 2 entries"; do
  grep -qF "$meaning" <<<"$out" || fail "info does not say '$meaning': $out"
done
if out=$(run info sample.gif missing.gif bw.gif); then fail "a missing file among others gave exit 0: $out"; fi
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
tr -d '\r' <out.bin | grep -qx "  pages: 3" || fail "info - does not describe standard input: $(cat out.bin)"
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
# leaves out, and a file of 257 images is copied whole
run_apart copy sample.gif c.gif || fail "copy: $(cat err.txt)"
grep -q "note" err.txt && fail "a whole copy says it leaves something out: $(cat err.txt)"
{ printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
  for _ in $(seq 1 257); do printf ',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00'; done
  printf ';'; } >many.gif
run_apart copy many.gif many-copy.gif || fail "copy of 257 images: $(cat err.txt)"
out=$(run info many-copy.gif) || fail "info of the 257-image copy: $out"
grep -qx "  pages: 257" <<<"$out" || fail "the copy of 257 images does not hold 257: $out"
cmp -s many.gif many-copy.gif || fail "the copy of 257 images is not the source"

# --- --version, help, usage errors
out=$(run --version) || fail "--version gave exit $?: $out"
grep -qx "kavgif [0-9]*\.[0-9]*\.[0-9]*" <<<"$out" || fail "--version names no tool version: $out"
grep -qF "driver: Compuserve Graphics Interchange Format (*.GIF), interface version 66" <<<"$out" \
  || fail "--version does not name the driver: $out"
for form in "help info" "info --help" "info -h"; do
  # shellcheck disable=SC2086
  out=$(run $form) || fail "$form gave exit $?"
  grep -q "^Usage: kavgif info \[--json\] \[--base URL\] \[--direct\] FILE\.\.\.$" <<<"$out" || fail "$form: $out"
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
expect_usage info --frobnicate sample.gif
expect_usage info
expect_usage copy sample.gif
expect_usage --frobnicate
expect_usage frobnicate
expect_usage help frobnicate
expect_usage info --base
out=$(run info -- sample.gif) || fail "info -- FILE: $out"

# --- open errors name the system's reason
if out=$(run extract missing.gif 1 x.lzw); then fail "extract of a missing file: $out"; fi
grep -qF "error -4515: open failed (No such file or directory)" <<<"$out" || fail "extract of a missing file: $out"
if out=$(run copy missing.gif y.gif); then fail "copy of a missing file: $out"; fi
grep -qF "error -4515: open failed (No such file or directory)" <<<"$out" || fail "copy of a missing file: $out"

finish
