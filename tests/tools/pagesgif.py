#!/usr/bin/env python3
"""pagesgif.py FILE PAGES [DAMAGED...] [wEMPTY...] [sWIDTHxHEIGHT]: writes a GIF of PAGES images of
pseudo-random pixels, of several sizes and depths, each its own colour
table, every third one interlaced, so that export has real work on every
page. The pages numbered DAMAGED (from 1) hold a code that names no entry
halfway through their data; those given as wEMPTY say a width of 0;
sWIDTHxHEIGHT makes every page that size. The LZW codes are all literals, with clear codes
often enough that the code width never grows past bits + 1."""
import random
import struct
import sys

from plaingif import literal_lzw_data, sub_blocks


def main(argv):
    path, pages = argv[1], int(argv[2])
    damaged = {int(a) for a in argv[3:] if a[0].isdigit()}
    empty = {int(a[1:]) for a in argv[3:] if a.startswith("w")}
    sizes = [tuple(int(n) for n in a[1:].split("x")) for a in argv[3:] if a.startswith("s")]
    rng = random.Random(7)
    screen_w, screen_h = sizes[-1] if sizes else (300, 200)
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0x70, 0, 0))
    for page in range(1, pages + 1):
        bits = [1, 2, 4, 8][page % 4]
        lzw_bits = max(bits, 2)
        w, h = (screen_w, screen_h) if sizes else (rng.randint(40, screen_w), rng.randint(30, screen_h))
        interlaced = page % 3 == 0
        table = bytes(rng.randrange(256) for _ in range(3 << bits))
        # Runs of one index, so deflate finds something to do.
        pixels, k = [], 0
        while len(pixels) < w * h:
            pixels += [rng.randrange(1 << bits)] * rng.randint(1, 12)
        pixels = pixels[:w * h]
        out += b"," + struct.pack("<HHHHB", 0, 0, 0 if page in empty else w, h, 0x80 | (0x40 if interlaced else 0) | (bits - 1))
        out += table + bytes([lzw_bits]) + sub_blocks(literal_lzw_data(lzw_bits, pixels, page in damaged))
    out += b";"
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
