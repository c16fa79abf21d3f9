#!/usr/bin/env bash
# kavgif info on the project's sample served by local http, https and ftp
# servers (tests/net/netserver.py on 127.0.0.1), by its URL and, with
# --base, by a name relative to the server's directory.
# usage: info_net_test.sh WORKDIR KAVGIF MAKESAMPLE SERVER_SCRIPT [EMULATOR...]
# Exits 77 (skipped) when python3, pyftpdlib or openssl is missing and
# everything else passed.
set -u
work=$1 kavgif=$2 makesample=$3 script=$4
shift 4
emulator=("$@")
python=/usr/bin/python3
rm -rf "$work" && mkdir -p "$work/served" && cd "$work" || exit 1

. "$(dirname "$0")/toolcheck.sh"
limits=() pids=()

stop_servers() {
  for kind in http https ftp; do [ -d "state-$kind" ] && : > "state-$kind/stop"; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
}
trap stop_servers EXIT

# Starts a server of the kind and waits (bounded) until it listens; sets
# port, or records why it cannot run.
start_server() {
  local kind=$1 state=state-$1
  port=""
  mkdir -p "$state"
  "$python" "$script" "$kind" "$work/served" "$work/$state" &
  pids+=($!)
  for _ in $(seq 1 3000); do
    if [ -f "$state/unavailable" ]; then skipped+=("$kind: $(cat "$state/unavailable")"); return 1; fi
    if [ -f "$state/port" ]; then port=$(cat "$state/port"); return 0; fi
    sleep 0.02
  done
  fail "the $kind server did not start"
  return 1
}

info() { run info "$@"; }

# kavgif info with the arguments; checks the page count and that the
# server was asked for the file.
expect_served() {
  local kind=$1 pages=$2 out
  shift 2
  out=$(info "$@") || { fail "info $*: exit $?: $out"; return; }
  grep -qx "  pages: $pages" <<<"$out" || { fail "info $*: expected $pages pages, got: $out"; return; }
  grep -q "^  version: GIF89a" <<<"$out" || { fail "info $*: no header line: $out"; return; }
  grep -Eq "^(GET|RETR) /net.gif$" "state-$kind/requests" || { fail "info $*: the $kind server was not asked"; return; }
  echo "ok: info $*"
}

if [ ! -x "$python" ]; then
  echo "skipped: $python is not installed (package python3)"
  exit 77
fi
"${emulator[@]}" "$makesample" served/net.gif || fail "makesample failed"
[ -e net.gif ] && fail "net.gif must not be found locally"

windows=0
[ ${#emulator[@]} -ne 0 ] && windows=1

if start_server http; then
  if [ $windows -eq 1 ]; then
    limits+=("http: wine's WININET cannot position within http resources (InternetSetFilePointer always fails)")
  else
    expect_served http 3 "http://127.0.0.1:$port/net.gif"
    expect_served http 3 "HTTP://127.0.0.1:$port/net.gif"
    expect_served http 3 --base "http://127.0.0.1:$port/" net.gif
  fi
fi
if start_server https; then
  if [ $windows -eq 1 ]; then
    limits+=("https: wine's WININET verifies against the host's own authorities, to which the test's cannot be added")
  else
    CURL_CA_BUNDLE="$work/state-https/ca.pem" expect_served https 3 "https://127.0.0.1:$port/net.gif"
  fi
  # Without the test's authority the certificate is not trusted, and the
  # open fails: a URL is never looked for as a local file.
  if out=$(info "https://127.0.0.1:$port/net.gif"); then
    fail "an unverified https server was read: $out"
  elif grep -qF "error -4515" <<<"$out"; then
    echo "ok: an unverified https server is refused"
  else
    fail "an unverified https server: expected -4515, got: $out"
  fi
fi
if start_server ftp; then
  expect_served ftp 3 "ftp://127.0.0.1:$port/net.gif"
  expect_served ftp 3 --base "ftp://127.0.0.1:$port/" net.gif
fi

[ "$failures" -eq 0 ] && [ ${#limits[@]} -ne 0 ] && printf 'not shown on this leg: %s\n' "${limits[@]}"
finish
