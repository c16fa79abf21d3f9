#!/usr/bin/env bash
# The copies the external_gifs test made through the driver, and the copies
# `kavgif copy` makes of the same files, opened by ImageMagick and Pillow:
# every frame must show the original frame's colours, and each copy of
# `kavgif copy` (interlaced files too) holds its source's blocks.
# usage: check_decoders.sh GIFS COPIES KAVGIF
# Exits 77 (skipped) when neither decoder is there and nothing failed.
set -u
gifs=$1 copies=$2 kavgif=$3
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if "$kavgif" --help 2>/dev/null | grep -q '^  copy '; then
  for src in "$gifs"/*.gif; do
    [ -e "$src" ] || continue
    f=$(basename "$src")
    out=$copies/$f.tool.gif
    if msg=$("$kavgif" copy "$src" "$out" 2>&1); then
      echo "ok: $msg"
      # Interlaced files too: the copy holds the source's blocks, all of
      # them, but for the framing of their sub-blocks.
      if [ -x /usr/bin/python3 ]; then
        why=$(/usr/bin/python3 "$here/../tools/gifblocks.py" "$src" "$out") || fail "$f: $why"
      fi
    else
      fail "$f: kavgif copy failed: $msg"
    fi
  done
else
  echo "note: this kavgif has no copy command; only the test's own copies are checked"
fi

if [ -x /usr/bin/python3 ]; then
  /usr/bin/python3 "$here/check_decoders.py" "$copies" "$gifs"
  rc=$?
else
  echo "skipped: /usr/bin/python3 is not installed"
  rc=77
fi
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || failures=$((failures + 1))
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
exit "$rc"
