#!/usr/bin/env python3
"""GIFs with every detail a viewer uses, written byte by byte so that each
block is exactly what the case asks for: images at places on a larger
screen, local and global colour tables, graphic control blocks (transparent
index, delay, each disposal, user input) or none, loop and comment blocks,
interlaced images.

  detailsgif.py random FILE SEED [flat]
                                   an animation of random frames and
                                   details; flat: no image interlaced
  detailsgif.py cases DIR          the fixed cases of details_test.sh

Pillow keeps the last nonzero disposal for a later frame that gives 0 (or
has no graphic control block), where a viewer takes each frame's own; the
random frames never give 0 after a nonzero disposal, so both readings are
the same picture."""
import random
import struct
import sys

from plaingif import literal_lzw_data, sub_blocks


def table_bits(colours):
    bits = 1
    while (1 << bits) < len(colours):
        bits += 1
    return bits


def table_bytes(colours, bits):
    padded = list(colours) + [(0, 0, 0)] * ((1 << bits) - len(colours))
    return bytes(c for rgb in padded for c in rgb)


def interlaced_order(height):
    rows = []
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        rows += list(range(start, height, step))
    return rows


def write(path, screen, frames, gct=None, background=0, aspect=0, loop=None, comments=(), version=b"GIF89a"):
    """frames: dicts of left, top, width, height, pixels (row by row), and
    optionally lct (colours), gce (dict of delay, disposal, transparent,
    user), interlace."""
    out = bytearray(version)
    packed = 0
    if gct:
        bits = table_bits(gct)
        packed = 0x80 | 0x70 | (bits - 1)
    out += struct.pack("<HHBBB", screen[0], screen[1], packed, background, aspect)
    if gct:
        out += table_bytes(gct, bits)
    if loop is not None:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\x00"
    for text in comments:
        out += b"\x21\xfe" + sub_blocks(text)
    for f in frames:
        gce = f.get("gce")
        if gce is not None:
            t = gce.get("transparent")
            flags = (gce.get("disposal", 0) << 2) | (gce.get("user", 0) << 1) | (1 if t is not None else 0)
            out += b"\x21\xf9\x04" + struct.pack("<BHB", flags, gce.get("delay", 0), t or 0) + b"\x00"
        lct = f.get("lct")
        packed = 0
        if lct:
            lbits = table_bits(lct)
            packed = 0x80 | (lbits - 1)
        if f.get("interlace"):
            packed |= 0x40
        out += b"," + struct.pack("<HHHHB", f["left"], f["top"], f["width"], f["height"], packed)
        if lct:
            out += table_bytes(lct, lbits)
        bits = table_bits(lct) if lct else table_bits(gct)
        code_size = max(2, bits)
        pixels = f["pixels"]
        if f.get("interlace"):
            w = f["width"]
            pixels = [p for y in interlaced_order(f["height"]) for p in pixels[y * w:(y + 1) * w]]
        out += bytes([code_size]) + sub_blocks(literal_lzw_data(code_size, pixels))
    out += b";"
    with open(path, "wb") as fh:
        fh.write(bytes(out))


def colours(rng, n):
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(n)]


def random_gif(path, seed, flat):
    rng = random.Random(seed)
    screen = (rng.randrange(8, 40), rng.randrange(8, 30))
    gct = colours(rng, rng.choice([2, 4, 8, 16])) if rng.random() < 0.8 else None
    frames = []
    disposed = False  # a nonzero disposal came: no 0 after it
    for k in range(rng.randrange(2, 8)):
        w, h = rng.randrange(1, screen[0] + 1), rng.randrange(1, screen[1] + 1)
        lct = colours(rng, rng.choice([2, 4, 8, 32])) if gct is None or rng.random() < 0.4 else None
        n = len(lct or gct)
        frame = {"left": rng.randrange(0, screen[0] - w + 1), "top": rng.randrange(0, screen[1] - h + 1),
                 "width": w, "height": h, "lct": lct, "interlace": rng.random() < 0.2 and not flat,
                 "pixels": [rng.randrange(n) for _ in range(w * h)]}
        if not disposed and rng.random() < 0.15:
            frame["gce"] = None  # no graphic control block
        else:
            disposal = rng.choice([1, 2, 3, 4] if disposed else [0, 1, 2, 3])
            gce = {"delay": rng.randrange(0, 300), "disposal": disposal, "user": rng.randrange(2)}
            if rng.random() < 0.6:
                gce["transparent"] = rng.randrange(n)
            frame["gce"] = gce
            disposed = disposed or disposal != 0
        frames.append(frame)
    # Pillow fails on a background index past a frame's own table: every
    # table here has two entries at least.
    write(path, screen, frames, gct=gct, background=rng.randrange(2),
          loop=rng.choice([None, 0, 5]), comments=[b"seed %d" % seed] if seed % 2 else ())


def cases(out):
    # Page 1 of transparent index 5, which its pixels use; page 2 with no
    # graphic control block.
    table = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9), (250, 250, 250), (1, 2, 3), (7, 7, 0)]
    pixels = [(x + 2 * y) % 8 for y in range(3) for x in range(4)]
    write(out + "/clear.gif", (4, 3), [
        {"left": 0, "top": 0, "width": 4, "height": 3, "pixels": pixels,
         "gce": {"delay": 10, "disposal": 1, "transparent": 5}},
        {"left": 0, "top": 0, "width": 4, "height": 3, "pixels": pixels[::-1]},
    ], gct=table)


def main():
    if len(sys.argv) in (4, 5) and sys.argv[1] == "random":
        random_gif(sys.argv[2], int(sys.argv[3]), sys.argv[4:] == ["flat"])
    elif len(sys.argv) == 3 and sys.argv[1] == "cases":
        cases(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
