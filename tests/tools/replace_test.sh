#!/usr/bin/env bash
# How a named output file is replaced: the new file's data is synced before
# it takes the name and the folder after (seen with strace, on Linux); a
# failed sync is a failed command that leaves the old file and no temporary
# one; the temporary file of a live run is locked and never removed by
# another run, while what a killed run left for the same name is removed,
# and nothing that only looks like it.
# usage: replace_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
# KAV_PART_HOLDER names the partholder program (tests/tools/partholder.cpp).
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"

"${emulator[@]}" "$makesample" sample.gif || fail "makesample failed"
old='the file that was there before'
printf '%s' "$old" >was
hex=0123456789abcdef

# The temporary files beside OUT: what a killed run left, and names and
# files that only look like it. Each is a file holding its own name, unless
# it is no file.
rm -rf c && mkdir c
printf '%s' "$old" >c/out.gif
stale=(out.gif.$hex.part out.gif.fedcba9876543210.part)
kept=(out.gif.${hex:1}.part out.gif.${hex}0.part out.gif.${hex^^}.part out.gif.$hex.partx out.gif.$hex.part.old
      xout.gif.$hex.part other.gif.$hex.part out.gif.$hex.PART)
for f in "${stale[@]}" "${kept[@]}"; do printf '%s' "$f" >"c/$f"; done
mkdir c/out.gif.2222222222222222.part
kept+=(out.gif.2222222222222222.part)
printf '%s' "$old" >c/victim
if [ ${#emulator[@]} -eq 0 ]; then
  # Wine sees through a link and a pipe: only the native build tells them
  # from a file.
  ln -s victim c/out.gif.1111111111111111.part
  mkfifo c/out.gif.5555555555555555.part
  kept+=(out.gif.1111111111111111.part out.gif.5555555555555555.part)
fi
if [ "$(id -u)" -eq 0 ]; then
  printf 'not mine' >c/out.gif.4444444444444444.part
  chown nobody c/out.gif.4444444444444444.part
  kept+=(out.gif.4444444444444444.part)
else
  skipped+=("a temporary file of another user (needs root)")
fi
held=out.gif.3333333333333333.part
if [ ${#emulator[@]} -eq 0 ] && command -v flock >/dev/null; then
  # This shell holds the lock, as a live run does, while the tool looks.
  printf '%s' "$held" >"c/$held"
  exec 9<"c/$held"
  flock -x 9 || fail "flock of the held file"
  kept+=("$held")
fi
run copy sample.gif c/out.gif 9<&- >/dev/null || fail "copy over a folder of leftovers"
exec 9<&-
for f in "${stale[@]}"; do [ -e "c/$f" ] && fail "the leftover $f was not removed"; done
for f in "${kept[@]}"; do
  if [ ! -e "c/$f" ] && [ ! -L "c/$f" ]; then fail "$f was removed"; continue; fi
  [ -f "c/$f" ] && [ ! -L "c/$f" ] && [ "$f" != out.gif.4444444444444444.part ] && [ "$(cat "c/$f")" != "$f" ] \
    && fail "$f was changed"
done
[ -L c/out.gif.1111111111111111.part ] || [ ${#emulator[@]} -ne 0 ] || fail "the link named like a leftover went"
cmp -s c/victim was || fail "the file a link named like a leftover points at changed"
[ -d c/out.gif.2222222222222222.part ] || fail "the directory named like a leftover went"
expected=$(printf '%s\n' out.gif victim "${kept[@]}" | sort | tr '\n' ' ')
[ "$(ls -A c | sort | tr '\n' ' ')" == "$expected" ] || fail "the folder holds: $(ls -A c | tr '\n' ' ')"
run copy sample.gif fresh.gif >/dev/null || fail "copy of the sample"

# OUT names up to the longest a name may be (255 bytes), whose temporary
# name would not fit with its whole suffix: written, over a file of that
# name too, and nothing else left.
letters() { local k text=; for ((k = 0; k < $1; k++)); do text+=$2; done; printf '%s' "$text"; }  # COUNT LETTER
run export sample.gif 1 page.png >/dev/null || fail "export of a page"
rm -rf long && mkdir long
for name in $(letters 229 a).gif $(letters 230 a).gif $(letters 236 a).gif $(letters 251 a).gif \
  "$(letters 125 é).gif"; do
  size=$(printf '%s' "$name" | wc -c)
  for command in "copy sample.gif" "export sample.gif 1"; do
    read -ra args <<<"$command"
    out=$(run "${args[@]}" "long/$name") || { fail "$command to a name of $size bytes: $out"; continue; }
    [ "$(ls -A long)" == "$name" ] || fail "$command to a name of $size bytes left: $(ls -A long)"
  done
  cmp -s page.png "long/$name" || fail "the export to a name of $size bytes is not the page"
  rm -f "long/$name"
done

# --follow-links is taken by every command that writes: with no link on
# the way, the file is the one written without it.
for command in "copy sample.gif OUT" "memcopy sample.gif OUT" "export sample.gif 1 OUT" "extract sample.gif 1 OUT" \
  "import -o OUT page.png" "repair sample.gif OUT"; do
  with_out "$command" plain.out
  run "${args[@]}" >/dev/null || fail "$command"
  with_out "$command" followed.out
  out=$(run "${args[0]}" --follow-links "${args[@]:1}") || fail "$command --follow-links: $out"
  cmp -s plain.out followed.out || fail "$command --follow-links wrote another file"
done
cmp -s c/out.gif fresh.gif || fail "the copy over a folder of leftovers differs from a copy"

# The same for a file the tool writes itself: a page of export all.
rm -rf pages && mkdir pages
printf 'left' >pages/page-002.png.$hex.part
printf 'kept' >pages/page-002.png.${hex^^}.part
run export sample.gif all pages >/dev/null || fail "export all over a leftover"
[ "$(cd pages && ls -A | tr '\n' ' ')" == "page-001.png page-002.png page-002.png.${hex^^}.part page-003.png " ] \
  || fail "export all over a leftover left: $(ls -A pages | tr '\n' ' ')"

# A temporary file held as a live run holds it (by partholder, with the
# tool's own code): another run to the same OUT leaves it alone, and the
# holder then puts it in place. Killed, the holder leaves it for the next
# run to remove.
holder=${KAV_PART_HOLDER:-}
if [ -n "$holder" ]; then
  hold() {  # starts the holder of h/out.gif; its pid in `held_by`, its file in `held_name`
    rm -rf h && mkdir h && rm -f hold.fifo && mkfifo hold.fifo
    # Emptied here: the holder's own >held.txt comes only once the FIFO
    # opens, and the last holder's name must not be taken for its.
    : >held.txt
    "${emulator[@]}" "$holder" h/out.gif <hold.fifo >held.txt 2>&1 &
    held_by=$!
    exec 8>hold.fifo
    held_name=
    for _ in $(seq 1 300); do
      held_name=$(tr -d '\r' <held.txt)
      [ -n "$held_name" ] && break
      sleep 0.1
    done
    [[ "$held_name" =~ ^h/out\.gif\.[0-9a-f]{16}\.part$ ]] || fail "partholder says: $held_name"
  }
  hold
  run copy sample.gif h/out.gif 8>&- >/dev/null || fail "copy while another run holds its temporary file"
  [ -f "$held_name" ] || fail "the temporary file of a live run was removed"
  exec 8>&-
  wait "$held_by" || fail "partholder failed: $(cat held.txt)"
  [ "$(ls -A h)" == out.gif ] || fail "a live run and another left: $(ls -A h | tr '\n' ' ')"
  [ "$(cat h/out.gif)" == "held by partholder" ] || fail "the live run's file is not in place"
  hold
  kill -KILL "$held_by"
  wait "$held_by" 2>/dev/null
  exec 8>&-
  [ "$(ls -A h)" == "$(basename "$held_name")" ] || fail "the killed holder left: $(ls -A h | tr '\n' ' ')"
  run copy sample.gif h/out.gif >/dev/null || fail "copy after a killed run"
  [ "$(ls -A h)" == out.gif ] || fail "the leftover of a killed run was not removed: $(ls -A h | tr '\n' ' ')"
  cmp -s h/out.gif fresh.gif || fail "the copy after a killed run differs from a copy"
  # Long names: what a killed run left for one is removed by the next run
  # to it; what one left for another name of the same start is not.
  rm -rf long && mkdir long
  a=$(letters 240 b)1.gif b=$(letters 240 b)2.gif
  for name in "$a" "$b"; do
    rm -f hold.fifo && mkfifo hold.fifo
    : >held.txt
    "${emulator[@]}" "$holder" "long/$name" <hold.fifo >held.txt 2>&1 &
    held_by=$!
    exec 8>hold.fifo
    for _ in $(seq 1 300); do [ -s held.txt ] && break; sleep 0.1; done
    kill -KILL "$held_by"
    wait "$held_by" 2>/dev/null
    exec 8>&-
  done
  left=$(ls -A long | grep -c '\.part$')
  [ "$left" -eq 2 ] || fail "two killed holders of long names left $left temporary files: $(ls -A long)"
  run copy sample.gif "long/$a" >/dev/null || fail "copy to a long name after a killed run"
  [ "$(ls -A long | grep -c '\.part$')" -eq 1 ] || fail "a copy to a long name left or took: $(ls -A long)"
  ls -A long | grep -q "^$(letters 224 b)~[0-9a-f]\{8\}\.[0-9a-f]\{16\}\.part$" \
    || fail "the other long name's leftover went, or is named otherwise: $(ls -A long)"
else
  skipped+=("a temporary file held by a live run (KAV_PART_HOLDER names no partholder)")
fi

# What strace alone shows: the order of syncs and renames, and syncs that
# fail.
if [ ${#emulator[@]} -ne 0 ]; then
  finish
fi
if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  skipped+=("the order of syncs and renames (needs strace, allowed to trace)")
  finish
fi
w=$PWD
# The leak checker of a sanitizer build cannot run under ptrace; the runs
# without strace above check for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The syncs and renames of a run as lines "sync PATH" and "rename FROM TO"
# (a name in a folder's descriptor as the folder's path and the name), the
# 16 hex digits of a temporary file's name as HEX; a call that failed is
# left out.
# A call that another thread's call interrupted in the trace is put back
# on one line, where it ended.
events() {  # COMMAND ARGUMENTS...
  strace -f -y -o trace.txt -e trace=fsync,fdatasync,rename,renameat,renameat2 "$kavgif" "$@" >/dev/null 2>&1 \
    || fail "$* under strace failed"
  awk '/ <unfinished \.\.\.>$/ { sub(/ <unfinished \.\.\.>$/, ""); begun[$1] = $0; next }
       /^[0-9]+ +<\.\.\. [a-z0-9_]+ resumed>/ { pid = $1; sub(/^[0-9]+ +<\.\.\. [a-z0-9_]+ resumed>/, "");
                                              print begun[pid] $0; next }
       { print }' trace.txt >joined.txt
  sed -nE -e 's/^([0-9]+ +)?f(data)?sync\([0-9]+<([^>]*)>\) += 0$/sync \3/p' \
    -e 's/^([0-9]+ +)?rename\("([^"]*)", "([^"]*)"\) += 0$/rename \2 \3/p' \
    -e 's/^([0-9]+ +)?renameat2?\([0-9]+<([^>]*)>, "([^"]*)", [0-9]+<([^>]*)>, "([^"]*)"(, [^)]*)?\) += 0$/rename \2\/\3 \4\/\5/p' \
    -e 's/^([0-9]+ +)?renameat2?\([^,<]*, "([^"]*)", [^,<]*, "([^"]*)"(, [^)]*)?\) += 0$/rename \2 \3/p' joined.txt \
    | sed -E 's/\.[0-9a-f]{16}\.part/.HEX.part/g'
}
# The events of replacing each file named.
replaces() {  # FILE...
  for f in "$@"; do
    printf 'sync %s.HEX.part\nrename %s.HEX.part %s\nsync %s\n' "$f" "$f" "$f" "$(dirname "$f")"
  done
}
rm -rf s && mkdir s && printf '%s' "$old" >s/out.gif
got=$(events copy sample.gif "$w/s/out.gif")
[ "$got" == "$(replaces "$w/s/out.gif")" ] || fail "copy syncs and renames: $got"
# The files of export all are put in place together: every one's data
# synced (at once, so in any order), then each renamed in page order, then
# the folder synced once.
together() {  # FILE...
  printf 'sync %s.HEX.part\n' "$@"
  for f in "$@"; do printf 'rename %s.HEX.part %s\n' "$f" "$f"; done
  printf 'sync %s\n' "$(dirname "$1")"
}
# The syncs of temporary files next to one another, in name order.
syncs_sorted() {
  local run=() line
  while IFS= read -r line; do
    if [[ $line == sync\ *.HEX.part ]]; then
      run+=("$line")
      continue
    fi
    [ ${#run[@]} -eq 0 ] || printf '%s\n' "${run[@]}" | sort
    run=()
    printf '%s\n' "$line"
  done
  [ ${#run[@]} -eq 0 ] || printf '%s\n' "${run[@]}" | sort
}
for jobs in 1 4; do
  got=$(events export -j $jobs sample.gif all "$w/s/pages" | syncs_sorted)
  [ "$got" == "$(together "$w"/s/pages/page-00{1,2,3}.png)" ] || fail "export all -j $jobs syncs and renames: $got"
done
rm -rf s/pages
got=$(events export --composite sample.gif all "$w/s/pages" | syncs_sorted)
[ "$got" == "$(together "$w"/s/pages/page-00{1,2,3}.png)" ] || fail "export --composite all syncs and renames: $got"
# Many pages: each file's data synced before its rename, the renames in
# page order, a folder sync after the last, and more than one batch.
python3 "$(dirname "$0")/pagesgif.py" many.gif 70 || fail "pagesgif.py failed"
for jobs in 1 4; do
  rm -rf s/many
  events export -j $jobs many.gif all "$w/s/many" >many.txt
  awk -v folder="$w/s/many" '
    /^sync .*\.HEX\.part$/ { synced[$2] = 1; next }
    /^rename / { if (!synced[$2]) { print "renamed before its sync: " $2; bad = 1 }
                 if ($3 <= last) { print "renamed out of order: " $3; bad = 1 }
                 last = $3; renames++; unsynced = 1; next }
    $0 == "sync " folder { folders++; unsynced = 0; next }
    { print "unexpected: " $0; bad = 1 }
    END { if (renames != 70) { print renames " renames"; bad = 1 }
          if (unsynced) { print "no folder sync after the last rename"; bad = 1 }
          if (folders < 2 || folders > 35) { print folders " folder syncs"; bad = 1 }
          exit bad }' many.txt >many.err || fail "export all -j $jobs of 70 pages: $(cat many.err)"
done
# The folder is looked through for leftovers once, not once a page.
rm -rf s/many
strace -f -o dirs.txt -e trace=getdents64,getdents "$kavgif" export many.gif all "$w/s/many" >/dev/null 2>&1 \
  || fail "export all of 70 pages under strace failed"
reads=$(grep -c 'getdents' dirs.txt)
[ "$reads" -le 4 ] || fail "export all of 70 pages read the folder $reads times"
# Standard output and a pipe are written in place, and not synced.
got=$(events copy sample.gif -)
[ -z "$got" ] || fail "copy to standard output syncs or renames: $got"
rm -f pipe && mkfifo pipe
cat pipe >/dev/null &
got=$(events extract sample.gif 1 pipe)
wait
[ -z "$got" ] || fail "extract to a pipe syncs or renames: $got"

# A sync that fails: of the new file, a failed command that leaves the old
# one and no temporary file; of the folder, a failed command with the new
# file in place.
injected() {  # WHICH-FSYNC COMMAND ARGUMENTS...
  local when=$1
  shift
  strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when="$when" "$kavgif" "$@" 2>&1
}
for command in "copy sample.gif s/out.gif" "extract sample.gif 1 s/out.gif" "export sample.gif 1 s/out.gif"; do
  read -ra args <<<"$command"
  rm -rf s && mkdir s && printf '%s' "$old" >s/out.gif
  if out=$(injected 1 "${args[@]}"); then fail "$command succeeded with a failing sync: $out"; fi
  grep -qF "s/out.gif: cannot " <<<"$out" && grep -qF "Input/output error" <<<"$out" \
    || fail "$command with a failing sync says: $out"
  cmp -s was s/out.gif || fail "$command with a failing sync changed the file"
  [ "$(ls -A s)" == out.gif ] || fail "$command with a failing sync left: $(ls -A s | tr '\n' ' ')"
done
# export all -j 1 syncs its files in page order: the second page's sync
# fails that page alone, which is not put in place and leaves nothing; a
# failed folder sync fails every page, each in place. At -j 4, with
# every sync failing on whichever thread it runs, every page fails.
export_all_injected() {  # WHICH-FSYNC JOBS
  rm -rf s && mkdir -p s/p && printf '%s' "$old" >s/p/page-002.png
  if out=$(injected "$1" export -j "$2" sample.gif all s/p); then fail "export all -j $2 succeeded with a failing sync: $out"; fi
}
export_all_injected 2 1
grep -qF "s/p/page-002.png: cannot write the file: Input/output error" <<<"$out" \
  || fail "export all with a failing sync of page 2 says: $out"
[ "$(grep -c "written to s/p/page-00[13].png" <<<"$out")" = 2 ] || fail "export all with a failing sync of page 2: $out"
cmp -s was s/p/page-002.png || fail "export all with a failing sync of page 2 changed its file"
[ "$(ls -A s/p | tr '\n' ' ')" == "page-001.png page-002.png page-003.png " ] \
  || fail "export all with a failing sync left: $(ls -A s/p | tr '\n' ' ')"
export_all_injected 1+ 4
[ "$(grep -c "s/p/page-00[123].png: cannot write the file: Input/output error" <<<"$out")" = 3 ] \
  || fail "export all -j 4 with failing syncs says: $out"
[ "$(ls -A s/p)" == page-002.png ] && cmp -s was s/p/page-002.png \
  || fail "export all -j 4 with failing syncs left: $(ls -A s/p | tr '\n' ' ')"
export_all_injected 4 1
[ "$(grep -c "s/p/page-00[123].png: cannot write the file: the new file took its place, but the folder could not be synced.*Input/output error" <<<"$out")" = 3 ] \
  || fail "export all with a failing folder sync says: $out"
grep -qF "written to" <<<"$out" && fail "export all with a failing folder sync says a page was written: $out"
for k in 1 2 3; do
  run export sample.gif $k one.png >/dev/null && cmp -s one.png s/p/page-00$k.png \
    || fail "export all with a failing folder sync did not put page $k in place"
done
[ "$(ls -A s/p | tr '\n' ' ')" == "page-001.png page-002.png page-003.png " ] \
  || fail "export all with a failing folder sync left: $(ls -A s/p | tr '\n' ' ')"

rm -rf s && mkdir s && printf '%s' "$old" >s/out.gif
if out=$(injected 2 copy sample.gif s/out.gif); then fail "copy succeeded with a failing folder sync: $out"; fi
grep -qF "the folder could not be synced" <<<"$out" && grep -qF "Input/output error" <<<"$out" \
  || fail "copy with a failing folder sync says: $out"
cmp -s s/out.gif fresh.gif || fail "copy with a failing folder sync did not put the new file in place"
[ "$(ls -A s)" == out.gif ] || fail "copy with a failing folder sync left: $(ls -A s | tr '\n' ' ')"

finish
