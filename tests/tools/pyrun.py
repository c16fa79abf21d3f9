#!/usr/bin/env python3
"""The Python checks of a shell test in one interpreter kept for the whole
test (toolcheck.sh's pyrun): starting Python and importing Pillow for each
check cost more than the checks did.

usage: pyrun.py DIR   (DIR holds the FIFOs `in` and `out`)

For each request it reads `in` to its end: fields separated by 0x1f, the
working directory, the script and its arguments. It runs the script as
`python3 SCRIPT ARGS...` would, its standard output and error into the
files DIR/stdout and DIR/stderr, then writes its exit status to `out`."""
import contextlib
import os
import runpy
import sys
import traceback


def run(cwd, script, args, out, err):
    os.chdir(cwd)
    sys.argv = [script] + args
    here = os.path.dirname(os.path.abspath(script))
    if here not in sys.path:
        sys.path.insert(0, here)
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            runpy.run_path(script, run_name="__main__")
            return 0
        except SystemExit as e:
            if e.code is None:
                return 0
            if isinstance(e.code, int):
                return e.code & 0xFF
            print(e.code, file=sys.stderr)
            return 1
        except BaseException:
            traceback.print_exc()
            return 1


def main():
    folder = sys.argv[1]
    while True:
        with open(os.path.join(folder, "in"), encoding="utf-8", errors="surrogateescape") as f:
            request = f.read()
        if not request:
            return
        fields = request.split("\x1f")
        with open(os.path.join(folder, "stdout"), "w", encoding="utf-8", errors="surrogateescape") as out, \
             open(os.path.join(folder, "stderr"), "w", encoding="utf-8", errors="surrogateescape") as err:
            status = run(fields[0], fields[1], fields[2:], out, err)
        with open(os.path.join(folder, "out"), "w") as f:
            f.write("%d\n" % status)


if __name__ == "__main__":
    main()
