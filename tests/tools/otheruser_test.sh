#!/usr/bin/env bash
# What another user who can write a folder can make root's run of the tool
# do there: nothing outside what the command was asked to write, and the
# command says why it stopped. A link of that user at OUT, or on OUT's
# way, is refused with its owner named, for every command that writes
# (--follow-links follows it); a link of anyone that leads to a device or a
# pipe is refused; the folder of `export all` swapped for a link at each
# new page sends no page elsewhere.
# usage: otheruser_test.sh WORKDIR KAVGIF MAKESAMPLE
# Owners, links and inotify are the POSIX system's: the Windows build does
# not run it. Needs root, setpriv (to be nobody) and /usr/bin/python3.
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"
python=/usr/bin/python3
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || [ ! -x "$python" ]; then
  echo "skipped: needs root, setpriv and $python"
  exit 77
fi
as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
chmod 755 .
make_swap_inputs

# Each command as ARGUMENTS with OUT standing for the output.
commands=(
  "copy sample.gif OUT"
  "copy --direct sample.gif OUT"
  "memcopy sample.gif OUT"
  "export sample.gif 1 OUT"
  "export --composite sample.gif 2 OUT"
  "extract sample.gif 1 OUT"
  "import -o OUT one.png"
  "repair sample.gif OUT"
)
# Each "OUT|WHAT-IT-SAYS" refused by every command: exit 1, the words said.
refused_by_all() {
  local entry out says
  for entry in "$@"; do
    for command in "${commands[@]}"; do
      with_out "$command" "${entry%%|*}"
      says=${entry#*|}
      if out=$(timeout 60 "$kavgif" "${args[@]}" 2>&1); then fail "$command to ${entry%%|*} succeeded: $out"; continue; fi
      grep -qF -- "$says" <<<"$out" || fail "$command to ${entry%%|*} does not say '$says': $out"
    done
  done
}

# --- links of another user: at OUT, and a folder on OUT's way.
rm -rf shared else && mkdir shared else && chmod 777 shared
printf 'a file of root' >else/victim.gif
cp else/victim.gif victim.was
as_other ln -s "$PWD/else/victim.gif" shared/at.gif
as_other ln -s "$PWD/else" shared/way
ln -s "$PWD/else/victim.gif" shared/nameless.gif && chown -h 4242 shared/nameless.gif
others="a link of a user other than this one and root is not followed (--follow-links follows it)"
refused_by_all "shared/at.gif|shared/at.gif is a link of another user, nobody (uid 65534): $others" \
  "shared/way/victim.gif|shared/way is a link of another user, nobody (uid 65534): $others" \
  "shared/way/new.gif|shared/way is a link of another user, nobody (uid 65534): $others" \
  "shared/nameless.gif|shared/nameless.gif is a link of another user, uid 4242, which names no user: $others"
for out in shared/way shared/way/sub; do
  if out=$(run export sample.gif all "$out"); then fail "export all to $out succeeded: $out"; fi
  grep -qF "shared/way is a link of another user, nobody (uid 65534)" <<<"$out" || fail "export all to a link says: $out"
done
cmp -s victim.was else/victim.gif || fail "a refused link of another user was written through"
[ "$(ls -A else)" == victim.gif ] || fail "a refused link of another user made: $(ls -A else | tr '\n' ' ')"
[ "$(ls -A shared | tr '\n' ' ')" == "at.gif nameless.gif way " ] || fail "the refusals left: $(ls -A shared | tr '\n' ' ')"
# Asked to, the tool follows them, as it follows its own and root's.
out=$(run copy --follow-links sample.gif shared/at.gif) || fail "copy --follow-links through another's link: $out"
cmp -s fresh.gif else/victim.gif || fail "copy --follow-links did not write the file the link names"
[ -L shared/at.gif ] || fail "copy --follow-links replaced the link"
out=$(run export --follow-links sample.gif all shared/way/sub) || fail "export all --follow-links: $out"
[ -f else/sub/page-003.png ] || fail "export all --follow-links did not write through the link"
cp victim.was else/victim.gif
ln -s ../else/victim.gif shared/mine.gif
run copy sample.gif shared/mine.gif >/dev/null || fail "copy through a link of root"
cmp -s fresh.gif else/victim.gif || fail "copy through a link of root did not write its file"

# --- a link of anyone to a device or a pipe: refused; the device named as
# itself is written (tool_devices). No reader waits on the FIFO: a command
# that opened it would hang, and the timeout fails it.
rm -rf d && mkdir d && mkfifo d/fifo
ln -s /dev/null d/null.gif
ln -s fifo d/fifo.gif
as_other ln -s /dev/null shared/null.gif
refused_by_all "d/null.gif|a link to /dev/null, a device, not a file: nothing is written through a link to a device" \
  "d/fifo.gif|a link to d/fifo, a pipe, not a file" \
  "shared/null.gif|shared/null.gif is a link of another user, nobody (uid 65534)"
[ -p d/fifo ] && [ -L d/null.gif ] && [ -L d/fifo.gif ] || fail "a refused link to a device or pipe changed"
# A block device (a loop device over a file of zeros): not written through
# a link of root or of the other user, written when named as itself.
if command -v losetup >/dev/null && head -c 1048576 /dev/zero >disk.img && loop=$(losetup -f --show disk.img 2>/dev/null); then
  ln -s "$loop" d/disk.gif
  as_other ln -s "$loop" shared/disk.gif
  refused_by_all "d/disk.gif|a link to $loop, a device, not a file" \
    "shared/disk.gif|shared/disk.gif is a link of another user, nobody (uid 65534)"
  sync
  cmp -s disk.img <(head -c 1048576 /dev/zero) || fail "a refused link to a block device wrote it"
  run copy sample.gif "$loop" >/dev/null || fail "copy to $loop named as itself"
  sync
  cmp -s -n "$(wc -c <fresh.gif)" disk.img fresh.gif || fail "copy to $loop named as itself did not write it"
  losetup -d "$loop"
else
  skipped+=("a link to a block device (no loop device)")
fi

# --- the folder of export all swapped for a link to another folder at each
# new name in it, by the other user, while the pages are written: no page
# goes there, and a run that saw the swap says so and exits 1.
said=0
for way in "-j 1" "-j 4" "--composite"; do
  rm -rf shared else race && mkdir shared else race && chmod 777 shared race
  printf 'a page of root' >else/page-005.png
  mkdir shared/pages
  if ! export_during_swap "$way" as_other; then
    skipped+=("the folder swap (no inotify)")
    break
  fi
  swap_seen "$way" "a page of root" || continue
  [ -f $held/page-001.png ] || fail "export all $way: page 1 is not in the folder it was written to"
  ls -A $held | grep -q '\.part$' && fail "export all $way left: $(ls -A $held | tr '\n' ' ')"
  said=$((said + 1))
done
[ "$said" -gt 0 ] || skipped+=("the folder swap: no run of export all saw it in time")
echo "folder swap: $said run(s) of 3 saw it"

finish
