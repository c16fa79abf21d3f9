#!/usr/bin/env bash
# kavgif copy of the GIF files that Debian's packages ship (scripts/
# install-deps.sh installs some that hold hundreds): each whole one's copy
# holds its blocks, block for block, all but the framing of their data
# sub-blocks. Skipped where the machine has no such files or no python3.
# The Windows leg copies a sample of them, every one a process under the
# emulator.
# usage: corpus_test.sh WORKDIR KAVGIF MAKESAMPLE [EMULATOR...]
set -u
. "$(dirname "$0")/toolcheck.sh"
here=$(cd "$(dirname "$0")" && pwd)
tool_test_start "$@"

if [ ! -x /usr/bin/python3 ]; then
  echo "skipped: /usr/bin/python3 is not installed"
  exit 77
fi
find /usr/share /usr/lib -xdev -type f -iname '*.gif' -print0 2>/dev/null | sort -z >all.list
xargs -0 -r /usr/bin/python3 "$here/gifblocks.py" --list-whole <all.list >whole.txt
if [ ${#emulator[@]} -ne 0 ]; then
  awk 'NR % 40 == 1' whole.txt >picked.txt
else
  cp whole.txt picked.txt
fi
count=$(wc -l <picked.txt)
if [ "$count" -eq 0 ]; then
  echo "skipped: no whole GIF file under /usr/share or /usr/lib"
  exit 77
fi
: >pairs.txt
n=0
while IFS= read -r src; do
  n=$((n + 1))
  out=copy-$n.gif
  if msg=$(run copy "$src" "$out"); then
    printf '%s\t%s\n' "$src" "$out" >>pairs.txt
  else
    fail "copy of $src: $msg"
  fi
done <picked.txt
/usr/bin/python3 "$here/gifblocks.py" --pairs pairs.txt || fail "copies that differ from their source (above)"
echo "checked: $count whole GIF file(s) of $(tr -cd '\0' <all.list | wc -c) found"
finish
