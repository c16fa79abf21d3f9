#!/usr/bin/env bash
# Runs a cross-built Windows program under wine as an unprivileged user when
# started as root: wine running as root opens read-only files for writing,
# which Windows refuses to every user. The program and the DLLs beside it
# are copied into a scratch home of that user, with a wine prefix of its own,
# so the build tree needs no permissions for it; all of it is removed after.
set -eu
exe="$1"
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
  exec bash "$here/wine-run.sh" "$exe" "$@"
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/kavgif-wine-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir "$home/bin"
cp "$(dirname "$exe")"/*.exe "$(dirname "$exe")"/*.dll "$home/bin/"
cp "$here/wine-run.sh" "$home/"
chown -R 65534:65534 "$home"
chmod -R u+rwX "$home"
cd "$home"
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME="$home" KAV_WINEPREFIX="$home/prefix" \
  bash "$home/wine-run.sh" "$home/bin/$(basename "$exe")" "$@" || status=$?
# Its wine server would stay a while in the prefix that is removed now.
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME="$home" WINEPREFIX="$home/prefix" wineserver -k >/dev/null 2>&1 || true
exit "${status:-0}"
