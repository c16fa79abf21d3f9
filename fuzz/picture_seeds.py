"""Writes the seed corpus of fuzz_picture: small pictures of every format
import reads, made with Pillow, and the Netpbm and PSD files Pillow does
not write, made here byte by byte.

usage: picture_seeds.py DIR
"""
import io
import os
import struct
import sys

from PIL import Image

W, H = 13, 9


def rgb_pixels():
    return [((x * 37) % 256, (y * 53) % 256, (x * y * 11) % 256) for y in range(H) for x in range(W)]


def picture(mode):
    im = Image.new("RGB", (W, H))
    im.putdata(rgb_pixels())
    if mode == "P":
        return im.quantize(6)
    return im.convert(mode)


def saved(im, fmt, **options):
    out = io.BytesIO()
    im.save(out, fmt, **options)
    return out.getvalue()


def netpbm(kind, maxval, samples, plain=False):
    """A PGM (1 sample) or PPM (3) of maxval, raw or plain, with a comment."""
    values = [(k * 7919) % (maxval + 1) for k in range(W * H * samples)]
    head = b"P%d\n# seed\n%d %d\n%d\n" % (kind, W, H, maxval)
    if plain:
        return head + b" ".join(b"%d" % v for v in values) + b"\n"
    if maxval > 255:
        return head + b"".join(struct.pack(">H", v) for v in values)
    return head + bytes(values)


def bitmap(plain):
    bits = [(x + y) % 3 == 0 for y in range(H) for x in range(W)]
    head = b"P%d\n%d %d\n" % (1 if plain else 4, W, H)
    if plain:
        return head + b"".join(b"1" if b else b"0" for b in bits) + b"\n"
    rows = b""
    for y in range(H):
        row = bits[y * W:(y + 1) * W]
        for at in range(0, W, 8):
            rows += bytes([sum(1 << (7 - k) for k, b in enumerate(row[at:at + 8]) if b)])
    return head + rows


def psd(channels, rle):
    """A PSD of 8-bit channels, its image data raw or PackBits."""
    head = b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, H, W, 8, 3)
    head += struct.pack(">III", 0, 0, 0)  # colour mode data, resources, layers
    planes = [bytes((v + 40 * c) % 256 for v in range(W * H)) for c in range(channels)]
    if not rle:
        return head + struct.pack(">H", 0) + b"".join(planes)
    counts, data = b"", b""
    for plane in planes:
        for y in range(H):
            row = plane[y * W:(y + 1) * W]
            packed = bytes([len(row) - 1]) + row  # one literal run a row
            counts += struct.pack(">H", len(packed))
            data += packed
    return head + struct.pack(">H", 1) + counts + data


def main(out):
    os.makedirs(out, exist_ok=True)
    rgb = picture("RGB")
    seeds = {
        "palette.png": saved(picture("P"), "PNG"),
        "palette-trns.png": saved(picture("P"), "PNG", transparency=2),
        "palette1.png": saved(picture("1").convert("P"), "PNG", bits=1),
        "rgb.png": saved(rgb, "PNG"),
        "rgba.png": saved(picture("RGBA"), "PNG"),
        "grey.png": saved(picture("L"), "PNG"),
        "grey16.png": saved(picture("L").convert("I").point(lambda v: v * 257), "PNG"),
        "optimized.png": saved(rgb, "PNG", optimize=True),
        "rgb.bmp": saved(rgb, "BMP"),
        "palette.bmp": saved(picture("P"), "BMP"),
        "grey.bmp": saved(picture("L"), "BMP"),
        "rgb.tga": saved(rgb, "TGA"),
        "rle.tga": saved(rgb, "TGA", compression="tga_rle"),
        "palette.tga": saved(picture("P"), "TGA"),
        "rgba.tga": saved(picture("RGBA"), "TGA"),
        "rgb.psd": psd(3, False),
        "rle.psd": psd(3, True),
        "grey.psd": psd(1, True),
        "grey8.pgm": netpbm(5, 255, 1),
        "grey16.pgm": netpbm(5, 65535, 1),
        "grey100.pgm": netpbm(5, 100, 1),
        "rgb8.ppm": netpbm(6, 255, 3),
        "rgb16.ppm": netpbm(6, 1023, 3),
        "plain.pgm": netpbm(2, 300, 1, plain=True),
        "plain.ppm": netpbm(3, 15, 3, plain=True),
        "plain.pbm": bitmap(True),
        "raw.pbm": bitmap(False),
        "baseline.jpg": saved(rgb, "JPEG", quality=80),
        "progressive.jpg": saved(rgb, "JPEG", progressive=True),
        "grey.jpg": saved(picture("L"), "JPEG"),
        "subsampled.jpg": saved(rgb, "JPEG", subsampling=2, optimize=True),
        "cmyk.jpg": saved(picture("CMYK"), "JPEG"),
        "one.gif": saved(picture("P"), "GIF"),
        "frames.gif": saved(picture("P"), "GIF", save_all=True,
                            append_images=[picture("P").rotate(180)], duration=10, loop=0),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
