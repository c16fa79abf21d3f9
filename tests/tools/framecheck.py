"""Checks that three decoders nobody here wrote show a GIF's frames as the
pictures it was made of: Pillow (each frame as an RGBA screen),
ImageMagick (convert -coalesce) and giflib (gifbuild -d's images and
graphic control blocks, drawn on the screen as a viewer draws them:
see-through at first, each frame's transparent pixels letting the screen
show, disposal 2 clearing the frame's rectangle, 3 putting it back).
A pixel of alpha 0 in the picture is to be see-through, whatever its
colour; every other pixel is to show its colour, opaque.

usage: framecheck.py GIF PNG...        exit 0 when all three agree, else 1
       framecheck.py pages GIF         each page's "left top width height
                                        disposal transparent" to stdout
       framecheck.py make DIR          the animations the import tests use:
  op1..op5.png  40 x 30, opaque, a box moving over a checkerboard, op4
                the same as op3
  tr1..tr4.png  palette PNGs whose entry 0 is fully transparent: see-through
                pixels come, go and come back
  many1..4.png  64 x 48 of some 190 colours, a stripe that widens
  in.gif        Pillow's GIF of op1, op2, op3 and op5, delays 100 to 400 ms,
                and g1..g4.png its frames as Pillow shows them (RGBA)"""
import re
import shutil
import subprocess
import sys

from PIL import Image


def want(png):
    with Image.open(png) as im:
        return im.size, im.convert("RGBA").tobytes()


def same(size, got, wanted):
    """Where the two RGBA pictures differ: None, or the first pixel."""
    for k in range(size[0] * size[1]):
        a, b = got[4 * k:4 * k + 4], wanted[4 * k:4 * k + 4]
        if b[3] == 0 and a[3] == 0:
            continue
        if a != b:
            return "pixel (%d, %d) is %s, not %s" % (k % size[0], k // size[0], tuple(a), tuple(b))
    return None


def pillow(gif, count):
    with Image.open(gif) as im:
        if im.n_frames != count:
            yield "%d frames" % im.n_frames
            return
        for k in range(count):
            im.seek(k)
            yield im.convert("RGBA").tobytes()


def magick(gif, size, count):
    convert = shutil.which("convert")
    if not convert:
        return
    got = subprocess.run([convert, gif, "-coalesce", "-depth", "8", "rgba:-"], stdout=subprocess.PIPE,
                         check=False).stdout
    frame = size[0] * size[1] * 4
    if len(got) != frame * count:
        yield "%d bytes of frames, not %d" % (len(got), frame * count)
        return
    for k in range(count):
        yield got[k * frame:(k + 1) * frame]


ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"


def giflib_dump(gif):
    """The screen's size and each image as gifbuild -d reads it: place,
    size, colours, raster, disposal and transparent index."""
    text = subprocess.run(["gifbuild", "-d", gif], stdout=subprocess.PIPE, check=True,
                          universal_newlines=True).stdout.splitlines()
    screen = [0, 0]
    global_map, images = [], []
    control = {"disposal": 0, "transparent": -1}
    k = 0
    while k < len(text):
        line = text[k].strip()
        k += 1
        m = re.match(r"screen (width|height) (\d+)$", line)
        if m:
            screen[0 if m.group(1) == "width" else 1] = int(m.group(2))
        elif line in ("screen map", "image map"):
            colours = []
            while text[k].strip() != "end":
                m = re.match(r"rgb (\d+) (\d+) (\d+)", text[k].strip())
                if m:
                    colours.append(tuple(int(v) for v in m.groups()))
                k += 1
            k += 1
            if line == "screen map":
                global_map = colours
            else:
                images[-1]["map"] = colours
        elif line == "graphics control":
            while text[k].strip() != "end":
                m = re.match(r"(disposal mode|transparent index) (-?\d+)", text[k].strip())
                if m:
                    control["disposal" if m.group(1) == "disposal mode" else "transparent"] = int(m.group(2))
                k += 1
            k += 1
        elif line.startswith("image #"):
            images.append({"map": None, "disposal": control["disposal"], "transparent": control["transparent"]})
            control = {"disposal": 0, "transparent": -1}
        elif re.match(r"image (left|top) \d+$", line):
            images[-1][line.split()[1]] = int(line.split()[2])
        elif line.startswith("image bits"):
            m = re.match(r"image bits (\d+) by (\d+)( hex)?", line)
            w, h, hexed = int(m.group(1)), int(m.group(2)), bool(m.group(3))
            raster = []
            for row in text[k:k + h]:
                row = row.strip()
                if hexed:
                    raster += [int(row[j:j + 2], 16) for j in range(0, 2 * w, 2)]
                else:
                    raster += [ALPHABET.index(c) for c in row[:w]]
            k += h
            images[-1].update(width=w, height=h, raster=raster)
    for image in images:
        if image["map"] is None:
            image["map"] = global_map
    return screen, images


def giflib(gif, size, count):
    screen, images = giflib_dump(gif)
    if tuple(screen) != size or len(images) != count:
        yield "a screen of %s and %d images" % (screen, len(images))
        return
    w, h = size
    shown = bytearray(4 * w * h)
    for image in images:
        x0, y0, iw, ih = image["left"], image["top"], image["width"], image["height"]
        saved = bytes(shown)
        for y in range(ih):
            for x in range(iw):
                index = image["raster"][y * iw + x]
                if index == image["transparent"] or x0 + x >= w or y0 + y >= h:
                    continue
                at = 4 * ((y0 + y) * w + x0 + x)
                shown[at:at + 4] = bytes(image["map"][index]) + b"\xff"
        yield bytes(shown)
        if image["disposal"] == 2:
            for y in range(y0, min(y0 + ih, h)):
                shown[4 * (y * w + x0):4 * (y * w + min(x0 + iw, w))] = bytes(4 * (min(x0 + iw, w) - x0))
        elif image["disposal"] == 3:
            shown = bytearray(saved)


def check(gif, pngs):
    pictures = [want(png) for png in pngs]
    size = pictures[0][0]
    failures = 0
    decoders = [("Pillow", pillow(gif, len(pngs))), ("ImageMagick", magick(gif, size, len(pngs))),
                ("giflib", giflib(gif, size, len(pngs)))]
    for name, frames in decoders:
        for k, got in enumerate(frames):
            if isinstance(got, str):
                print("%s sees %s in %s, not %d frames" % (name, got, gif, len(pngs)))
                failures += 1
                break
            wrong = same(size, got, pictures[k][1])
            if wrong:
                print("%s: frame %d of %s is not %s: %s" % (name, k + 1, gif, pngs[k], wrong))
                failures += 1
    return 1 if failures else 0


def pages(gif):
    for image in giflib_dump(gif)[1]:
        print(image["left"], image["top"], image["width"], image["height"], image["disposal"], image["transparent"])
    return 0


def make(out):
    import os
    width, height = 40, 30
    boxes = [(255, 0, 0), (0, 128, 0), (0, 0, 255)]
    opaque = []
    for k, step in enumerate((0, 1, 2, 2, 4)):
        im = Image.new("RGB", (width, height), (255, 255, 255))
        for y in range(height):
            for x in range(width):
                if (x // 4 + y // 4) % 2:
                    im.putpixel((x, y), (10, 20, 30))
        for y in range(5 + step, 12 + step):
            for x in range(3 + 3 * step, 13 + 3 * step):
                im.putpixel((x, y), boxes[step % 3])
        im.save(os.path.join(out, "op%d.png" % (k + 1)))
        opaque.append(im)
    palette = [0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0]
    for k in range(4):
        im = Image.new("P", (width, height), 1)
        im.putpalette(palette)
        for y in range(height):
            for x in range(width):
                if (k == 1 and x < 15) or (k == 2 and 20 < x < 30 and 5 < y < 25):
                    im.putpixel((x, y), 0)
                elif k == 3 and y > 20:
                    im.putpixel((x, y), 2)
        im.save(os.path.join(out, "tr%d.png" % (k + 1)), transparency=0)
    # Many colours: a frame's table of 8 bits, gifbuild's pixels in hex.
    for k in range(4):
        im = Image.new("RGB", (64, 48))
        for y in range(48):
            for x in range(64):
                im.putpixel((x, y), ((x // 4) * 17 % 256, (y // 4) * 21 % 256, 40 * k if 10 < x < 20 + 8 * k else 0))
        im.save(os.path.join(out, "many%d.png" % (k + 1)))
    frames = [opaque[k].convert("P") for k in (0, 1, 2, 4)]
    gif = os.path.join(out, "in.gif")
    frames[0].save(gif, save_all=True, append_images=frames[1:], duration=[100, 200, 300, 400], loop=0)
    with Image.open(gif) as im:
        for k in range(4):
            im.seek(k)
            im.convert("RGBA").save(os.path.join(out, "g%d.png" % (k + 1)))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "pages":
        return pages(argv[2])
    if len(argv) == 3 and argv[1] == "make":
        return make(argv[2])
    if len(argv) < 3:
        print(__doc__)
        return 2
    return check(argv[1], argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
