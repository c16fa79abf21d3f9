#!/usr/bin/env python3
"""plaingif.py FILE FRAMES WIDTH HEIGHT: writes a GIF of FRAMES images of
WIDTH x HEIGHT pixels of colour 0 (WIDTH * HEIGHT a multiple of 16), whose
LZW data any decoder reads back: a clear code before every second pixel
keeps the codes 3 bits wide, so the data is a 9-byte run repeated, and a
file of tens of megabytes is made in a moment."""
import struct
import sys


def lzw_data(pixels):
    # 3-bit codes, least significant bit first: clear (4), 0, 0 eight times
    # make 72 bits, 9 bytes, 16 pixels; the end code (5) follows.
    bits = 0
    for k, code in enumerate([4, 0, 0] * 8):
        bits |= code << (3 * k)
    run = bits.to_bytes(9, "little")
    return run * (pixels // 16) + bytes([5])


def literal_lzw_data(bits, pixels, damaged=False):
    """Literal codes only, with clear codes often enough that the code width
    never grows past bits + 1; damaged: a code that names no entry halfway."""
    clear, end = 1 << bits, (1 << bits) + 1
    width = bits + 1
    # Each literal after the first since a clear makes an entry: a clear
    # before the table reaches the next width keeps the codes this wide.
    every = max(1, min(200, (1 << bits) - 3))
    codes = []
    for k, p in enumerate(pixels):
        if k % every == 0:
            codes.append(clear)
        if damaged and k == len(pixels) // 2:
            codes.append((1 << width) - 1)  # past every entry made since the clear
        codes.append(p)
    codes.append(end)
    value, count, out = 0, 0, bytearray()
    for code in codes:
        value |= code << count
        count += width
        while count >= 8:
            out.append(value & 0xFF)
            value >>= 8
            count -= 8
    if count:
        out.append(value & 0xFF)
    return bytes(out)


def sub_blocks(data):
    blocks = bytearray()
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        blocks.append(len(piece))
        blocks += piece
    blocks.append(0)
    return bytes(blocks)


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: plaingif.py FILE FRAMES WIDTH HEIGHT")
    name, frames, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    if (width * height) % 16:
        sys.exit("plaingif.py: WIDTH * HEIGHT must be a multiple of 16")
    image = (b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" +
             sub_blocks(lzw_data(width * height)))
    with open(name, "wb") as out:
        # A global table of 4 colours: black, white, red, blue.
        out.write(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0))
        out.write(bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255]))
        for _ in range(frames):
            out.write(image)
        out.write(b";")


if __name__ == "__main__":
    main()
