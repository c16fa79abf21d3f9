"""Pictures for picture_test.sh, made and compared with Pillow (and
ImageMagick's convert where it is there), never with kavgif itself.

  pictures.py make DIR          the input images of the test
  pictures.py same A B          exit 0 when the two images show the same RGB pixels
  pictures.py near A B MEAN     exit 0 when the two images are of one size and
                                their RGB samples differ by MEAN or less on average
  pictures.py frames GIF PNG... every frame of GIF, in Pillow and in convert,
                                shows the pixels of the PNG of its place
  pictures.py rgb IMAGE R,G,B...  exit 0 when the image's pixels, row by row,
                                are the colours listed
  pictures.py indexed PNG SOURCE DEPTH
                                PNG is a palette PNG of bit depth DEPTH (its
                                IHDR), and Pillow reads it with the indexes and
                                palette that Pillow reads from SOURCE (a palette
                                PNG, or a GIF's first frame), the palette padded
                                with black to 2^bits; ImageMagick reads it as a
                                palette image of SOURCE's colours
  pictures.py depth PNG          prints the bit depth a page of the palette
                                PNG's indexes is exported at
  pictures.py ihdr PNG TYPE DEPTH
                                PNG's colour type and bit depth are TYPE, DEPTH
  pictures.py formats DIR       the pictures of import_formats_test.sh: Netpbm
                                of each kind, each good one beside NAME.want.png,
                                its pixels at 8 bits as worked out here; JPEGs
                                and PNGs of Pillow's, good and broken
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

from PIL import Image


def make(out):
    rng = random.Random(13)
    # 200 colours at random places: an 8-bit page.
    colors = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(200)]
    im = Image.new("RGB", (97, 61))
    im.putdata([colors[(x * 31 + y * 17 + x * y) % 200] for y in range(61) for x in range(97)])
    im.save(os.path.join(out, "colours200.png"))
    # Two colours: a 1-bit page.
    two = Image.new("RGB", (33, 20), (250, 240, 10))
    two.putdata([(250, 240, 10) if (x // 3 + y // 2) % 2 else (5, 6, 7) for y in range(20) for x in range(33)])
    two.save(os.path.join(out, "two.png"))
    # Grey levels, stored as a grey PNG.
    grey = Image.new("L", (64, 9))
    grey.putdata([(x // 4) * 17 for y in range(9) for x in range(64)])
    grey.save(os.path.join(out, "grey16.png"))
    # A palette PNG of 5 colours and an RGBA one that is fully opaque.
    pal = Image.new("P", (7, 300))
    pal.putpalette([9, 8, 7, 200, 100, 50, 0, 0, 255, 255, 255, 255, 1, 2, 3])
    pal.putdata([(x + y // 7) % 5 for y in range(300) for x in range(7)])
    pal.save(os.path.join(out, "palette5.png"))
    opaque = Image.new("RGBA", (40, 30), (10, 20, 30, 255))
    opaque.putdata([(x % 10 * 25, y % 10 * 25, 99, 255) for y in range(30) for x in range(40)])
    opaque.save(os.path.join(out, "opaque.png"))
    # 2500 colours: reduced to 256.
    many = Image.new("RGB", (50, 50))
    many.putdata([(x * 5, y * 5, (x + y) % 7) for y in range(50) for x in range(50)])
    many.save(os.path.join(out, "many.png"))
    # One pixel not fully opaque, yet above the opacity threshold.
    clear = opaque.copy()
    clear.putpixel((39, 29), (10, 20, 30, 254))
    clear.save(os.path.join(out, "translucent.png"))
    with open(os.path.join(out, "garbage.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(200)))
    # Palette PNGs of each bit depth, the palette in no sorted order and
    # indexes that do not follow first appearance; Pillow picks the depth
    # from the palette's size. One holds a translucent entry.
    for entries, size in ((2, (13, 7)), (4, (9, 11)), (6, (8, 9)), (12, (31, 5)), (200, (40, 23))):
        im = Image.new("P", size)
        pal = [rng.randrange(256) for _ in range(3 * entries)]
        im.putpalette(pal)
        im.putdata([(x * 7 + y * 3 + (x * y) % 5) % entries for y in range(size[1]) for x in range(size[0])])
        im.save(os.path.join(out, "indexed%d.png" % entries))
        # The same pixels as a one-frame GIF of Pillow's (8 bits),
        # interlaced where it is large enough.
        im.save(os.path.join(out, "indexed%d.gif" % entries), interlace=True)
    im.info["transparency"] = 3
    im.save(os.path.join(out, "indexed-clear.png"), transparency=3)
    # An entry half see-through, and two fully see-through entries in use:
    # no GIF page holds either.
    im.save(os.path.join(out, "indexed-half.png"), transparency=bytes([255, 255, 128]))
    im.save(os.path.join(out, "indexed-twoclear.png"), transparency=bytes([0, 255, 0]))
    # Palette PNGs broken after their header: a byte of the image data
    # changed, and the file cut inside its data.
    with open(os.path.join(out, "indexed200.png"), "rb") as f:
        good = f.read()
    at = good.index(b"IDAT") + 20
    with open(os.path.join(out, "crc.png"), "wb") as f:
        f.write(good[:at] + bytes([good[at] ^ 0x10]) + good[at + 1:])
    with open(os.path.join(out, "cut.png"), "wb") as f:
        f.write(good[:at])
    # A taller interlaced GIF: every pass holds rows.
    tall = Image.new("P", (17, 43))
    tall.putpalette([k * 3 % 256 for k in range(3 * 64)])
    tall.putdata([(x + 17 * y) % 64 for y in range(43) for x in range(17)])
    tall.save(os.path.join(out, "tall.gif"), optimize=False, interlace=True)


def scaled(value, maxval):
    """A Netpbm sample as 8 bits, rounded to nearest."""
    return (2 * value * 255 + maxval) // (2 * maxval)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def formats(out):
    def put(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    def netpbm(name, kind, size, maxval, levels, plain=False, comment=b""):
        """levels: one tuple of samples a pixel, row by row."""
        w, h = size
        head = b"P%d\n%s%d %d\n%d\n" % (kind, comment, w, h, maxval)
        flat = [v for pixel in levels for v in pixel]
        if plain:
            body = b"\n".join(b" ".join(b"%d" % v for v in flat[k:k + 12]) for k in range(0, len(flat), 12))
        elif maxval > 255:
            body = b"".join(struct.pack(">H", v) for v in flat)
        else:
            body = bytes(flat)
        put(name, head + body + (b"\n" if plain else b""))
        want = Image.new("RGB", size)
        want.putdata([tuple(scaled(v, maxval) for v in (p if len(p) == 3 else p * 3)) for p in levels])
        want.save(os.path.join(out, name + ".want.png"))

    # 200 levels spread over the whole range (the top one is the maxval):
    # fewer colours than a page holds, every sample a different 8 bits.
    def spread(maxval, k):
        return (k % 200) * maxval // 199

    size = (64, 64)
    at = [(x, y) for y in range(size[1]) for x in range(size[0])]
    netpbm("grey16.pgm", 5, size, 65535, [(spread(65535, x * 3 + y * 5),) for x, y in at])
    netpbm("rgb16.ppm", 6, size, 65535,
           [(spread(65535, x + 3 * y), spread(65535, 7 * (x + 3 * y)), 65535 - spread(65535, x + 3 * y))
            for x, y in at])
    netpbm("rgb1000.ppm", 6, (21, 10), 1000, [(spread(1000, k), 999, k % 3) for k in range(210)],
           comment=b"# made by pictures.py\n")
    netpbm("grey100.pgm", 5, (30, 7), 100, [(k % 101,) for k in range(210)])
    netpbm("rgb255.ppm", 6, (17, 5), 255, [(k, 255 - k, k * 7 % 256) for k in range(85)])
    netpbm("plain300.pgm", 2, (11, 6), 300, [(k * 5 % 301,) for k in range(66)], plain=True)
    netpbm("plain7.ppm", 3, (9, 4), 7, [(k % 8, k // 8 % 8, 7) for k in range(36)], plain=True)
    # Bitmaps: a set bit is black; raw rows are padded to whole bytes.
    bits = [(x * y + x) % 3 == 0 for y in range(5) for x in range(13)]
    put("plain.pbm", b"P1\n# bits\n13 5\n" + b"\n".join(
        b" ".join(b"1" if b else b"0" for b in bits[y * 13:(y + 1) * 13]) for y in range(5)) + b"\n")
    rows = b""
    for y in range(5):
        row = bits[y * 13:(y + 1) * 13]
        rows += bytes(sum(1 << (7 - k) for k, b in enumerate(row[at:at + 8]) if b) for at in (0, 8))
    put("raw.pbm", b"P4\n13 5\n" + rows)
    for name in ("plain.pbm", "raw.pbm"):
        want = Image.new("RGB", (13, 5))
        want.putdata([(0, 0, 0) if b else (255, 255, 255) for b in bits])
        want.save(os.path.join(out, name + ".want.png"))

    # Netpbm files that cannot be pictures.
    head16 = b"P6\n64 64\n65535\n"
    with open(os.path.join(out, "rgb16.ppm"), "rb") as f:
        good16 = f.read()
    put("short16.ppm", good16[:-1])
    put("huge16.ppm", b"P6\n2147483647 2147483647\n65535\n" + good16[len(head16):len(head16) + 600])
    put("wide.pgm", b"P5\n4294967297 1\n255\n" + bytes(64))
    put("zero.pgm", b"P5\n0 4\n255\n")
    put("maxval0.pgm", b"P5\n2 2\n0\n" + bytes(4))
    put("maxval70000.pgm", b"P5\n2 2\n70000\n" + bytes(8))
    put("above.pgm", b"P5\n2 1\n1000\n" + struct.pack(">HH", 1000, 65535))
    put("cut.ppm", b"P6\n12")
    put("letter.pgm", b"P2\n2 1\n255\n1 x\n")
    put("bits.pbm", b"P1\n2 1\n1 2\n")

    # PNGs of no pixels, truecolour and palette.
    for name, kind, extra in (("zero-rgb.png", 2, b""), ("zero-palette.png", 3, png_chunk(b"PLTE", bytes(3)))):
        ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 0, 4, 8, kind, 0, 0, 0))
        put(name, b"\x89PNG\r\n\x1a\n" + ihdr + extra + png_chunk(b"IDAT", zlib.compress(b"\0" * 4)) +
            png_chunk(b"IEND", b""))
    # A truecolour PNG with an empty IDAT chunk before its data: a good one.
    im = Image.new("RGB", (5, 3))
    im.putdata([(k * 40, 255 - k * 9, 7) for k in range(15)])
    im.save(os.path.join(out, "empty-idat.png.want.png"))
    with open(os.path.join(out, "empty-idat.png.want.png"), "rb") as f:
        png = f.read()
    at = png.index(b"IDAT") - 4
    put("empty-idat.png", png[:at] + png_chunk(b"IDAT", b"") + png[at:])

    # JPEGs of Pillow's (fewer pixels than a page has colours), one of
    # width 0, and one whose first Huffman table has more codes of 1 bit
    # than 1 bit holds.
    im = Image.new("RGB", (16, 16))
    im.putdata([(x * 16, y * 16, (x ^ y) * 16) for y in range(16) for x in range(16)])
    im.save(os.path.join(out, "baseline.jpg"), quality=90)
    im.save(os.path.join(out, "progressive.jpg"), progressive=True)
    with open(os.path.join(out, "baseline.jpg"), "rb") as f:
        jpeg = bytearray(f.read())
    sof = jpeg.index(b"\xff\xc0")
    put("zero-width.jpg", bytes(jpeg[:sof + 7] + b"\0\0" + jpeg[sof + 9:]))
    counts = jpeg.index(b"\xff\xc4") + 5
    jpeg[counts] = 3
    put("codespace.jpg", bytes(jpeg))


def rgb(path):
    with Image.open(path) as im:
        return im.size, im.convert("RGB").tobytes()


def same(a, b):
    if rgb(a) != rgb(b):
        print("%s and %s differ" % (a, b))
        return 1
    return 0


def near(a, b, most):
    (size_a, pixels_a), (size_b, pixels_b) = rgb(a), rgb(b)
    if size_a != size_b:
        print("%s is %s, %s is %s" % (a, size_a, b, size_b))
        return 1
    mean = sum(abs(x - y) for x, y in zip(pixels_a, pixels_b)) / len(pixels_a)
    if mean > float(most):
        print("%s and %s differ by %.2f a sample on average, more than %s" % (a, b, mean, most))
        return 1
    return 0


def frames(gif, pngs):
    failures = 0
    with Image.open(gif) as im:
        if im.n_frames != len(pngs):
            print("Pillow sees %d frames in %s, not %d" % (im.n_frames, gif, len(pngs)))
            return 1
        for k, png in enumerate(pngs):
            im.seek(k)
            size, want = rgb(png)
            # Each page is at 0, 0 without transparency: the frame is the
            # top-left corner of what Pillow composes.
            if im.convert("RGB").crop((0, 0) + size).tobytes() != want:
                print("Pillow: frame %d of %s differs from %s" % (k, gif, png))
                failures += 1
    convert = shutil.which("convert")
    for k, png in enumerate(pngs):
        if not convert:
            break
        got = subprocess.run([convert, "%s[%d]" % (gif, k), "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                             check=False).stdout
        if got != rgb(png)[1]:
            print("ImageMagick: frame %d of %s differs from %s" % (k, gif, png))
            failures += 1
    return 1 if failures else 0


def colours(path, listed):
    want = b"".join(bytes(int(v) for v in c.split(",")) for c in listed)
    got = rgb(path)[1]
    if got != want:
        print("%s shows %s, not %s" % (path, got.hex(), want.hex()))
        return 1
    return 0


def ihdr(path):
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    width, height, depth, kind = struct.unpack(">IIBB", head[16:26])
    return kind, depth


def check_ihdr(path, kind, depth):
    got = ihdr(path)
    if got != (int(kind), int(depth)):
        print("%s: colour type and bit depth %s, not %s, %s" % (path, got, kind, depth))
        return 1
    return 0


def indexed(png, source, depth):
    if check_ihdr(png, 3, depth):
        return 1
    with Image.open(png) as a, Image.open(source) as b:
        if a.mode != "P" or b.mode != "P":
            print("%s is %s, %s is %s: not both palette images" % (png, a.mode, source, b.mode))
            return 1
        if a.size != b.size or a.tobytes() != b.tobytes():
            print("%s holds other indexes than %s" % (png, source))
            return 1
        got = a.palette.tobytes()
        used = max(b.tobytes()) + 1
        bits = 1
        while (1 << bits) < used:
            bits += 1
        want = b.palette.tobytes()
        # The exported palette holds 2^bits entries of the page's map;
        # what a source holds past its used entries is its own.
        if len(got) % 3 or len(got) // 3 > 1 << int(depth) or got[:3 * used] != want[:3 * used]:
            print("%s: palette %s is not that of %s (%s)" % (png, got.hex(), source, want[:3 * used].hex()))
            return 1
        colours = b.convert("RGB").tobytes()
    convert = shutil.which("convert")
    if convert:
        kind = subprocess.run(["identify", "-format", "%[png:IHDR.color-type-orig] %[type]", png],
                              stdout=subprocess.PIPE, check=False).stdout.decode()
        if not kind.startswith("3 ") or "Palette" not in kind:
            print("ImageMagick does not read %s as a palette image: %s" % (png, kind))
            return 1
        got = subprocess.run([convert, png, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=False).stdout
        if got != colours:
            print("ImageMagick shows other colours in %s than Pillow in %s" % (png, source))
            return 1
    return 0


def png_depth(path):
    """The bit depth a palette page of this image's used colours is
    exported at: the fewest bits that hold them, as 1, 2, 4 or 8."""
    with Image.open(path) as im:
        used = max(im.tobytes()) + 1
    bits = 1
    while (1 << bits) < used:
        bits += 1
    return next(d for d in (1, 2, 4, 8) if d >= bits)


def main(argv):
    if argv[1] == "make":
        make(argv[2])
        return 0
    if argv[1] == "same":
        return same(argv[2], argv[3])
    if argv[1] == "near":
        return near(argv[2], argv[3], argv[4])
    if argv[1] == "frames":
        return frames(argv[2], argv[3:])
    if argv[1] == "rgb":
        return colours(argv[2], argv[3:])
    if argv[1] == "indexed":
        return indexed(argv[2], argv[3], argv[4])
    if argv[1] == "depth":
        print(png_depth(argv[2]))
        return 0
    if argv[1] == "formats":
        formats(argv[2])
        return 0
    if argv[1] == "ihdr":
        return check_ihdr(argv[2], argv[3], argv[4])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
