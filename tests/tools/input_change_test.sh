#!/usr/bin/env bash
# An input file that another program cuts short while kavgif copy and
# kavgif export all (-j 1 and -j 2) read it: every run ends either with
# exit 0 and an output that is whole, or with exit 1 and a message saying
# the file changed while it was read, never with a signal; a copy that
# failed leaves the file it was to replace as it was, and an export what it
# wrote whole.
# usage: input_change_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"

if ! command -v python3 >/dev/null || ! command -v truncate >/dev/null; then
  echo "python3 or truncate missing"
  exit 77
fi
"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
python3 "$here/plaingif.py" big.gif 100 944 944 || fail "plaingif.py failed"  # 50 MB
python3 "$here/plaingif.py" pages.gif 8 944 944 || fail "plaingif.py failed"
run copy big.gif whole.gif >/dev/null || fail "copy of the whole file failed"
run export pages.gif all whole >/dev/null || fail "export of the whole file failed"
changed_line='^kavgif: in\.gif: .*: error -[0-9]+: .* \(the file changed while it was read\)$'

# Starts the tool with the arguments on in.gif, a fresh copy of SOURCE, and
# cuts in.gif to SIZE bytes as soon as a name matches MARKER (the tool has
# opened its input and is writing its output), or the tool ended. Sets
# `code` and `said`.
cut_while() {
  local source=$1 size=$2 marker=$3 pid k
  shift 3
  cp "$source" in.gif
  "${emulator[@]}" "$kavgif" "$@" >said.txt 2>&1 &
  pid=$!
  for ((k = 0; k < 3000; k++)); do
    compgen -G "$marker" >/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  truncate -s "$size" in.gif
  wait "$pid"
  code=$?
  said=$(tr -d '\r' <said.txt)
}

# Judges the run: a signal or another exit code fails; exit 1 must say why.
# 0 when the run ended with the message.
ended_with_message() {
  if [ "$code" -ge 128 ]; then
    fail "$1: killed by signal $((code - 128)): $said"
  elif [ "$code" -eq 1 ]; then
    grep -qE "$changed_line" <<<"$said" && return 0
    fail "$1: exit 1 without saying the file changed: $said"
  elif [ "$code" -ne 0 ]; then
    fail "$1: exit $code: $said"
  fi
  return 1
}

copies=0 directs=0
# --direct: the driver's own table reads the file, and the tool sees the
# change from outside.
for run in "0 copy" "25000000 copy" "0 copy --direct" "40000000 copy" "25000000 copy --direct"; do
  read -r size cmd <<<"$run"
  cp sample.gif copy.gif
  cut_while big.gif "$size" 'copy.gif?*' $cmd in.gif copy.gif
  if ended_with_message "$cmd, cut to $size"; then
    copies=$((copies + 1))
    [ "$cmd" = "copy --direct" ] && directs=$((directs + 1))
    cmp -s copy.gif sample.gif || fail "copy, cut to $size: the file it was to replace changed"
  elif [ "$code" -eq 0 ]; then
    cmp -s copy.gif whole.gif || fail "copy, cut to $size: exit 0 with another copy"
  fi
  leftover=$(compgen -G 'copy.gif?*')
  [ -z "$leftover" ] || fail "copy, cut to $size: left $leftover"
done
[ "$copies" -gt 0 ] || fail "no copy was cut short while it read"
[ "$directs" -gt 0 ] || fail "no copy --direct was cut short while it read"

# -j 1 makes its first file while it reads the first page; -j 2 once two
# pages are read, so that the cut still comes while it reads.
for jobs in 1 2; do
  exports=0
  for size in 3000000 0; do
    rm -rf pages
    cut_while pages.gif "$size" 'pages/page-*' export -j $jobs in.gif all pages
    ended_with_message "export all -j $jobs, cut to $size" && exports=$((exports + 1))
    for png in pages/*; do
      [ -e "$png" ] || continue
      cmp -s "$png" "whole/${png#pages/}" || fail "export all -j $jobs, cut to $size: $png is not whole"
    done
  done
  [ "$exports" -gt 0 ] || fail "no export -j $jobs was cut short while it read"
done

rm -f big.gif in.gif whole.gif copy.gif
finish
