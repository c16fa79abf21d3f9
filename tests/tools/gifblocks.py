#!/usr/bin/env python3
"""The blocks of GIF files, for comparing a copy with its source block for
block: header, screen descriptor, colour tables, each extension block and
image with its data sub-blocks joined (their framing left out), up to the
trailer; bytes after the trailer are not looked at.

usage: gifblocks.py SOURCE COPY   exit 0 when both hold the same blocks,
                                  1 with the first difference, 2 when SOURCE
                                  is no whole GIF (nothing to compare)
       gifblocks.py --whole FILE  exit 0 for a whole GIF stream, else 2
       gifblocks.py --list-whole FILE...   prints the names of the whole ones
       gifblocks.py --pairs LIST  LIST holds "SOURCE<TAB>COPY" lines: every
                                  pair compared, each difference printed;
                                  exit 1 when any pair differs
"""
import sys


class NotWhole(Exception):
    pass


def sub_blocks(b, pos):
    data = bytearray()
    while True:
        if pos >= len(b):
            raise NotWhole("cut inside sub-blocks")
        n = b[pos]
        pos += 1
        if n == 0:
            return bytes(data), pos
        if pos + n > len(b):
            raise NotWhole("cut inside a sub-block")
        data += b[pos:pos + n]
        pos += n


def blocks(b):
    if len(b) < 13 or b[:3] != b"GIF" or b[3:6] not in (b"87a", b"89a"):
        raise NotWhole("no GIF header")
    out = [("header", b[:13])]
    pos = 13
    if b[10] & 0x80:
        n = 3 << ((b[10] & 7) + 1)
        out.append(("global table", b[pos:pos + n]))
        pos += n
    while True:
        if pos >= len(b):
            raise NotWhole("no trailer")
        c = b[pos]
        if c == 0x3B:
            return out
        if c == 0x21:
            if pos + 1 >= len(b):
                raise NotWhole("cut extension")
            label = b[pos + 1]
            data, pos = sub_blocks(b, pos + 2)
            out.append(("extension %02x" % label, data))
        elif c == 0x2C:
            d = b[pos + 1:pos + 10]
            if len(d) < 9:
                raise NotWhole("cut descriptor")
            pos += 10
            out.append(("image descriptor", d))
            if d[8] & 0x80:
                n = 3 << ((d[8] & 7) + 1)
                out.append(("local table", b[pos:pos + n]))
                pos += n
            if pos >= len(b):
                raise NotWhole("cut before the code size")
            code = b[pos]
            data, pos = sub_blocks(b, pos + 1)
            out.append(("image data (code size %d)" % code, data))
        else:
            raise NotWhole("byte %02x where a block is due at %d" % (c, pos))


def compare(source_name, copy_name):
    """None when the copy holds the source's blocks, else what differs."""
    source = blocks(open(source_name, "rb").read())
    try:
        copy = blocks(open(copy_name, "rb").read())
    except (NotWhole, OSError) as e:
        return "%s: the copy is not whole: %s" % (copy_name, e)
    for i, (a, b) in enumerate(zip(source, copy)):
        if a != b:
            return "%s: block %d (%s) differs from the copy's (%s)" % (source_name, i, a[0], b[0])
    if len(source) != len(copy):
        return "%s: %d blocks, the copy %d" % (source_name, len(source), len(copy))
    return None


def is_whole(name):
    try:
        blocks(open(name, "rb").read())
        return True
    except (NotWhole, OSError):
        return False


def main(argv):
    if len(argv) >= 2 and argv[1] == "--list-whole":
        for name in argv[2:]:
            if is_whole(name):
                print(name)
        return 0
    if len(argv) == 3 and argv[1] == "--pairs":
        differ = 0
        for line in open(argv[2], encoding="utf-8", errors="surrogateescape"):
            source, copy = line.rstrip("\n").split("\t")
            why = compare(source, copy)
            if why:
                print("FAIL: " + why)
                differ += 1
        return 1 if differ else 0
    if len(argv) == 3 and argv[1] == "--whole":
        try:
            blocks(open(argv[2], "rb").read())
            return 0
        except NotWhole:
            return 2
    if len(argv) != 3:
        print(__doc__)
        return 2
    if not is_whole(argv[1]):
        print("%s: not a whole GIF" % argv[1])
        return 2
    why = compare(argv[1], argv[2])
    if why:
        print(why)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
