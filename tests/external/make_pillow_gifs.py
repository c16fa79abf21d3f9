"""Makes the Pillow GIFs of the external decoder tests in the directory
given as the only argument: 2-, 4- and 8-bit images, an interlaced one, and
an animation with local colour tables, transparency, disposal, graphic
control, loop and comment extensions."""
import os
import sys

from PIL import Image, ImageDraw


def palette(n, seed):
    values = []
    for k in range(n):
        values += [(k * 37 + seed) % 256, (k * 91 + 2 * seed) % 256, (255 - k * 13 - seed) % 256]
    return values + [0] * (768 - len(values))


def pattern(size, colors, seed):
    im = Image.new("P", size)
    im.putpalette(palette(colors, seed))
    w, h = size
    im.putdata([(x * 7 + y * 3 + (x * y) // 5 + seed) % colors for y in range(h) for x in range(w)])
    return im


def main(out):
    # Two colours: Pillow writes the smallest table it allows, 2 bits.
    two = Image.new("P", (29, 19))
    two.putpalette([20, 40, 60, 250, 240, 230])
    draw = ImageDraw.Draw(two)
    draw.ellipse((2, 2, 26, 16), fill=1)
    draw.line((0, 18, 28, 0), fill=0, width=2)
    two.save(os.path.join(out, "pil-2bit.gif"), interlace=False)

    pattern((31, 23), 16, 5).save(os.path.join(out, "pil-4bit.gif"), interlace=False)
    pattern((70, 50), 256, 9).save(os.path.join(out, "pil-8bit.gif"), interlace=False)
    pattern((48, 40), 256, 17).save(os.path.join(out, "pil-interlaced.gif"), interlace=True)

    # Frames of their own palettes, so that they get local colour tables.
    frames = [pattern((40, 30), 64, 1)]
    for k in range(1, 4):
        frame = frames[0].copy()
        frame.putpalette(palette(64, 40 * k))
        frame.paste(pattern((12, 9), 64, k), (5 * k, 3 * k))
        frames.append(frame)
    frames[0].save(os.path.join(out, "pil-anim.gif"), save_all=True, append_images=frames[1:],
                   duration=[40, 80, 120, 160], loop=0, disposal=2, transparency=0,
                   comment=b"made by Pillow", interlace=False)


if __name__ == "__main__":
    main(sys.argv[1])
