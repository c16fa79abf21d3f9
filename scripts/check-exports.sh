#!/usr/bin/env bash
# Checks that a built driver exports exactly the names of the .def file, and
# on Windows each under its ordinal; on Linux also that it imports nothing of
# the test scaffolding.
# usage: check-exports.sh windows|linux LIBRARY DEFFILE
set -eu
target=$1 lib=$2 def=$3
expected=$(mktemp) actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT
# "Name @N" or "Alias = Name @N" lines of the .def.
grep -E '^[A-Za-z_][A-Za-z0-9_]* ' "$def" | grep -v -E '^(LIBRARY|EXPORTS)' |
  sed -E 's/^([A-Za-z0-9_]+).*@([0-9]+).*/\2 \1/' | sort >"$expected"
if [ "$target" = windows ]; then
  dump=$(i686-w64-mingw32-objdump -p "$lib")
  base=$(sed -nE 's/^Ordinal Base\s+([0-9]+).*/\1/p' <<<"$dump" | head -1)
  # Name pointer rows are "[index] name", the ordinal being index + base.
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
    sed -nE 's/^\s*\[\s*([0-9]+)\]\s+(\S+)\s*$/\1 \2/p' |
    awk -v base="$base" '{print $1 + base, $2}' | sort >"$actual"
  # An alias line "Alias = Target @N" must name the very same function.
  while read -r alias target; do
    rva() { sed -nE "s/^\s*\[\s*[0-9]+\]\s+\+base\[\s*$1\]\s+([0-9a-f]+).*/\1/p" <<<"$dump"; }
    a=$(awk -v n="$alias" '$2 == n {print $1}' "$actual")
    t=$(awk -v n="$target" '$2 == n {print $1}' "$actual")
    if [ -z "$a" ] || [ -z "$t" ] || [ "$(rva "$a")" != "$(rva "$t")" ]; then
      echo "$alias is not the same function as $target" >&2
      exit 1
    fi
  done < <(sed -nE 's/^([A-Za-z0-9_]+)\s*=\s*([A-Za-z0-9_]+).*/\1 \2/p' "$def")
else
  # Dropping root rights and child processes are for tests, never the driver's.
  scaffolding=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' |
    grep -xE 'setuid|setgid|setgroups|fork' || true)
  if [ -n "$scaffolding" ]; then
    echo "$lib imports" $scaffolding >&2
    exit 1
  fi
  nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sort >"$actual.names"
  awk '{print $2}' "$expected" | sort >"$expected.names"
  mv "$actual.names" "$actual"
  mv "$expected.names" "$expected"
fi
if ! diff -u "$expected" "$actual"; then
  echo "exports of $lib differ from $def" >&2
  exit 1
fi
echo "exports of $lib match $def ($(wc -l <"$expected") entries)"
