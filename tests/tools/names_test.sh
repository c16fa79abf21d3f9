#!/usr/bin/env bash
# File names beyond ASCII through every command: Japanese, Cyrillic and
# accented names (one with a space) as inputs, outputs and directories of
# info, extract, copy, memcopy, export PAGE and all, import and repair,
# and in the messages. Each name must come back in the output as UTF-8
# exactly as given, and each file must be made under that name (what the
# shell sees here is what the Windows build made under wine, which keeps
# the files' UTF-16 names as UTF-8). Natively the names are bytes; the
# checks guard that they stay so, for names that are no UTF-8 too.
# usage: names_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"
# wine turns the command line and the files' names from the locale's
# bytes into UTF-16: they are UTF-8 here.
export LC_ALL=C.UTF-8

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
# The sample cut before its trailer: a file for repair.
head -c $(($(stat -c %s sample.gif) - 1)) sample.gif >cut.gif
run extract sample.gif 2 ref2.lzw >/dev/null || fail "extract of the ASCII sample failed"
run copy sample.gif ref-copy.gif >/dev/null || fail "copy of the ASCII sample failed"

# Windows prints a directory's separator as its own.
plain() { tr '\\' '/'; }

names=("日本語の画像" "Привет мир" "café_crème" "Ελληνικά-ñ")
for n in "${names[@]}"; do
  cp sample.gif "$n.gif" && cp cut.gif "$n-cut.gif" || { fail "$n: cannot make the inputs"; continue; }

  out=$(run info "$n.gif") || fail "$n: info failed: $out"
  [ "$(head -n 1 <<<"$out")" = "$n.gif: GIF89a, screen 16 x 16, 3 frames, 0.30 s in all, loops forever, $(stat -c %s "$n.gif") bytes" ] ||
    fail "$n: info names the file otherwise: $out"
  out=$(run info --verbose "$n.gif") || fail "$n: info --verbose failed: $out"
  [ "$(head -n 1 <<<"$out")" = "$n.gif" ] || fail "$n: info --verbose names the file otherwise: $out"
  grep -qx "  pages: 3" <<<"$out" || fail "$n: info does not read the 3 pages: $out"
  out=$(run info --json "$n.gif") || fail "$n: info --json failed: $out"
  grep -qxF "  \"file\": \"$n.gif\"," <<<"$out" || fail "$n: the JSON names the file otherwise: $out"

  out=$(run info "$n-missing.gif") && fail "$n: info of a missing file succeeded: $out"
  grep -qxF "kavgif: $n-missing.gif: cannot open: error -4515: open failed (No such file or directory)" <<<"$out" ||
    fail "$n: a missing file is reported as: $out"

  out=$(run extract "$n.gif" 2 "$n-2.lzw") || fail "$n: extract failed: $out"
  grep -qF "$n.gif: page 2: " <<<"$out" && grep -qF "written to $n-2.lzw" <<<"$out" ||
    fail "$n: extract says: $out"
  cmp -s ref2.lzw "$n-2.lzw" || fail "$n: extract did not write page 2's bytes to '$n-2.lzw'"

  out=$(run copy "$n.gif" "$n-copy.gif") || fail "$n: copy failed: $out"
  grep -qF "3 page(s) copied to $n-copy.gif" <<<"$out" || fail "$n: copy says: $out"
  cmp -s ref-copy.gif "$n-copy.gif" || fail "$n: copy did not write '$n-copy.gif' as the ASCII copy"
  # Onto standard output, the report goes to standard error by the name.
  out=$("${emulator[@]}" "$kavgif" copy "$n.gif" - 2>&1 >"$n-stdout.gif" | tr -d '\r')
  grep -qF "$n.gif: 3 page(s) copied to -" <<<"$out" || fail "$n: copy to standard output reports: $out"
  cmp -s ref-copy.gif "$n-stdout.gif" || fail "$n: copy to standard output wrote other bytes"

  out=$(run memcopy "$n.gif" "$n-mem.gif") || fail "$n: memcopy failed: $out"
  grep -qF "$n.gif: " <<<"$out" && grep -qF "bytes written to $n-mem.gif" <<<"$out" ||
    fail "$n: memcopy says: $out"
  cmp -s ref-copy.gif "$n-mem.gif" || fail "$n: memcopy did not write '$n-mem.gif' as the copy"

  out=$(run export "$n.gif" 2 "$n-2.png") || fail "$n: export of page 2 failed: $out"
  grep -qxF "$n.gif: page 2: 16 x 16 written to $n-2.png" <<<"$out" || fail "$n: export says: $out"
  [ "$(head -c 8 "$n-2.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "$n: export wrote no PNG '$n-2.png'"

  out=$(run export "$n.gif" all "$n dir") || fail "$n: export all failed: $out"
  for p in 1 2 3; do
    grep -qxF "$n.gif: page $p: 16 x 16 written to $n dir/page-00$p.png" <<<"$(plain <<<"$out")" ||
      fail "$n: export all does not report page $p: $out"
    [ -s "$n dir/page-00$p.png" ] || fail "$n: export all did not write '$n dir/page-00$p.png'"
  done

  out=$(run import -o "$n-imported.gif" "$n-2.png" "$n dir/page-003.png") || fail "$n: import failed: $out"
  grep -qF "$n-imported.gif: 2 page(s) written from 2 image(s)" <<<"$out" || fail "$n: import says: $out"
  out=$(run info "$n-imported.gif") || fail "$n: the imported file does not read: $out"
  grep -q "^$n-imported.gif: GIF87a, screen 16 x 16, 2 frames, " <<<"$out" || fail "$n: the imported file has other pages: $out"

  out=$(run repair "$n-cut.gif" "$n-fixed.gif") || fail "$n: repair failed: $out"
  grep -qF "$n-cut.gif: kept 3 whole images" <<<"$out" && grep -qF "written to $n-fixed.gif" <<<"$out" ||
    fail "$n: repair says: $out"
  cmp -s sample.gif "$n-fixed.gif" || fail "$n: repair did not restore the sample as '$n-fixed.gif'"
  out=$(run info "$n-cut.gif") && fail "$n: info of the cut file succeeded"
  grep -qF "kavgif: $n-cut.gif: note: the file ends early after 3 whole images" <<<"$out" ||
    fail "$n: the cut file is noted as: $out"
done

# Every file above was made under its own name, and nothing else: no
# name turned into question marks or into the code page's bytes.
expected=$( (for n in "${names[@]}"; do
  printf '%s\n' "$n.gif" "$n-cut.gif" "$n-2.lzw" "$n-copy.gif" "$n-stdout.gif" "$n-mem.gif" "$n-2.png" \
    "$n dir" "$n-imported.gif" "$n-fixed.gif"
done; printf '%s\n' sample.gif cut.gif ref2.lzw ref-copy.gif) | LC_ALL=C sort)
made=$(LC_ALL=C ls -1 | LC_ALL=C sort)
[ "$made" = "$expected" ] || fail "the files made are not those named: $(diff <(echo "$expected") <(echo "$made"))"

# Natively a name is bytes, UTF-8 or not, and every command reaches the
# file of exactly those bytes, through the tool's table and the driver's
# own (--direct): bytes that are no UTF-8, an encoded surrogate, a control
# byte. Messages show such a byte escaped, as info shows a comment's.
if [ ${#emulator[@]} -eq 0 ]; then
  raw=("lat"$'\351' $'\377\376' $'s\355\262\200' "tab"$'\t'"x" "caf"$'\303\251\302\205')
  shown=('lat\xE9' '\xFF\xFE' 's\xED\xB2\x80' 'tab\tx' 'café\xC2\x85')
  # Runs the command (N in its words standing for the name) and checks
  # that it exits 0 and prints every line given, S standing for the name
  # as shown.
  says() {  # COMMAND LINE...
    local command=$1 line out
    shift
    read -ra args <<<"${command//N/@}"
    args=("${args[@]//@/$n}")
    args=("${args[@]//_/ }")
    out=$(run "${args[@]}") || fail "$command with ${shown[$k]}: exits $?: $out"
    for line in "$@"; do
      grep -qxF -- "${line//S/${shown[$k]}}" <<<"$out" || fail "$command with ${shown[$k]} does not say '${line//S/${shown[$k]}}': $out"
    done
  }
  rm -rf bytes && mkdir bytes && cd bytes || fail "cannot make bytes/"
  for k in "${!raw[@]}"; do
    n=${raw[$k]}
    cp ../sample.gif "$n.gif" && cp ../cut.gif "$n-cut.gif" || fail "${shown[$k]}: cannot make the inputs"
    says "info --verbose N.gif" "S.gif" "  pages: 3"
    says "info --verbose --direct N.gif" "S.gif" "  pages: 3"
    out=$(run info "$n-missing.gif") && fail "${shown[$k]}: info of a missing file succeeded"
    grep -qxF "kavgif: ${shown[$k]}-missing.gif: cannot open: error -4515: open failed (No such file or directory)" <<<"$out" ||
      fail "${shown[$k]}: a missing file is reported as: $out"
    says "extract N.gif 2 N-2.lzw" "S.gif: page 2: $(wc -c <../ref2.lzw) bytes of LZW data written to S-2.lzw"
    cmp -s ../ref2.lzw "$n-2.lzw" || fail "${shown[$k]}: extract wrote no page 2"
    for direct in "" "--direct"; do
      says "copy $direct N.gif N-copy$direct.gif" "S.gif: 3 page(s) copied to S-copy$direct.gif"
      cmp -s ../ref-copy.gif "$n-copy$direct.gif" || fail "${shown[$k]}: copy $direct wrote no copy"
    done
    out=$(run memcopy "$n.gif" "$n-mem.gif") || fail "${shown[$k]}: memcopy failed: $out"
    grep -qE "^${shown[$k]//\\/\\\\}\.gif: [0-9]+ bytes copied in memory, [0-9]+ bytes written to ${shown[$k]//\\/\\\\}-mem\.gif\$" <<<"$out" ||
      fail "${shown[$k]}: memcopy says: $out"
    cmp -s ../ref-copy.gif "$n-mem.gif" || fail "${shown[$k]}: memcopy wrote no copy"
    says "export N.gif 2 N-2.png" "S.gif: page 2: 16 x 16 written to S-2.png"
    says "export N.gif all N_dir" "S.gif: page 3: 16 x 16 written to S dir/page-003.png"
    says "import -o N-imported.gif N-2.png N_dir/page-003.png" "S-imported.gif: 2 page(s) written from 2 image(s)"
    says "info -v N-imported.gif" "  pages: 2"
    out=$(run repair "$n-cut.gif" "$n-fixed.gif") || fail "${shown[$k]}: repair failed: $out"
    grep -qF "${shown[$k]}-cut.gif: kept 3 whole images" <<<"$out" && grep -qF "written to ${shown[$k]}-fixed.gif" <<<"$out" ||
      fail "${shown[$k]}: repair says: $out"
    cmp -s ../sample.gif "$n-fixed.gif" || fail "${shown[$k]}: repair did not restore the sample"
    # A comment of the name's bytes is shown as the name is.
    { printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xfe'
      printf "\\x$(printf '%02x' "$(printf '%s' "$n" | wc -c)")"; printf '%s' "$n"
      printf '\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00;'; } >"$n-said.gif"
    says "info --verbose N-said.gif" "S-said.gif" "  comment: \"S\""
  done
  # Every file has the bytes it was named by: none another name.
  expected=$( (for n in "${raw[@]}"; do
    printf '%s\n' "$n.gif" "$n-cut.gif" "$n-2.lzw" "$n-copy.gif" "$n-copy--direct.gif" "$n-mem.gif" "$n-2.png" \
      "$n dir" "$n-imported.gif" "$n-fixed.gif" "$n-said.gif"
  done) | LC_ALL=C sort | od -An -tx1)
  made=$(LC_ALL=C ls -1 | LC_ALL=C sort | od -An -tx1)
  [ "$made" = "$expected" ] || fail "the files made are not those named: $(LC_ALL=C ls -1b)"
  cd .. && rm -rf bytes
fi

# The tool installed in a folder of such a name loads the driver beside it,
# and names its library as it is; KAVGIF_DRIVER may name it there too.
folder="ツール Папка"
bin=$(dirname "$kavgif")
mkdir "$folder" && cp "$kavgif" "$folder/" || fail "cannot make '$folder'"
for lib in kavgif vudorede vuzevir vedorod; do
  cp "$bin/$lib.dll" "$folder/" 2>/dev/null || cp "$bin/lib$lib.so" "$folder/" || fail "no $lib library in $bin"
done
moved="$folder/$(basename "$kavgif")"
version=$("${emulator[@]}" "$moved" --version 2>&1 | tr -d '\r')
grep -qE "^driver library: .*[/\\]$folder[/\\](lib)?kavgif\.(dll|so)\$" <<<"$version" ||
  fail "the tool in '$folder' does not load the driver beside it: $version"
out=$(kavgif=$moved run info -v "${names[0]}.gif") || fail "the tool in '$folder' fails info: $out"
[ "$(head -n 1 <<<"$out")" = "${names[0]}.gif" ] || fail "the tool in '$folder' names the file otherwise: $out"
library=$(sed -n 's/^driver library: //p' <<<"$version")
out=$(KAVGIF_DRIVER="$library" run --version)
grep -qxF "driver library: $library" <<<"$out" || fail "KAVGIF_DRIVER=$library loads: $out"
# A library that does not load is named as the file tried, with the
# loader's reason.
prefix=${library%kavgif.*}
if [ ${#emulator[@]} -eq 0 ]; then
  prefix=${prefix%lib} tried="${prefix}libnone.so" reason="cannot open shared object file: No such file or directory"
else
  tried="${prefix}none.dll" reason="(system error 126): there is no such file"
fi
out=$(KAVGIF_DRIVER="${prefix}none.dll" run --version) && fail "a missing KAVGIF_DRIVER loaded: $out"
grep -qF "kavgif: cannot load the driver library named by KAVGIF_DRIVER: $tried: " <<<"$out" && grep -qF "$reason" <<<"$out" ||
  fail "a missing KAVGIF_DRIVER is reported as: $out"
for lib in vuzevir kavgif; do
  rm -f "$folder/$lib.dll" "$folder/lib$lib.so"
  out=$(kavgif=$moved run name) && fail "the tool without its $lib library ran: $out"
  [ "$(grep -c . <<<"$out")" -eq 1 ] || fail "the tool without its $lib library says more than a line: $out"
  grep -qE "$folder[/\\](lib)?$lib\.(so|dll): " <<<"$out" && grep -qF "$reason" <<<"$out" ||
    fail "the tool without its $lib library says: $out"
  for lib2 in kavgif vudorede vuzevir vedorod; do
    cp "$bin/$lib2.dll" "$folder/" 2>/dev/null || cp "$bin/lib$lib2.so" "$folder/"
  done
done
rm -rf "$folder"

# On a console (a terminal here, which wine makes the program's console)
# the names must show as they are, and standard error's line must stay
# between the two files' lines. wine draws its console with cursor moves,
# a space as "erase, one column on": those are taken out.
if command -v script >/dev/null; then
  line="${emulator[*]} $kavgif info --verbose '${names[1]}.gif' '${names[0]}-missing.gif' '${names[2]}.gif'"
  TERM=xterm script -qec "$line" console.txt </dev/null >/dev/null 2>&1
  shown=$(sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.txt | tr -d '\r' |
          grep -nE "^(${names[1]}|${names[2]})\.gif\$|^kavgif: ${names[0]}-missing\.gif: cannot open" | cut -d: -f2-)
  expected_shown="${names[1]}.gif
kavgif: ${names[0]}-missing.gif: cannot open: error -4515: open failed (No such file or directory)
${names[2]}.gif"
  # A line wider than the console is wrapped: the message is compared as far as it goes.
  [ "$(cut -c1-60 <<<"$shown")" = "$(cut -c1-60 <<<"$expected_shown")" ] ||
    fail "on a console the names show as: $(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.txt)"
  rm -f console.txt
else
  skipped+=("the console check (no script, package util-linux)")
fi

finish
