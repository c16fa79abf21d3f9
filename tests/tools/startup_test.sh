#!/usr/bin/env bash
# The tool's start: every library the loader and the tool open is opened at
# its first try, with no search along a run path (a failed open per folder
# and per sub-folder of it), for the commands that load no page as for
# those that read and write files; and no shipped binary has a run path
# with an empty entry (a search of the current folder); the shipped tool
# needs no library but the C library. Native only; skipped
# without strace.
# usage: startup_test.sh WORKDIR KAVGIF MAKESAMPLE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/toolcheck.sh"
tool_test_start "$@"
bin=$(dirname "$kavgif")

"$makesample" sample.gif || fail "makesample failed"
if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
  for command in "--version" "help" "help copy" "name" "formats" "info sample.gif" "info --json sample.gif" \
                 "copy sample.gif copy.gif" "memcopy sample.gif mem.gif" "extract sample.gif 1 page.lzw" \
                 "export sample.gif 1 page.png" "repair sample.gif fixed.gif" "info mem:none.gif" "nosuchcommand"; do
    # shellcheck disable=SC2086
    failed=$(failed_library_opens "$kavgif" $command)
    [ -z "$failed" ] || fail "kavgif $command searched for libraries: $(tr '\n' ' ' <<<"$failed")"
  done
  # Run from another folder, by a relative name: nothing is looked for in
  # the current folder either.
  mkdir -p elsewhere/lib elsewhere/bin
  failed=$(cd elsewhere/bin && failed_library_opens "$kavgif" info ../../sample.gif)
  [ -z "$failed" ] || fail "kavgif run from another folder searched for libraries: $(tr '\n' ' ' <<<"$failed")"
  [ -s copy.gif ] && [ -s mem.gif ] || fail "the traced copies made no files"
else
  skipped+=("strace is not installed or cannot trace here (package strace)")
fi

if command -v readelf >/dev/null; then
  for f in "$kavgif" "$bin"/libkavgif.so "$bin"/libvudorede.so "$bin"/libvuzevir.so "$bin"/libvedorod.so; do
    runpath=$(readelf -d "$f" | sed -nE 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]$/\2/p')
    case ":$runpath:" in
      *::*) [ -z "$runpath" ] || fail "$(basename "$f") has an empty run path entry: '$runpath'" ;;
    esac
  done
  # The shipped tool (the C++ runtime taken in; sanitizer builds load it)
  # needs the C library alone: every other library costs each start.
  needed=$(readelf -d "$kavgif" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]$/\1/p' | tr '\n' ' ')
  case " $needed" in
    *" libstdc++"*) ;;
    *) for lib in $needed; do
         case $lib in libc.so.*|ld-linux*) ;; *) fail "the tool needs $lib at every start: $needed" ;; esac
       done ;;
  esac
else
  skipped+=("readelf is not installed (package binutils)")
fi
finish
