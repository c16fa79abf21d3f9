#!/usr/bin/env bash
# The Windows zip as a user gets it: cpack -G ZIP makes
# kavgif-VERSION-win32.zip holding the tool, the driver, the three
# stand-in DLLs, README.txt and the licence, and nothing else (nothing of the tests, no runtime DLL of
# the compiler, which is linked in); unzipped into an empty folder, the
# tool there describes the sample under wine.
# usage: zip_test.sh WORKDIR BUILD_DIR VERSION MAKESAMPLE EMULATOR...
set -u
work=$1 build=$2 version=$3 makesample=$4
shift 4
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
name=kavgif-$version-win32
kavgif="$work/unzipped/$name/kavgif.exe"
. "$here/../tools/toolcheck.sh"

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/pkg" >cpack.log 2>&1 || fail "cpack: $(cat cpack.log)"
zip=pkg/$name.zip
[ -f "$zip" ] || { fail "no $zip: $(cat cpack.log)"; finish; }
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$name/kavgif.exe" "$name/kavgif.dll" "$name/vedorod.dll" "$name/vudorede.dll" \
           "$name/vuzevir.dll" "$name/README.txt" "$name/LICENSE.txt" | sort)
[ "$listed" = "$expected" ] || fail "the zip holds: $listed"

mkdir unzipped && (cd unzipped && unzip -q "../$zip") || fail "unzip"
# README.txt says how to run the tool and holds its help, every command in it.
readme="$work/unzipped/$name/README.txt"
grep -qF "kavgif.exe info picture.gif" "$readme" || fail "README.txt does not say how to run the tool"
for c in info extract copy memcopy export repair import; do
  grep -qE "^  $c " "$readme" || fail "README.txt does not describe $c"
done
grep -qF "MIT License" "$work/unzipped/$name/LICENSE.txt" || fail "no licence in the zip"
# Windows line ends in both texts, every line; only the variables the
# Windows tool reads.
for f in README.txt LICENSE.txt; do
  lines=$(wc -l <"$work/unzipped/$name/$f")
  [ "$lines" -gt 5 ] && [ "$(grep -c $'\r$' "$work/unzipped/$name/$f")" -eq "$lines" ] ||
    fail "$f has lines without CRLF ($(grep -c $'\r$' "$work/unzipped/$name/$f") of $lines)"
  grep -q $'[^\r]$' <(tail -c 2 "$work/unzipped/$name/$f") && fail "$f ends without a line end"
done
for v in KAVGIF_DRIVER KAVGIF_PIXEL_BUDGET KAVGIF_NET_MAX_BYTES KAVGIF_NET_STALL_BYTES KAVGIF_NET_STALL_SECONDS \
         KAVGIF_NET_TOTAL_SECONDS; do
  grep -qE "^  $v +" "$readme" || fail "README.txt does not list $v"
done
for v in CURL_CA_BUNDLE TMPDIR; do
  grep -qF "$v" "$readme" && fail "README.txt lists $v, which the Windows tool does not read"
done
for f in "$work/unzipped/$name"/*; do
  dlls=$(i686-w64-mingw32-objdump -p "$f" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | tr 'A-Z' 'a-z' |
         grep -vxE 'kernel32.dll|user32.dll|advapi32.dll|version.dll|msvcrt.dll|vudorede.dll|vuzevir.dll|vedorod.dll|kavgif.dll')
  [ -z "$dlls" ] || fail "$(basename "$f") needs DLLs the zip does not hold: $dlls"
done
# The build's wine prefix, so that no new one is made for the folder.
export KAV_WINEPREFIX="$build/wineprefix"
"${emulator[@]}" "$makesample" "unzipped/$name-sample.gif" || fail "makesample failed"
cd "unzipped/$name" || exit 1
cp "../$name-sample.gif" sample.gif
out=$(run info sample.gif) || fail "kavgif.exe info from the zip: $out"
grep -q "^sample.gif: GIF89a, screen 16 x 16, 3 frames, " <<<"$out" || fail "kavgif.exe info from the zip: $out"
out=$(run --version) || fail "kavgif.exe --version from the zip: $out"
grep -qF "interface version 66" <<<"$out" || fail "kavgif.exe --version from the zip: $out"
finish
