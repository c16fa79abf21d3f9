#!/usr/bin/env bash
# OUT as a device, a pipe or a FIFO, for every command that writes one: the
# bytes are those a regular file gets, the command exits 0 once they are all
# written, and a write that fails (a full device, a reader gone) is a
# failure with its reason, never a signal. Then what the tool says of files
# it cannot use. The Windows leg writes to NUL; wine has no /dev, and its
# named pipes are not reachable from the shell.
# usage: devices_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"
make_sample_pages
# The sample cut inside its last image: repair keeps the first two.
head -c "$(($(wc -c <sample.gif) - 40))" sample.gif >cut.gif

# Each command as ARGUMENTS with OUT standing for the output.
commands=(
  "copy sample.gif OUT"
  "memcopy sample.gif OUT"
  "export sample.gif 2 OUT"
  "extract sample.gif 2 OUT"
  "import -o OUT one.png two.png"
  "repair cut.gif OUT"
  "repair sample.gif OUT"
)

# Lets the reader of a FIFO that no writer opened go, without waiting
# when the reader has gone already.
release() { timeout 5 bash -c "exec 9>'$1'" 2>/dev/null; }

# Where OUT is NUL, nothing is written and no file of that name is made.
for command in "${commands[@]}"; do
  with_out "$command" ref.out
  rm -f ref.out
  run "${args[@]}" >/dev/null || fail "$command to a file"
  [ -s ref.out ] || fail "$command wrote nothing to a file"
  if [ ${#emulator[@]} -eq 0 ]; then null=/dev/null; else null=NUL; fi
  with_out "$command" "$null"
  out=$(run "${args[@]}") || fail "$command to $null exits $?: $out"
  grep -qF "$null" <<<"$out" || fail "$command to $null does not report it: $out"
  ls -A | grep -qix 'nul' && fail "$command to NUL made a file of that name"

  [ ${#emulator[@]} -eq 0 ] || continue
  # Standard output as /dev/stdout through a pipe: the same bytes, and the
  # report on standard error, never mixed into them.
  with_out "$command" /dev/stdout
  "$kavgif" "${args[@]}" 2>err | cat >piped
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || fail "$command to /dev/stdout exits $rc: $(cat err)"
  [ "$(wc -c <piped)" -eq "$(wc -c <ref.out)" ] \
    || fail "$command to /dev/stdout wrote $(wc -c <piped) bytes, a file gets $(wc -c <ref.out)"
  cmp -s piped ref.out || fail "$command to /dev/stdout wrote other bytes than to a file"
  # A FIFO with its reader: the same bytes, and the FIFO stays one.
  rm -f fifo got && mkfifo fifo
  cat fifo >got &
  reader=$!
  with_out "$command" fifo
  # A command that fails without opening the FIFO leaves its reader waiting.
  out=$(run "${args[@]}") || { fail "$command to a FIFO exits $?: $out"; release fifo; }
  wait "$reader"
  cmp -s got ref.out || fail "$command to a FIFO: the reader got $(wc -c <got) other bytes"
  [ -p fifo ] || fail "$command replaced the FIFO"
done

if [ ${#emulator[@]} -eq 0 ]; then
  # A full device fails the command with the system's reason.
  for command in "copy sample.gif OUT" "extract sample.gif 1 OUT" "export sample.gif 1 OUT" "repair sample.gif OUT"; do
    with_out "$command" /dev/full
    if out=$(run "${args[@]}"); then fail "$command to /dev/full succeeded: $out"; fi
    grep -qF "/dev/full: cannot write" <<<"$out" && grep -qF "No space left on device" <<<"$out" \
      || fail "$command to /dev/full says: $out"
  done
  # A reader that goes away early: exit 1 and the reason, not SIGPIPE. The
  # output is larger than a pipe holds, so the write meets the closed end.
  block=$(printf '\\xff'; for _ in $(seq 1 255); do printf '\\x55'; done)
  { printf 'GIF89a\x08\x00\x08\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x08\x00\x08\x00\x00\x02'
    for _ in $(seq 1 1200); do printf "$block"; done
    printf '\x00;'; } >big.gif
  for out in /dev/stdout -; do
    "$kavgif" copy big.gif "$out" 2>err | head -c 1 >/dev/null
    rc=${PIPESTATUS[0]}
    [ "$rc" -eq 1 ] || fail "copy to $out whose reader goes away exits $rc"
    grep -qF "the reader of the pipe went away" err || fail "copy to $out whose reader goes away says: $(cat err)"
  done
  # Nothing reaches a FIFO when the command fails before its one pass.
  rm -f fifo got && mkfifo fifo
  cat fifo >got &
  reader=$!
  # A page past the 65535 pixels of a screen, refused by the driver.
  printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\xe8\xfd\x00\x00\xe8\x03\x01\x00\x00\x02\x03\x44\x01\x05\x02\x06\x07\x00;' >far.gif
  if out=$(run copy far.gif fifo); then fail "copy of an unwritable GIF to a FIFO succeeded: $out"; fi
  release fifo
  wait "$reader"
  [ -s got ] && fail "a refused copy sent $(wc -c <got) bytes to the FIFO"
fi
# export all writes a directory: a device is refused, and left alone.
if [ ${#emulator[@]} -eq 0 ]; then null=/dev/null; else null=NUL; fi
if out=$(run export sample.gif all "$null"); then fail "export all to $null succeeded: $out"; fi

# What the tool says of a file it cannot use: the driver's code and meaning,
# the plain reason beside them.
: >empty.gif
printf 'abc' >short.gif
printf 'this is text, not a picture' >text.gif
printf 'GIF88a\x01\x00\x01\x00\x00\x00\x00;' >version.gif
cp one.png picture.gif
mkdir -p folder.gif
messages=(
  "info empty.gif|error -4415: fewer bytes read than requested (an empty file)"
  "copy empty.gif o.gif|empty.gif: cannot open: error -4415: fewer bytes read than requested (an empty file)"
  "info short.gif|error -4415: fewer bytes read than requested (not a GIF file: it starts with abc; it holds only 3 bytes, fewer than a GIF header)"
  "info picture.gif|error -4453: not a GIF file, or a request the driver does not support (not a GIF file: it starts with \\x89PNG\\r\\n\\x1a\\n, a PNG image)"
  "export picture.gif 1 o.png|not a GIF file: it starts with \\x89PNG\\r\\n\\x1a\\n, a PNG image"
  "info text.gif|(not a GIF file: it starts with this is )"
  "info version.gif|(not a GIF file of a known version: it starts with GIF88a, where GIF87a or GIF89a is due)"
  "info folder.gif|folder.gif: cannot open: error -4515: open failed (a directory, not a file)"
  "copy --direct folder.gif o.gif|error -4515: open failed (a directory, not a file)"
  "copy sample.gif folder.gif|folder.gif: cannot create: error -4513: access denied (a directory, not a file"
)
# Each "COMMAND|WHAT-IT-SAYS" run by RUNNER must exit with 1 and say it.
refusals_say() {  # RUNNER ENTRIES...
  local runner=$1 m says out rc
  shift
  for m in "$@"; do
    read -ra command <<<"${m%%|*}"
    says=${m#*|}
    out=$("$runner" "${command[@]}")
    rc=$?
    [ "$rc" -eq 1 ] || fail "${command[*]} ($runner) exits $rc, not 1: $out"
    grep -qF -- "$says" <<<"$out" || fail "${command[*]} ($runner) does not say '$says': $out"
  done
}
refusals_say run "${messages[@]}"
cat empty.gif | { out=$("${emulator[@]}" "$kavgif" info - 2>&1 | tr -d '\r'); grep -qF "(an empty file)" <<<"$out" \
  || fail "info of an empty standard input says: $out"; }

# Devices and FIFOs as inputs (wine has no /dev, and its named pipes are
# not reachable from the shell): a device is said to be one, never an
# empty file; a FIFO reads as the same bytes from a file or standard input
# do, a GIF larger than the read buffer and one cut short alike.
if [ ${#emulator[@]} -eq 0 ]; then
  refusals_say run \
    "info /dev/zero|error -4453: not a GIF file, or a request the driver does not support (a device that gives no GIF: it starts with \\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00)" \
    "copy /dev/full o.gif|(a device that gives no GIF: it starts with \\x00" \
    "info /dev/urandom|(a device that gives no GIF: it starts with " \
    "export /dev/null 1 o.png|error -4415: fewer bytes read than requested (a device that gives no bytes)"
  # Two images of 200 full sub-blocks each: 100 kB, beyond the 64 KiB
  # the tool's table reads at a time.
  block=$(printf '\\xff'; for _ in $(seq 1 255); do printf '\\x55'; done)
  image() { printf ',\x00\x00\x00\x00\x08\x00\x08\x00\x00\x02'; for _ in $(seq 1 200); do printf "$block"; done; printf '\x00'; }
  { printf 'GIF89a\x08\x00\x08\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'; image; image; printf ';'; } >big.gif
  for input in big.gif cut.gif sample.gif text.gif; do
    for command in "info" "copy IN o.gif" "extract IN 2 o.lzw" "export IN 1 o.png"; do
      [ "$command" = info ] && command="info IN"
      read -ra args <<<"$command"
      named=("${args[@]/IN/$input}")
      from_file=$(run "${named[@]}"); file_rc=$?
      [ -e o.gif ] && mv o.gif file-o.gif
      rm -f fifo && mkfifo fifo
      cat "$input" >fifo &
      writer=$!
      named=("${args[@]/IN/fifo}")
      from_fifo=$(run "${named[@]}"); fifo_rc=$?
      # A writer the command did not read from is let go.
      kill "$writer" 2>/dev/null
      wait "$writer" 2>/dev/null
      [ "$fifo_rc" -eq "$file_rc" ] || fail "${args[*]} with $input from a FIFO exits $fifo_rc, from a file $file_rc: $from_fifo"
      # A FIFO tells no size.
      [ "${args[0]}" = info ] && from_file=$(sed -E 's/^([^ ].*: GIF8[79]a, .*), [0-9]+ bytes$/\1/' <<<"$from_file")
      [ "${from_fifo//fifo/$input}" = "$from_file" ] ||
        fail "${args[*]} with $input from a FIFO says otherwise than from a file: $from_fifo / $from_file"
      if [ -e file-o.gif ]; then cmp -s o.gif file-o.gif || fail "${args[*]} with $input from a FIFO wrote other bytes"; fi
      rm -f o.gif file-o.gif o.lzw o.png
    done
  done
  # repair reads IN twice, and a FIFO gives its bytes once: it is refused
  # in words, at once, and standard input does instead.
  rm -f fifo && mkfifo fifo
  out=$(timeout 20 "$kavgif" repair fifo o.gif 2>&1)
  rc=$?
  [ "$rc" -eq 1 ] || fail "repair of a FIFO exits $rc: $out"
  grep -qF "fifo: a FIFO gives its bytes once, and repair reads IN twice" <<<"$out" || fail "repair of a FIFO says: $out"
  [ -e o.gif ] && fail "repair of a FIFO made o.gif"
  out=$(run repair - o.gif <cut.gif) || fail "repair of standard input failed: $out"
  rm -f fifo o.gif
fi

# Files another user may not write: run as nobody, which root alone can.
if [ ${#emulator[@]} -eq 0 ] && [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$kavgif" "$@" 2>&1; }
  rm -rf denied && mkdir denied && cp sample.gif denied/sample.gif
  printf 'old' >denied/roots.gif
  mkdir denied/shut && chmod 555 denied/shut
  mkdir denied/shut$'\377' && chmod 555 denied/shut$'\377'
  printf 'old' >denied/own.gif && chown 65534:65534 denied/own.gif && chmod 444 denied/own.gif
  chmod 777 denied
  chmod 755 . 2>/dev/null
  denials=(
    "copy denied/sample.gif denied/roots.gif|denied/roots.gif: cannot create: error -4513: access denied (the file belongs to another user, who does not let this one write it: Permission denied)"
    "copy denied/sample.gif denied/own.gif|denied/own.gif: cannot create: error -4513: access denied (the file is read-only: Permission denied)"
    "extract denied/sample.gif 1 denied/own.gif|denied/own.gif: cannot write the file: the file is read-only: Permission denied"
    "copy denied/sample.gif denied/shut/new.gif|(the folder denied/shut may not be written by this user: Permission denied)"
    "copy denied/sample.gif denied/shut"$'\377'"/new.gif|(the folder denied/shut\\xFF may not be written by this user: Permission denied)"
  )
  refusals_say as_nobody "${denials[@]}"
  [ "$(cat denied/own.gif denied/roots.gif)" == oldold ] || fail "a file another user may not write changed"
  [ -z "$(ls -A denied/shut)" ] || fail "something was made in a folder that may not be written"
elif [ ${#emulator[@]} -eq 0 ]; then
  skipped+=("files another user may not write: needs root and setpriv to run as nobody")
fi

finish
