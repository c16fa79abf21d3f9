#!/usr/bin/env bash
# cmake --install of a build into a prefix, as a user of the driver gets it:
# the files of the layout, a prefix moved elsewhere whose tool still finds
# its driver (and KAVGIF_DRIVER naming another), a consumer project that
# finds the CMake package and calls KavIFSetupEx, and the same through
# pkg-config; every installed header alone as C99 and as C++, and the C
# host of examples/c_host built through pkg-config, reading a GIF.
# usage: install_test.sh WORKDIR BUILD_DIR SAMPLE CXX CXX_FLAGS [CC [C_FLAGS]]
set -u
work=$1 build=$2 sample=$3 cxx=$4 flags=${5:-} cc=${6:-cc} cflags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
kavgif=unused emulator=()
. "$here/../tools/toolcheck.sh"

cmake --install "$build" --prefix "$work/installed" >install.log 2>&1 || fail "cmake --install: $(cat install.log)"
for f in bin/kavgif lib/libkavgif.so lib/libvudorede.so lib/libvuzevir.so lib/libvedorod.so \
         include/kavgif/entrytable.h lib/cmake/kavgif/kavgifConfig.cmake lib/cmake/kavgif/kavgifConfigVersion.cmake \
         lib/pkgconfig/kavgif.pc share/man/man1/kavgif.1 share/doc/kavgif/LICENSE; do
  [ -f "installed/$f" ] || fail "not installed: $f"
done
# roff writes a minus as \-.
man=$(sed 's/\\-/-/g' installed/share/man/man1/kavgif.1 2>/dev/null)
for c in name formats info extract copy memcopy export repair import --json --base --version KAVGIF_DRIVER \
         KAVGIF_PIXEL_BUDGET KAVGIF_NET_MAX_BYTES KAVGIF_NET_STALL_BYTES KAVGIF_NET_STALL_SECONDS CURL_CA_BUNDLE TMPDIR; do
  grep -q -- "$c" <<<"$man" || fail "the man page does not mention $c"
done
# The man page's sections, in order; every variable an item of ENVIRONMENT
# (not run into the one before), and the exit status not among them.
[ "$(sed -n 's/^\.SH //p' installed/share/man/man1/kavgif.1 | tr -d '"' | tr '\n' '|')" == \
  "NAME|SYNOPSIS|DESCRIPTION|OPTIONS|ENVIRONMENT|EXAMPLES|SEE ALSO|" ] ||
  fail "the man page's sections: $(grep '^\.SH' installed/share/man/man1/kavgif.1)"
environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH EXAMPLES/p' installed/share/man/man1/kavgif.1)
for v in KAVGIF_DRIVER KAVGIF_PIXEL_BUDGET KAVGIF_NET_MAX_BYTES KAVGIF_NET_STALL_BYTES KAVGIF_NET_STALL_SECONDS \
         KAVGIF_NET_TOTAL_SECONDS CURL_CA_BUNDLE TMPDIR; do
  grep -A1 -x '\.TP' <<<"$environment" | grep -qx "$v" || fail "$v is no item of ENVIRONMENT: $environment"
done
grep -qi "exit status" <<<"$environment" && fail "the exit status is in ENVIRONMENT: $environment"
sed -n '/^\.SH DESCRIPTION/,/^\.SH OPTIONS/p' installed/share/man/man1/kavgif.1 | grep -qx '\.SS "Exit status:"' ||
  fail "the exit status is not a part of the description"

# Nothing of the tests: no test programs, no test variants of the libraries.
extra=$(cd installed && find . -type f | grep -vE '^\./(bin/kavgif|lib/lib(kavgif|vudorede|vuzevir|vedorod)\.so|include/kavgif/[a-z]+\.h|lib/cmake/kavgif/kavgif[A-Za-z-]*\.cmake|lib/pkgconfig/kavgif\.pc|share/man/man1/kavgif\.1|share/doc/kavgif/LICENSE)$')
[ -z "$extra" ] || fail "installed beyond the layout: $extra"

# A moved prefix: the tool finds the driver in ../lib beside itself.
mv installed moved
P=$work/moved
out=$("$P/bin/kavgif" --version 2>&1) || fail "installed kavgif --version: $out"
grep -qxF "driver library: $P/bin/../lib/libkavgif.so" <<<"$out" || fail "the installed tool did not load its own driver: $out"
out=$("$P/bin/kavgif" info "$sample" 2>&1) || fail "installed kavgif info: $out"
grep -q ": GIF89a, screen 16 x 16, 3 frames, " <<<"$out" || fail "installed kavgif info: $out"
out=$("$P/bin/kavgif" memcopy "$sample" mem.gif 2>&1) || fail "installed kavgif memcopy (the \"mem:\" library): $out"
# The installed tool finds every library at its first try too.
if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
  for command in "--version" "info $sample" "memcopy $sample mem.gif"; do
    # shellcheck disable=SC2086
    failed=$(failed_library_opens "$P/bin/kavgif" $command)
    [ -z "$failed" ] || fail "the installed kavgif $command searched for libraries: $(tr '\n' ' ' <<<"$failed")"
  done
else
  skipped+=("strace is not installed or cannot trace here (package strace)")
fi
out=$(KAVGIF_DRIVER="$build/bin/libkavgif.so" "$P/bin/kavgif" --version 2>&1) || fail "KAVGIF_DRIVER: $out"
grep -qxF "driver library: $build/bin/libkavgif.so" <<<"$out" || fail "KAVGIF_DRIVER was not used: $out"
if out=$(KAVGIF_DRIVER="$work/none/libkavgif.so" "$P/bin/kavgif" name 2>&1); then fail "a missing KAVGIF_DRIVER loaded: $out"; fi
grep -qF "$work/none/libkavgif.so" <<<"$out" || fail "a missing KAVGIF_DRIVER is not named: $out"

# A consumer project against the installed package.
if cmake -S "$here/consumer" -B consumer -DCMAKE_PREFIX_PATH="$P" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_CXX_FLAGS="$flags" >consumer.log 2>&1 && cmake --build consumer >>consumer.log 2>&1; then
  out=$(consumer/consumer 2>&1) || fail "the consumer: $out"
  grep -qx "KavIFSetupEx 0, interface 66, 0 empty slots" <<<"$out" || fail "the consumer says: $out"
else
  fail "the consumer project does not build: $(cat consumer.log)"
fi

# The same program through pkg-config.
if command -v pkg-config >/dev/null; then
  # shellcheck disable=SC2046
  if pc=$(PKG_CONFIG_PATH="$P/lib/pkgconfig" pkg-config --cflags --libs kavgif) &&
     $cxx -std=c++17 $flags "$here/consumer/consumer.cpp" $pc -o pc-consumer 2>pc.log; then
    # It starts as it was linked: the .pc file carries the run path.
    out=$(env -u LD_LIBRARY_PATH ./pc-consumer 2>&1) || fail "the pkg-config consumer: $out"
    grep -qx "KavIFSetupEx 0, interface 66, 0 empty slots" <<<"$out" || fail "the pkg-config consumer says: $out"
  else
    fail "the consumer does not build through pkg-config ($pc): $(cat pc.log)"
  fi
  # A host in C: the headers as C99, the driver reached through its entry
  # table, the tags through the host tag library.
  pc=$(PKG_CONFIG_PATH="$P/lib/pkgconfig" pkg-config --cflags --libs kavgif)
  # shellcheck disable=SC2086
  if $cc -std=c99 -pedantic -Wall -Wextra -Werror $cflags "$here/../../examples/c_host/pages.c" $pc -o c-pages 2>c.log; then
    out=$(env -u LD_LIBRARY_PATH ./c-pages "$sample" 2>&1) || fail "the C host: $out"
    [ "$out" == "$(printf '3 pages\npage 1: 16 x 16\npage 2: 16 x 16\npage 3: 16 x 16')" ] || fail "the C host says: $out"
    out=$(./c-pages "$work/missing.gif" 2>&1) && fail "the C host read a missing file: $out"
    grep -qF "missing.gif: error -4515" <<<"$out" || fail "the C host's failure says: $out"
  else
    fail "the C host does not build through pkg-config ($pc): $(cat c.log)"
  fi
else
  skipped+=("pkg-config is not installed (package pkg-config)")
fi

# Every installed header compiles alone, as C99 and as C++17, without a
# warning.
for h in "$P"/include/kavgif/*.h; do
  printf '#include <kavgif/%s>\nint main(void) { return 0; }\n' "$(basename "$h")" >header.c
  cp header.c header.cpp
  # shellcheck disable=SC2086
  $cc -std=c99 -pedantic -Wall -Wextra -Werror $cflags -I"$P/include" -c header.c -o header.o 2>header.log ||
    fail "$(basename "$h") does not compile as C99: $(cat header.log)"
  # shellcheck disable=SC2086
  $cxx -std=c++17 -pedantic -Wall -Wextra -Werror $flags -I"$P/include" -c header.cpp -o header.o 2>header.log ||
    fail "$(basename "$h") does not compile as C++: $(cat header.log)"
done

finish
