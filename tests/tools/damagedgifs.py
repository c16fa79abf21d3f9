#!/usr/bin/env python3
"""Writes a small GIF of several images and damaged copies of it.

usage: damagedgifs.py FOLDER

FOLDER/whole.gif holds IMAGES images of 24 x 24 pixels, each a graphic
control block (transparent index 7) and an image whose LZW data spans three
sub-blocks. Each line printed names a damaged copy, the damage, the images
whole in it and those the damage cut:
    NAME KIND WHOLE CUT
"""
import os
import sys

IMAGES = 7
SIDE = 24
TRANSPARENT = 7


def lzw_literal(pixels, code_size=8):
    """LZW data of one literal code a pixel, a clear code before the table grows past 9 bits."""
    clear = 1 << code_size
    codes = [clear]
    for k, p in enumerate(pixels):
        if k and k % (clear - 2) == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(clear + 1)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += 9
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc)
    return bytes(out)


def image_blocks(n):
    pixels = [(x * 3 + y * 5 + n * 11) % 200 for y in range(SIDE) for x in range(SIDE)]
    data = lzw_literal(pixels)
    gce = bytes([0x21, 0xF9, 4, 0x01 | (1 << 2), 10, 0, TRANSPARENT, 0])
    desc = bytes([0x2C, 0, 0, 0, 0, SIDE, 0, SIDE, 0, 0, 8])
    subs = bytearray()
    lengths = []  # offsets of the length bytes, from the image's start
    for k in range(0, len(data), 255):
        piece = data[k:k + 255]
        lengths.append(len(desc) + len(subs))
        subs += bytes([len(piece)]) + piece
    subs.append(0)
    return gce, desc + bytes(subs), lengths


def main():
    folder = sys.argv[1]
    palette = bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) & 0xFF))
    head = b"GIF89a" + bytes([SIDE, 0, SIDE, 0, 0xF7, 0, 0]) + palette
    head += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    body = bytearray(head)
    starts, lengths = [], []
    for n in range(IMAGES):
        gce, image, subs = image_blocks(n)
        body += gce
        starts.append(len(body))
        lengths.append([len(body) + s for s in subs])
        body += image
    whole = bytes(body) + b";"
    with open(os.path.join(folder, "whole.gif"), "wb") as f:
        f.write(whole)

    def write(name, data, kind, kept, cut):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print(name, kind, kept, cut)

    def zeroed(*places):
        d = bytearray(whole)
        for image, sub in places:
            d[lengths[image][sub]] = 0
        return bytes(d)

    # A zero length byte ends an image early; the rest of its data follows.
    write("zero1.gif", zeroed((2, 1)), "zero", IMAGES - 1, 1)
    write("zero3.gif", zeroed((1, 1), (3, 2), (5, 1)), "zero", IMAGES - 3, 3)
    # A length byte made smaller: the chain goes on from inside the data.
    d = bytearray(whole)
    d[lengths[3][0]] = 100
    write("short.gif", bytes(d), "flip", IMAGES - 1, 1)
    # A length byte made larger: the chain runs over the next image's
    # blocks, the image's own pixels all there before it.
    d = bytearray(whole)
    d[lengths[2][2]] = 250
    write("long.gif", bytes(d), "flip", IMAGES, 0)
    # Cut inside the first image, inside a later one, between two images.
    write("cutfirst.gif", whole[:lengths[0][1] + 40], "cut", 0, 1)
    write("cutlater.gif", whole[:lengths[4][2] + 3], "cut", 4, 1)
    write("cutbetween.gif", whole[:starts[5] - 8], "cut", 5, 0)


main()
