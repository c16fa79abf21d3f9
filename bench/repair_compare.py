#!/usr/bin/python3
"""How many whole images `kavgif repair` recovers of damaged GIF files, beside
gifsicle, giffix and Pillow.

usage: repair_compare.py KAVGIF WORKDIR [GIF...]

The files: those given, Pillow and ImageMagick animations made here, and
the imageio package's newtonscradle.gif where it is installed. Each is
damaged in a script: cut at every byte (at most CUTS points, evenly spread,
for a larger file), and each of up to LENGTHS sub-block length bytes set
to 0 or given a flipped bit. An image counts as recovered when a frame of
what a tool wrote (for Pillow: what it reads of the damaged file) shows
the same pixels in the same place as a frame of the undamaged file. Prints
one line per file and damage kind, and every case where repair recovers
fewer than the best of the others. Exit 1 when there is such a case.
"""
import collections
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys

from PIL import Image

CUTS = int(os.environ.get("REPAIR_CUTS", "300"))
LENGTHS = int(os.environ.get("REPAIR_LENGTHS", "60"))
TOOLS = ("kavgif", "gifsicle", "giffix", "pillow")


def frame_keys(path):
    """The frames of a GIF as Pillow shows them: each its box and the pixels in it."""
    keys = []
    try:
        im = Image.open(path)
    except Exception:
        return keys
    while True:
        try:
            box = im.tile[0][1] if im.tile else (0, 0) + im.size
            im.load()
            keys.append((box, hashlib.sha1(im.convert("RGBA").crop(box).tobytes()).hexdigest()))
        except Exception:
            break
        try:
            im.seek(im.tell() + 1)
        except Exception:
            break
    return keys


def recovered(keys, source):
    """How many of `keys` are frames of the source, each source frame counted as often as it stands."""
    have = collections.Counter(source)
    n = 0
    for k in keys:
        if have[k] > 0:
            have[k] -= 1
            n += 1
    return n


def run_tools(kavgif, damaged, folder):
    outs = {}
    out = os.path.join(folder, "kavgif.gif")
    if subprocess.run([kavgif, "repair", damaged, out], capture_output=True).returncode == 0:
        outs["kavgif"] = out
    out = os.path.join(folder, "gifsicle.gif")
    subprocess.run(["gifsicle", damaged, "-o", out], capture_output=True)
    outs["gifsicle"] = out
    out = os.path.join(folder, "giffix.gif")
    with open(out, "wb") as f:
        subprocess.run(["giffix", damaged], stdout=f, stderr=subprocess.DEVNULL)
    outs["giffix"] = out
    outs["pillow"] = damaged
    return outs


def one_case(args):
    kavgif, folder, data, source = args
    os.makedirs(folder, exist_ok=True)
    damaged = os.path.join(folder, "damaged.gif")
    with open(damaged, "wb") as f:
        f.write(data)
    outs = run_tools(kavgif, damaged, folder)
    counts = {t: recovered(frame_keys(outs[t]), source) if t in outs and os.path.exists(outs[t]) else 0
              for t in TOOLS}
    shutil.rmtree(folder)
    return counts


def length_bytes(d):
    """The offsets of the length bytes of every image's data sub-blocks."""
    p = 13 + (3 * (2 << (d[10] & 7)) if d[10] & 0x80 else 0)
    subs = []
    while p < len(d) and d[p] != 0x3B:
        image = d[p] == 0x2C
        if d[p] == 0x21:
            p += 2
        elif image:
            p += 10 + (3 * (2 << (d[p + 9] & 7)) if d[p + 9] & 0x80 else 0) + 1
        else:
            break
        while p < len(d) and d[p]:
            if image:
                subs.append(p)
            p += 1 + d[p]
        p += 1
    return subs


def spread(items, most):
    if len(items) <= most:
        return list(items)
    return [items[k * len(items) // most] for k in range(most)]


def variants(d):
    for cut in spread(range(13, len(d) - 1), CUTS):
        yield "cut", bytes(d[:cut])
    subs = spread(length_bytes(d), LENGTHS)
    for at in subs:
        z = bytearray(d)
        z[at] = 0
        yield "zero", bytes(z)
    for k, at in enumerate(subs):
        z = bytearray(d)
        z[at] ^= 1 << (k % 8)
        yield "flip", bytes(z)


def make_files(work):
    made = []
    frames = [Image.new("P", (60, 40)) for _ in range(57)]
    for n, f in enumerate(frames):
        f.putpalette([v for i in range(256) for v in (i, (i * 3) & 255, (i * 7) & 255)])
        f.putdata([(x * y + n * 13 + (x ^ y)) % 256 for y in range(40) for x in range(60)])
    path = os.path.join(work, "pillow57.gif")
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=40, loop=0, optimize=False)
    made.append(path)
    if shutil.which("convert-im6.q16"):
        path = os.path.join(work, "magick.gif")
        subprocess.run(["convert-im6.q16", "-size", "80x60", "-delay", "10", "plasma:fractal", "gradient:red-blue",
                        "plasma:", "rose:", "-resize", "80x60!", path], check=True, capture_output=True)
        made.append(path)
    cradle = "/usr/lib/python3/dist-packages/imageio/resources/images/newtonscradle.gif"
    if os.path.exists(cradle):
        made.append(cradle)
    return made


def main():
    kavgif, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    files = sys.argv[3:] + make_files(work)
    worse = []
    for path in files:
        d = open(path, "rb").read()
        source = frame_keys(path)
        cases = list(variants(d))
        jobs = [(kavgif, os.path.join(work, "case%d" % k), data, source) for k, (_, data) in enumerate(cases)]
        with concurrent.futures.ProcessPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(one_case, jobs))
        by_kind = collections.defaultdict(lambda: collections.Counter())
        for (kind, _), counts, k in zip(cases, results, range(len(cases))):
            tally = by_kind[kind]
            tally["cases"] += 1
            best = max(counts[t] for t in TOOLS if t != "kavgif")
            for t in TOOLS:
                tally[t] += counts[t]
            if counts["kavgif"] < best:
                tally["fewer"] += 1
                worse.append("%s %s case %d: kavgif %s" % (os.path.basename(path), kind, k, counts))
            elif counts["kavgif"] > best:
                tally["more"] += 1
        for kind, tally in by_kind.items():
            print("%-18s %-4s %4d cases, %d frames: images recovered kavgif %d, gifsicle %d, giffix %d, "
                  "Pillow %d; kavgif more than the best in %d, fewer in %d" %
                  (os.path.basename(path), kind, tally["cases"], len(source), tally["kavgif"], tally["gifsicle"],
                   tally["giffix"], tally["pillow"], tally["more"], tally["fewer"]))
    for line in worse:
        print("fewer: " + line)
    return 1 if worse else 0


if __name__ == "__main__":
    sys.exit(main())
