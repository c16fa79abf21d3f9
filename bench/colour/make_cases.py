"""The colour bench's cases, as folders of numbered PNG frames, made with
Debian's Pillow from photographs Debian packages ship (python3-skimage's
sample photographs, ukui-wallpapers' renders where installed):

  make_cases.py OUT

photo-*    still photographs
pan        a camera pan across a photograph, 24 frames
zoom       a slow zoom into a photograph, 24 frames
cut        12 frames of the pan, then 12 of the zoom
screen     a screen capture: window, text, gradients, a photo in it
scroll     that screen scrolling, 12 frames, its chrome still
logo       an RGBA logo: soft edges over full transparency
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
WALLPAPER = "/usr/share/backgrounds/rhythm.jpg"


def save(out, name, frames):
    folder = os.path.join(out, name)
    os.makedirs(folder, exist_ok=True)
    for k, frame in enumerate(frames):
        frame.save(os.path.join(folder, "%03d.png" % (k + 1)))


def photo(name):
    return Image.open(os.path.join(SKIMAGE, name)).convert("RGB")


def screen(offset=0, picture=None):
    im = Image.new("RGB", (800, 500), (236, 238, 242))
    d = ImageDraw.Draw(im)
    for x in range(800):  # a title bar of a gradient
        c = (40 + x * 60 // 800, 70 + x * 50 // 800, 140 + x * 80 // 800)
        d.line([(x, 0), (x, 28)], fill=c)
    d.text((12, 8), "Report - Editor", fill=(255, 255, 255), font=ImageFont.load_default())
    d.rectangle([0, 29, 180, 500], fill=(222, 226, 233))
    for k in range(14):
        d.text((14, 44 + 24 * k), "Folder %d" % (k + 1), fill=(40, 40, 50))
    body = Image.new("RGB", (600, 460), (255, 255, 255))
    b = ImageDraw.Draw(body)
    for k in range(60):
        y = 10 + 18 * k - offset
        if -20 < y < 460:
            b.text((16, y), "Line %d of the quarterly report, with figures %d and %d." % (k, k * 37 % 101, k * 53 % 97),
                   fill=(20 + k % 3 * 60, 20, 40))
    if picture is not None:
        body.paste(picture.resize((220, 147), Image.LANCZOS), (360, 120 - offset))
    for y in range(40):  # a shaded button
        b.line([(20, 420 + y), (160, 420 + y)], fill=(80 + y, 140 + y, 90 + y))
    im.paste(body, (190, 34))
    return im


def logo():
    big = Image.new("RGBA", (1280, 640), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    for r in range(240, 0, -4):  # a shaded disc
        d.ellipse([320 - r, 320 - r, 320 + r, 320 + r], fill=(250 - r // 2, 120 + r // 3, 40 + r // 2, 255))
    d.rounded_rectangle([600, 180, 1220, 460], radius=80, fill=(30, 90, 200, 200))
    d.polygon([(700, 420), (900, 220), (1100, 420)], fill=(255, 255, 255, 255))
    im = big.resize((320, 160), Image.LANCZOS)
    glow = Image.new("RGBA", im.size, (0, 0, 0, 0))
    g = ImageDraw.Draw(glow)
    for r in range(60, 0, -2):
        g.ellipse([250 - r, 80 - r // 2, 250 + r, 80 + r // 2], fill=(255, 220, 120, 120 - 2 * r if r < 60 else 0))
    return Image.alpha_composite(im, glow)


def main(out):
    for name in ("astronaut.png", "coffee.png", "chelsea.png", "rocket.jpg"):
        save(out, "photo-" + name.split(".")[0], [photo(name)])
    if os.path.exists(WALLPAPER):
        save(out, "render", [Image.open(WALLPAPER).convert("RGB").resize((960, 600), Image.LANCZOS)])
    wide = photo("motorcycle_left.png")
    save(out, "pan", [wide.crop((12 * k, 60, 12 * k + 400, 360)) for k in range(24)])
    base = photo("astronaut.png")
    zoom = []
    for k in range(24):
        s = 1 + 0.6 * k / 23
        w = 512 / s
        box = (256 - w / 2, 230 - w / 2 * 0.8, 256 + w / 2, 230 + w / 2 * 0.8)
        zoom.append(base.resize((400, 320), Image.LANCZOS, box=box))
    save(out, "zoom", zoom)
    # A cut from one scene to another: half the pan, then half the zoom.
    save(out, "cut", [wide.crop((12 * k, 60, 12 * k + 400, 360)) for k in range(12)] +
         [frame.crop((0, 10, 400, 310)) for frame in zoom[:12]])
    save(out, "screen", [screen(0, photo("chelsea.png"))])
    save(out, "scroll", [screen(6 * k, photo("chelsea.png")) for k in range(12)])
    save(out, "logo", [logo()])


if __name__ == "__main__":
    main(sys.argv[1])
