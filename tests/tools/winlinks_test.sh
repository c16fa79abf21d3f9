#!/usr/bin/env bash
# The Windows build's walk to OUT under wine, with what wine can make: a
# link of this user on OUT's way is followed by every command that writes
# (wine shows a Unix link through Z: as what it leads to, and makes no
# reparse point: CreateSymbolicLinkW makes nothing, mklink /J fails), and
# export all puts its pages in the folder it holds, also when that folder
# is moved away and a link put in its place at each new page. Another
# user's link cannot be had under wine, which runs every program as one
# user: the decision on owners is tried with made-up SIDs in the unit
# tests (linkrules_test.cpp).
# usage: winlinks_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
tool_test_start "$@"
python=/usr/bin/python3
make_swap_inputs

# --- a folder on OUT's way that is a link of this user: followed, the
# file made where it leads, the link kept, nothing else left.
commands=(
  "copy sample.gif OUT"
  "copy --direct sample.gif OUT"
  "copy --follow-links sample.gif OUT"
  "memcopy sample.gif OUT"
  "export sample.gif 1 OUT"
  "extract sample.gif 1 OUT"
  "import -o OUT one.png"
  "repair sample.gif OUT"
)
rm -rf real way && mkdir real && ln -s real way
n=0
for command in "${commands[@]}"; do
  n=$((n + 1))
  with_out "$command" "way/out$n"
  out=$(run "${args[@]}") || fail "$command through a link of this user exits $?: $out"
  [ -s "real/out$n" ] || fail "$command through a link of this user did not write where it leads: $out"
done
cmp -s real/out1 fresh.gif || fail "a copy through a link differs from a copy"
[ -L way ] || fail "the link on the way is gone"
[ "$(ls -A real | grep -c '\.part$')" -eq 0 ] || fail "temporary files left: $(ls -A real | tr '\n' ' ')"
# A folder that exists nowhere on the way is refused, nothing made.
if out=$(run copy sample.gif way/none/out.gif); then fail "copy into a missing folder succeeded: $out"; fi
[ ! -e real/none ] || fail "copy into a missing folder made it"

# --- export all through a link: DIR made where the link leads, each page
# there and nothing beside it.
rm -rf real/pages
out=$(run export sample.gif all way/pages) || fail "export all through a link exits $?: $out"
[ "$(ls -A real/pages | tr '\n' ' ')" == "page-001.png page-002.png page-003.png " ] \
  || fail "export all through a link wrote: $(ls -A real/pages | tr '\n' ' ')"
cmp -s real/pages/page-001.png one.png || fail "export all through a link: page 1 differs"

# --- the folder of export all moved away and a link to another folder
# put in its place at each new name in it (folderswap.py): no page goes
# into the link's folder, and a run that saw the swap says so and exits 1.
# Under wine the move is the Unix system's, which the held handle's
# sharing does not stop: files are still made in the moved folder by its
# handle, but wine renames and deletes a file by the path it was opened
# by, so the temporary file of the page being written when the folder
# moved can neither be put in place nor removed there.
if [ -x "$python" ]; then
  said=0
  for way in "-j 1" "-j 4"; do
    rm -rf shared else race && mkdir -p shared/pages else race
    printf 'a page kept' >else/page-005.png
    if ! export_during_swap "$way"; then
      skipped+=("the folder swap (no inotify)")
      break
    fi
    # And wine resolves a name made relative to a held folder by the path
    # that folder was opened by: the one page whose file is made between
    # the tool's last look at DIR and the swap goes where the link leads.
    # Windows makes it in the folder held; under wine one such page is
    # let be, never a second one, and the run must still see the swap.
    extra=$(ls -A else | grep -vx page-005.png || true)
    if [ -n "$extra" ]; then
      [ "$(wc -l <<<"$extra")" -eq 1 ] || fail "export all $way wrote pages into the link's folder: $(tr '\n' ' ' <<<"$extra")"
      [ $rc -ne 0 ] || fail "export all $way wrote $extra into the link's folder and exits 0"
      echo "note: under wine, $extra of the swap's moment went where the link leads"
      rm -f "else/$extra"
    fi
    swap_seen "$way" "a page kept" || continue
    ls -A $held | grep -vqE '^page-0[0-9]{2}\.png(\.[0-9a-f]{16}\.part)?$' \
      && fail "export all $way made in the folder: $(ls -A $held | tr '\n' ' ')"
    said=$((said + 1))
  done
  echo "folder swap: $said run(s) of 2 saw it"
else
  skipped+=("the folder swap (no $python)")
fi

finish
