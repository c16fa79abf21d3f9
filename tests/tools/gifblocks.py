#!/usr/bin/env python3
"""The blocks of GIF files, for comparing a copy with its source block for
block: header, screen descriptor, colour tables, each extension block and
image with its data sub-blocks joined (their framing left out), up to the
trailer; bytes after the trailer are not looked at.

usage: gifblocks.py SOURCE COPY   exit 0 when both hold the same blocks,
                                  1 with the first difference, 2 when SOURCE
                                  is no whole GIF (nothing to compare)
       gifblocks.py --whole FILE  exit 0 for a whole GIF stream, else 2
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


def main(argv):
    if len(argv) == 3 and argv[1] == "--whole":
        try:
            blocks(open(argv[2], "rb").read())
            return 0
        except NotWhole:
            return 2
    if len(argv) != 3:
        print(__doc__)
        return 2
    try:
        source = blocks(open(argv[1], "rb").read())
    except NotWhole as e:
        print("%s: not whole: %s" % (argv[1], e))
        return 2
    try:
        copy = blocks(open(argv[2], "rb").read())
    except NotWhole as e:
        print("%s: the copy is not whole: %s" % (argv[2], e))
        return 1
    for i, (a, b) in enumerate(zip(source, copy)):
        if a != b:
            print("%s: block %d (%s) differs from the copy's (%s)" % (argv[1], i, a[0], b[0]))
            return 1
    if len(source) != len(copy):
        print("%s: %d blocks, the copy %d" % (argv[1], len(source), len(copy)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
