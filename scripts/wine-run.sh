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
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$exe" "$@"
