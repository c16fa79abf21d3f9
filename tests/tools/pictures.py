"""Pictures for picture_test.sh, made and compared with Pillow (and
ImageMagick's convert where it is there), never with kavgif itself.

  pictures.py make DIR          the input images of the test
  pictures.py same A B          exit 0 when the two images show the same RGB pixels
  pictures.py frames GIF PNG... every frame of GIF, in Pillow and in convert,
                                shows the pixels of the PNG of its place
  pictures.py rgb IMAGE R,G,B...  exit 0 when the image's pixels, row by row,
                                are the colours listed
"""
import os
import random
import shutil
import subprocess
import sys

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
    # 2500 colours: refused.
    many = Image.new("RGB", (50, 50))
    many.putdata([(x * 5, y * 5, (x + y) % 7) for y in range(50) for x in range(50)])
    many.save(os.path.join(out, "many.png"))
    # One pixel not fully opaque: refused.
    clear = opaque.copy()
    clear.putpixel((39, 29), (10, 20, 30, 254))
    clear.save(os.path.join(out, "translucent.png"))
    with open(os.path.join(out, "garbage.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(200)))


def rgb(path):
    with Image.open(path) as im:
        return im.size, im.convert("RGB").tobytes()


def same(a, b):
    if rgb(a) != rgb(b):
        print("%s and %s differ" % (a, b))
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


def main(argv):
    if argv[1] == "make":
        make(argv[2])
        return 0
    if argv[1] == "same":
        return same(argv[2], argv[3])
    if argv[1] == "frames":
        return frames(argv[2], argv[3:])
    if argv[1] == "rgb":
        return colours(argv[2], argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
