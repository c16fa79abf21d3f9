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
  for kind in http https ftp ftp-slow; do [ -d "state-$kind" ] && : > "state-$kind/stop"; done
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
  grep -q "^[^ ].*: GIF89a, screen [0-9]* x [0-9]*, $pages frames, " <<<"$out" || { fail "info $*: expected $pages frames, got: $out"; return; }
  [ "$(grep -c '^  frame ' <<<"$out")" -eq "$pages" ] || { fail "info $*: not $pages frame lines: $out"; return; }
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
  http_port=$port
  if [ $windows -eq 1 ]; then
    limits+=("http: wine's WININET cannot position within http resources (InternetSetFilePointer always fails)")
  else
    expect_served http 3 "http://127.0.0.1:$port/net.gif"
    expect_served http 3 "HTTP://127.0.0.1:$port/net.gif"
    expect_served http 3 --base "http://127.0.0.1:$port/" net.gif
  fi
fi
if start_server https; then
  https_port=$port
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
  ftp_port=$port
  expect_served ftp 3 "ftp://127.0.0.1:$port/net.gif"
  expect_served ftp 3 --base "ftp://127.0.0.1:$port/" net.gif
fi

# expect_cause WORDS [NAME=VALUE...] -- ARGS...: kavgif info ARGS, with
# those variables set, fails with -4515 and names the cause in WORDS.
expect_cause() {
  local words=$1 settings=() out
  shift
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  out=$(env "${settings[@]}" "${emulator[@]}" "$kavgif" info "$@" 2>&1)
  local rc=$?
  out=$(tr -d '\r' <<<"$out")
  if [ $rc -eq 0 ]; then
    fail "info $*: opened, where it should fail naming '$words'"
  elif grep -qF "error -4515: open failed ($words" <<<"$out"; then
    echo "ok: info $*: $words"
  elif [ $windows -eq 1 ] && grep -qF "error -1: a read of the network source failed ($words" <<<"$out"; then
    # wine's service reads from the network as the source is read: a
    # limit ends a read in the open, whose code is the read's.
    echo "ok: info $*: $words (in a read)"
  else
    fail "info $*: expected -4515 naming '$words', got: $out"
  fi
}

if [ -n "${http_port:-}" ]; then
  url="http://127.0.0.1:$http_port"
  expect_cause "the server answered 404 Not Found" -- "$url/missing.gif"
  expect_cause "more than 10 redirects" -- "$url/hops/11/net.gif"
  expect_cause "no connection to the server" -- "http://127.0.0.1:1/net.gif"
  # A trickle that passes the stall check (one byte a window is enough
  # here) is ended by the whole transfer's time, across a redirect too.
  for trickle in "$url/trickle" "$url/redirect?to=http%3A%2F%2F127.0.0.1%3A$http_port%2Ftrickle"; do
    expect_cause "the download took longer than the 2 seconds KAVGIF_NET_TOTAL_SECONDS allows in all" \
      KAVGIF_NET_STALL_BYTES=1 KAVGIF_NET_TOTAL_SECONDS=2 -- "$trickle"
  done
  expect_cause "the download stalled" KAVGIF_NET_STALL_SECONDS=1 -- "$url/trickle"
  expect_cause "the resource is larger than the 10 bytes KAVGIF_NET_MAX_BYTES allows" KAVGIF_NET_MAX_BYTES=10 \
    -- "$url/unsized/net.gif"
  expect_cause "no URL of its own" -- --base "$url/" "http:net.gif"
  # A name of the file scheme stays local whatever the base: no request.
  before=$(grep -c "net.gif" state-http/requests)
  path="$work/served/net.gif"
  local_url="file://$path"
  if [ $windows -eq 1 ]; then
    path=$(winepath -w "$path" 2>/dev/null | tr '\\' /)
    local_url="file:///$path"
  fi
  if out=$(info --base "$url/" "$local_url") && grep -q ": GIF89a, screen 16 x 16, 3 frames, " <<<"$out"; then
    echo "ok: $local_url opens locally against an http base"
  else
    fail "info --base $url/ $local_url: $out"
  fi
  info --base "$url/" "file:/$path" >/dev/null && fail "file:/$path opened as a path"
  if [ "$(grep -c "net.gif" state-http/requests)" = "$before" ]; then
    echo "ok: no file: name, nor http:net.gif, was asked of the server"
  else
    fail "a local name reached the server: $(tail -3 state-http/requests)"
  fi
fi
if [ -n "${https_port:-}" ]; then
  expect_cause "the server's TLS certificate is not trusted" -- "https://127.0.0.1:$https_port/net.gif"
  # (The test's authority cannot be given to wine's service.)
  if [ -n "${http_port:-}" ] && [ $windows -eq 0 ]; then
    expect_cause "a redirect from https to plain http, refused" CURL_CA_BUNDLE="$work/state-https/ca.pem" \
      -- "https://127.0.0.1:$https_port/redirect?to=http%3A%2F%2F127.0.0.1%3A$http_port%2Fnet.gif"
  fi
fi
if [ -n "${ftp_port:-}" ]; then
  expect_cause "the FTP server answered 550" -- "ftp://127.0.0.1:$ftp_port/missing.gif"
  # An ftp server that sends a few bytes a second, steadily, is held to
  # the whole transfer's time as well.
  if start_server ftp-slow; then
    expect_cause "the download took longer than the 2 seconds KAVGIF_NET_TOTAL_SECONDS allows in all" \
      KAVGIF_NET_STALL_BYTES=1 KAVGIF_NET_TOTAL_SECONDS=2 -- "ftp://127.0.0.1:$port/net.gif"
  fi
fi

[ "$failures" -eq 0 ] && [ ${#limits[@]} -ne 0 ] && printf 'not shown on this leg: %s\n' "${limits[@]}"
finish
