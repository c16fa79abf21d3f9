"""What Pillow (and giflib's giftext, where it is there) read of GIFs and
PNGs, for details_test.sh; never kavgif itself.

  details.py composite GIF PNG...  PNG k is an 8-bit RGBA PNG equal, byte
                                   for byte, to Pillow's frame k of GIF
                                   converted to RGBA
  details.py same-frames A B       the GIFs show the same frames in Pillow
                                   (RGBA; B's screen, reaching its pages'
                                   far edges, may be smaller when A's has
                                   a margin past them: A's frames are cut
                                   to it) with the same details
                                   (loop, duration, disposal, background,
                                   comment, the frame's rectangle)
  details.py giftext A B           giftext reads the same places, graphic
                                   control values, background (0 where no
                                   global table gives it a meaning) and
                                   aspect from both files
  details.py pillow-info GIF       prints what Pillow reads of GIF's details
  details.py screen GIF            prints GIF's logical screen as Pillow
                                   reads it, WIDTHxHEIGHT
  details.py trns PNG INDEX        PNG is a palette PNG whose only see-through
                                   entry is INDEX (fully transparent), or, for
                                   INDEX none, a PNG without tRNS
  details.py json FILE KEY=VALUE...  the info --json document in FILE has
                                   these values: KEY is a path of keys and
                                   list places (pages.1.delay), VALUE JSON
"""
import json
import re
import subprocess
import sys

from PIL import Image


def frames_rgba(path):
    out = []
    with Image.open(path) as im:
        for k in range(im.n_frames):
            im.seek(k)
            out.append(im.convert("RGBA"))
    return out


def composite(gif, pngs):
    want = frames_rgba(gif)
    if len(want) != len(pngs):
        print("%s: Pillow sees %d frames, %d PNGs given" % (gif, len(want), len(pngs)))
        return 1
    bad = 0
    for k, png in enumerate(pngs):
        with Image.open(png) as got:
            if got.mode != "RGBA" or got.size != want[k].size or got.tobytes() != want[k].tobytes():
                bad += 1
                print("%s: frame %d: %s (%s, %dx%d) is not Pillow's (%dx%d)" %
                      (gif, k, png, got.mode, got.size[0], got.size[1], want[k].size[0], want[k].size[1]))
                if got.mode == "RGBA" and got.size == want[k].size:
                    w, g = want[k].tobytes(), got.tobytes()
                    at = next(i for i in range(0, len(w), 4) if w[i:i + 4] != g[i:i + 4]) // 4
                    print("  first at %d,%d: Pillow %s, PNG %s" % (at % got.size[0], at // got.size[0],
                                                                   tuple(w[4 * at:4 * at + 4]),
                                                                   tuple(g[4 * at:4 * at + 4])))
    return 1 if bad else 0


def pillow_info(path):
    """Every detail Pillow reports, frame by frame."""
    lines = []
    with Image.open(path) as im:
        # Without a global colour table Pillow has no background and
        # takes 0 where it needs one.
        lines.append("loop %r background %r comment %r" %
                     (im.info.get("loop"), im.info.get("background", 0), im.info.get("comment")))
        for k in range(im.n_frames):
            im.seek(k)
            im.load()
            lines.append("frame %d: duration %r disposal %r extent %r" %
                         (k, im.info.get("duration"), im.disposal_method, im.dispose_extent))
    return lines


def same_frames(a, b):
    bad = 0
    ia, ib = pillow_info(a), pillow_info(b)
    # Pillow reads the comment of the frame it is at: a copy's comments
    # come before its first image, so they are compared as the file's.
    if ia != ib:
        print("Pillow reads other details:\n  %s\n  %s" % ("\n  ".join(ia), "\n  ".join(ib)))
        bad += 1
    fa, fb = frames_rgba(a), frames_rgba(b)
    if len(fa) != len(fb):
        print("%d frames in %s, %d in %s" % (len(fa), a, len(fb), b))
        return 1
    for k, (x, y) in enumerate(zip(fa, fb)):
        if x.crop((0, 0) + y.size).tobytes() != y.tobytes():
            print("frame %d differs (%dx%d, %dx%d)" % (k, x.size[0], x.size[1], y.size[0], y.size[1]))
            bad += 1
    return 1 if bad else 0


GIFTEXT_KEEP = re.compile(r"Image Size - Left = \d+, Top = \d+, Width = \d+, Height = \d+|"
                          r"BackGround = \d+|Aspect = \d+|Disposal Mode: \d+|User Input Flag: \d+|"
                          r"Transparency on: \w+|DelayTime: \d+|Transparent Index: \d+")


def giftext_details(path):
    run = subprocess.run(["giftext", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if run.returncode != 0:
        return ["giftext failed: " + run.stderr.decode(errors="replace")]
    text = run.stdout.decode(errors="replace")
    found = GIFTEXT_KEEP.findall(text)
    if "Has Global Color Map" not in text:
        # The background index names nothing without a global table:
        # viewers take 0.
        found = ["BackGround = 0" if d.startswith("BackGround") else d for d in found]
    return found


def giftext(a, b):
    da, db = giftext_details(a), giftext_details(b)
    if da != db:
        print("giftext reads other details:\n  %s\n  %s" % (" | ".join(da), " | ".join(db)))
        return 1
    if not any(d.startswith("DelayTime") for d in da):
        print("%s: giftext reads no graphic control block: the case tests nothing" % a)
        return 1
    return 0


def trns(png, index):
    with Image.open(png) as im:
        t = im.info.get("transparency")
        if index == "none":
            if t is not None:
                print("%s has tRNS %r" % (png, t))
                return 1
            return 0
        if im.mode != "P":
            print("%s is no palette PNG (%s)" % (png, im.mode))
            return 1
        want = bytes([255] * int(index) + [0])
        if t != int(index) and t != want:
            print("%s: tRNS %r, not index %s alone" % (png, t, index))
            return 1
    return 0


def json_values(path, pairs):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    bad = 0
    for pair in pairs:
        key, value = pair.split("=", 1)
        at = doc
        try:
            for part in key.split("."):
                at = at[int(part)] if isinstance(at, list) else at[part]
        except (KeyError, IndexError, ValueError):
            print("%s: no %s" % (path, key))
            bad += 1
            continue
        if at != json.loads(value):
            print("%s: %s is %s, not %s" % (path, key, json.dumps(at), value))
            bad += 1
    return 1 if bad else 0


def main(args):
    if len(args) >= 2 and args[0] == "composite":
        return composite(args[1], args[2:])
    if len(args) == 3 and args[0] == "same-frames":
        return same_frames(args[1], args[2])
    if len(args) == 3 and args[0] == "giftext":
        return giftext(args[1], args[2])
    if len(args) == 2 and args[0] == "pillow-info":
        print("\n".join(pillow_info(args[1])))
        return 0
    if len(args) == 2 and args[0] == "screen":
        with Image.open(args[1]) as im:
            print("%dx%d" % im.size)
        return 0
    if len(args) == 3 and args[0] == "trns":
        return trns(args[1], args[2])
    if len(args) >= 2 and args[0] == "json":
        return json_values(args[1], args[2:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
