#!/usr/bin/env bash
# A replace in a folder that others may write, and names as the system
# follows them: a temporary file swapped for a link the moment it appears
# never lets the tool write the file the link names, and the temporary file
# is 0600 from its birth; names with a colon are replaced whole; a link that
# names nothing and a loop of links are refused, OUT untouched; a file of
# several names is replaced with a note, its other names keeping the old
# file; a replaced file keeps its owner, group and mode; the reason of a
# network name's failed open opens no local file.
# usage: links_test.sh WORKDIR KAVGIF MAKESAMPLE
# Links, pipes and owners are the POSIX system's: the Windows build does
# not run it.
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"
python=/usr/bin/python3

"$makesample" sample.gif || fail "makesample failed"
run copy sample.gif fresh.gif >/dev/null || fail "copy of the sample"
# One 8 x 8 image of 200 full sub-blocks: a copy of 51 kB.
block=$(printf '\\xff'; for _ in $(seq 1 255); do printf '\\x55'; done)
{ printf 'GIF89a\x08\x00\x08\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x08\x00\x08\x00\x00\x02'
  for _ in $(seq 1 200); do printf "$block"; done
  printf '\x00;'; } >big.gif
old='the file that was there before'
printf '%s' "$old" >was
limited() { (trap '' XFSZ; ulimit -f 20; "$kavgif" "$@") 2>&1; }

# --- the race: another user's loop swaps each temporary file for a link to
# a private file outside the folder as soon as it sees it, and notes the
# mode it saw it with.
if [ -x "$python" ]; then
  rm -rf shared outside && mkdir shared outside && chmod 1777 shared
  printf 'private text' >outside/private && chmod 600 outside/private
  cp outside/private private.was
  printf '%s' "$old" >shared/out.gif && chmod 600 shared/out.gif
  "$python" - shared "$PWD/outside/private" race.txt <<'EOF' &
# Woken by the system (inotify, through ctypes) at each new name in the
# folder, so that it acts within the tool's own steps; a loop over the
# folder where inotify cannot be had.
import ctypes, os, select, stat, struct, sys, time
folder, victim, report = sys.argv[1:4]
modes, swaps, deadline = set(), 0, time.monotonic() + 60

def swap(name):
    global swaps
    path = os.path.join(folder, name)
    try:
        seen = os.lstat(path)
        if not stat.S_ISREG(seen.st_mode):
            return
        modes.add(oct(seen.st_mode & 0o7777))
        link = os.path.join(folder, "swap.tmp")
        os.symlink(victim, link)
        os.replace(link, path)
        swaps += 1
    except OSError:
        pass

try:
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), 0x100) < 0:  # IN_CREATE
        raise OSError("no inotify")
except (OSError, AttributeError):
    fd = -1
while time.monotonic() < deadline and not os.path.exists(report + ".stop"):
    if fd < 0:
        for entry in os.scandir(folder):
            if entry.name.endswith(".part"):
                swap(entry.name)
        continue
    if not select.select([fd], [], [], 0.1)[0]:
        continue
    data = os.read(fd, 65536)
    at = 0
    while at + 16 <= len(data):
        _, _, _, size = struct.unpack_from("iIII", data, at)
        name = data[at + 16:at + 16 + size].rstrip(b"\0").decode()
        at += 16 + size
        if name.endswith(".part"):
            swap(name)
with open(report, "w") as f:
    f.write("%d %s\n" % (swaps, " ".join(sorted(modes))))
EOF
  racer=$!
  for k in $(seq 1 40); do
    case $((k % 3)) in
      0) "$kavgif" copy big.gif shared/out.gif >/dev/null 2>&1 ;;
      1) "$kavgif" export sample.gif 1 shared/out.gif >/dev/null 2>&1 ;;
      2) "$kavgif" copy --direct big.gif shared/out.gif >/dev/null 2>&1 ;;
    esac
    cmp -s outside/private private.was || { fail "run $k wrote the file a swapped link names"; break; }
    # A link left in OUT's place is the other user's doing; OUT is made
    # again for the next run.
    [ -L shared/out.gif ] && rm -f shared/out.gif && printf '%s' "$old" >shared/out.gif && chmod 600 shared/out.gif
  done
  : >race.txt.stop
  wait "$racer"
  read -r swaps modes <race.txt
  [ "$(stat -c %a outside/private)" == 600 ] || fail "the private file's mode changed"
  [ "$swaps" -gt 0 ] || skipped+=("the race: no temporary file was seen in time to swap it")
  [ -z "$modes" ] || [ "$modes" == 0o600 ] || fail "a temporary file was seen with the modes: $modes"
  echo "race: $swaps swap(s), modes seen: ${modes:-none}"
else
  skipped+=("the race (needs $python)")
fi

# --- names with a colon that are no prefix and no URL are local files,
# replaced whole: a write that fails part-way leaves them as they were.
# The names are given as they are, from their own directory.
for name in ab:c.gif 12:00.png; do
  rm -rf n && mkdir n && printf '%s' "$old" >"n/$name"
  if out=$(cd n && limited copy ../big.gif "$name"); then fail "copy to $name succeeded beyond the size limit"; fi
  cmp -s was "n/$name" || fail "a failed copy to $name changed it: $out"
  [ "$(ls -A n)" == "$name" ] || fail "a failed copy to $name left: $(ls -A n | tr '\n' ' ')"
  if out=$(cd n && limited extract ../big.gif 1 "$name"); then fail "extract to $name succeeded beyond the size limit"; fi
  cmp -s was "n/$name" || fail "a failed extract to $name changed it: $out"
  (cd n && run copy ../sample.gif "$name" >/dev/null) || fail "copy to $name"
  cmp -s fresh.gif "n/$name" || fail "the copy to $name differs from a copy"
  [ "$(ls -A n)" == "$name" ] || fail "a copy to $name left: $(ls -A n | tr '\n' ' ')"
done

# --- a link that names nothing and a loop of links are refused as a copy
# refuses them; the links stay, nothing is made.
rm -rf l && mkdir l
ln -s nothing l/dangling.gif
ln -s loop-b.gif l/loop-a.gif && ln -s loop-a.gif l/loop-b.gif
printf '%s' "$old" >l/end.gif
prev=end.gif
for k in $(seq 1 45); do ln -s "$prev" "l/chain$k.gif"; prev=chain$k.gif; done
listing=$(ls -A l | sort | tr '\n' ' ')
for case in "dangling.gif|dangling link" "loop-a.gif|loop of links" "chain45.gif|loop of links"; do
  out_name=${case%%|*} says=${case#*|}
  for command in "copy sample.gif" "extract sample.gif 1" "export sample.gif 1"; do
    read -ra args <<<"$command"
    if out=$(run "${args[@]}" "l/$out_name"); then fail "$command to $out_name succeeded: $out"; continue; fi
    grep -qF "$says" <<<"$out" || fail "$command to $out_name does not say '$says': $out"
  done
done
[ "$(ls -A l | sort | tr '\n' ' ')" == "$listing" ] || fail "refused links left: $(ls -A l | tr '\n' ' ')"
[ -L l/dangling.gif ] && [ ! -e l/nothing ] || fail "the dangling link was written through"
cmp -s was l/end.gif || fail "a refused chain of links changed the file at its end"
# A chain the system follows is written through, every link kept.
run copy sample.gif l/chain10.gif >/dev/null || fail "copy to a chain of 10 links"
cmp -s fresh.gif l/end.gif || fail "a copy to a chain of 10 links did not write the file at its end"
[ "$(ls -A l | sort | tr '\n' ' ')" == "$listing" ] || fail "a copy through links left: $(ls -A l | tr '\n' ' ')"

# --- a file of several names: the name given gets the new file, with a
# note; the other name keeps the old file.
rm -rf h && mkdir h && printf '%s' "$old" >h/out.gif && ln h/out.gif h/other.gif
out=$(run copy sample.gif h/out.gif) || fail "copy over a file of two names: $out"
grep -qF "h/out.gif: note: the file had 2 names: this one now names the new file, the others keep the old one" \
  <<<"$out" || fail "copy over a file of two names says: $out"
cmp -s fresh.gif h/out.gif || fail "the name given does not name the new file"
cmp -s was h/other.gif || fail "the other name does not keep the old file"
[ "$(stat -c %h h/out.gif)" == 1 ] || fail "the new file has $(stat -c %h h/out.gif) names"

# --- owner, group and mode of a replaced file, also through a link.
if [ "$(id -u)" -eq 0 ]; then
  group=$(id -gn nobody)
  rm -rf o && mkdir o && printf '%s' "$old" >o/out.gif && chmod 640 o/out.gif && chown nobody:"$group" o/out.gif
  printf '%s' "$old" >o/real.png && chmod 604 o/real.png && chown nobody:"$group" o/real.png && ln -s real.png o/link.png
  run copy sample.gif o/out.gif >/dev/null || fail "copy over a file of another user"
  run export sample.gif 1 o/link.png >/dev/null || fail "export through a link to a file of another user"
  for f in o/out.gif:640 o/real.png:604; do
    [ "$(stat -c '%U:%G %a' "${f%%:*}")" == "nobody:$group ${f#*:}" ] \
      || fail "${f%%:*} is now $(stat -c '%U:%G %a' "${f%%:*}")"
  done
  cmp -s fresh.gif o/out.gif || fail "the copy over a file of another user is not the copy"
  [ -L o/link.png ] || fail "the link was replaced"
else
  skipped+=("owner and group kept (needs root)")
fi

# --- a network name's failed open: no local file of that name is opened to
# explain it (a pipe would hold the tool forever), and no local reason is
# given: the reason is the network's own.
if [ -x "$python" ]; then
  port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  rm -f fifo.gif && mkfifo fifo.gif
  out=$(timeout 60 "$kavgif" info --base "http://127.0.0.1:$port/" fifo.gif 2>&1)
  rc=$?
  [ $rc -eq 124 ] && fail "info of a network name held by a local pipe of its name did not end"
  [ $rc -eq 1 ] || fail "info of a network name that fails: exit $rc: $out"
  grep -qF "fifo.gif: cannot open: error -4515: open failed" <<<"$out" || fail "the network failure says: $out"
  grep -qF "open failed (no connection to the server)" <<<"$out" \
    || fail "the network failure has another reason than the network's: $out"
  [ -p fifo.gif ] || fail "the pipe went"
else
  skipped+=("a network name's failure (needs $python)")
fi

finish
