#!/usr/bin/env python3
# folderswap.py FOLDER ELSEWHERE REPORT: another user's attack on a folder a
# command writes many files in. Woken by the system (inotify, through
# ctypes) at each new name in FOLDER, it moves the folder away (to
# FOLDER.moved) and puts a link to ELSEWHERE in its place, again at every
# later name, so that a tool that makes each file by its path again would
# make the rest in ELSEWHERE. It ends when REPORT.stop appears (or after a
# minute) and writes the number of swaps to REPORT. Exits 77 without
# inotify.
import ctypes
import os
import select
import struct
import sys
import time

folder, elsewhere, report = sys.argv[1:4]
IN_CREATE, IN_MOVED_TO = 0x100, 0x80

libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
# The watch is on the folder itself, wherever it is moved.
if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_CREATE | IN_MOVED_TO) < 0:
    sys.exit(77)
with open(report + ".ready", "w"):
    pass
swaps = 0
deadline = time.monotonic() + 60


def swap():
    global swaps
    try:
        if not os.path.islink(folder):
            os.rename(folder, folder + ".moved")
        link = folder + ".link"
        os.symlink(elsewhere, link)
        os.replace(link, folder)
        swaps += 1
    except OSError:
        pass


while time.monotonic() < deadline and not os.path.exists(report + ".stop"):
    if not select.select([fd], [], [], 0.05)[0]:
        continue
    try:
        data = os.read(fd, 65536)
    except BlockingIOError:
        continue
    at = 0
    while at + 16 <= len(data):
        size = struct.unpack_from("iIII", data, at)[3]
        at += 16 + size
        swap()
with open(report, "w") as f:
    f.write("%d\n" % swaps)
