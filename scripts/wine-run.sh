#!/usr/bin/env bash
# Runs a cross-built Windows program under wine, with a private prefix under
# the build tree, so tests never touch the user's own wine setup.
set -eu
exe="$1"
shift
bindir=$(cd "$(dirname "$exe")" && pwd)
export WINEPREFIX="${KAV_WINEPREFIX:-$(dirname "$bindir")/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win32
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once: only one of them makes the prefix.
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
  ) 9>"$WINEPREFIX.lock"
fi
# The prefix's wine server, and the services its first program starts, keep
# that program's standard error open until the server ends, a few seconds
# after its last program: a caller reading the output through a pipe waited
# for them each run, and for as long as another test kept the server busy.
# So the server is started here, away from the caller's streams, staying
# 10 s after its last program, and its services with it; the lock makes one
# caller do it (and nothing it starts holds the lock).
(
  flock 9
  if wineserver -p10 </dev/null >/dev/null 2>&1 9>&-; then
    wine wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$exe" "$@"
