"""Opens every copy in the directory COPIES with Pillow and with
ImageMagick's convert, and compares each frame with the colours the
external_gifs test left beside it: COPY.frames lists "index width height"
per frame, COPY.INDEX.rgb holds that frame's r, g, b bytes. COPY.tool.gif,
the copy `kavgif copy` made of GIFS/COPY, carries the source's places,
transparency and disposal: each decoder shows it as it shows the source
(Pillow's frames as RGBA screens, the copy's screen cut from the
source's; convert's frames as they are). Exit 0 when all match, 1 on any
difference, 77 when neither decoder is there.
usage: check_decoders.py COPIES GIFS"""
import glob
import os
import shutil
import subprocess
import sys


def frames_of(listing):
    with open(listing) as f:
        return [tuple(int(v) for v in line.split()) for line in f if line.strip()]


def pillow_frames(path, frames):
    from PIL import Image
    with Image.open(path) as im:
        if im.n_frames != len(frames):
            yield "Pillow sees %d frames, not %d" % (im.n_frames, len(frames))
            return
        for k, w, h in frames:
            im.seek(k)
            # The copy has no transparency and every frame at 0, 0: the frame
            # is the top-left corner of the picture Pillow composes.
            yield im.convert("RGB").crop((0, 0, w, h)).tobytes()


def pillow_screens(path, frames):
    from PIL import Image
    with Image.open(path) as im:
        for k in range(im.n_frames):
            im.seek(k)
            yield im.convert("RGBA")


def same_screens(source, copy):
    """The copy's Pillow frames against the source's, the source's cut to
    the copy's screen (the source's, or more where a frame reaches past it)."""
    a, b = list(pillow_screens(source, None)), list(pillow_screens(copy, None))
    if len(a) != len(b):
        return "Pillow sees %d frames, not %d" % (len(b), len(a))
    bad = [k for k, (x, y) in enumerate(zip(a, b)) if x.crop((0, 0) + y.size).tobytes() != y.tobytes()]
    return "frames %s differ from the source's" % bad if bad else None


def magick_frames(path, frames):
    for k, w, h in frames:
        run = subprocess.run([CONVERT, "%s[%d]" % (path, k), "-depth", "8", "rgb:-"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        if run.returncode != 0:
            yield "convert failed: " + run.stderr.decode(errors="replace").strip()
            return
        yield run.stdout


def have_pillow():
    try:
        import PIL  # noqa: F401
        return True
    except ImportError:
        return False


CONVERT = shutil.which("convert")


def main(copies, gifs):
    decoders = []
    if have_pillow():
        decoders.append(("Pillow", pillow_frames))
    else:
        print("skipped Pillow: not installed for /usr/bin/python3 (package python3-pil)")
    if CONVERT:
        decoders.append(("ImageMagick", magick_frames))
    else:
        print("skipped ImageMagick: convert is not installed (package imagemagick)")
    if not decoders:
        return 77
    listings = sorted(glob.glob(os.path.join(copies, "*.gif.frames")))
    if not listings:
        print("FAIL: no copies in " + copies)
        return 1
    failures = 0
    for listing in listings:
        copy = listing[: -len(".frames")]
        frames = frames_of(listing)
        expected = []
        for k, _, _ in frames:
            with open("%s.%d.rgb" % (copy, k), "rb") as f:
                expected.append(f.read())
        tool = copy + ".tool.gif"
        if os.path.exists(tool):
            source = os.path.join(gifs, os.path.basename(copy))
            for name, decode in decoders:
                if name == "Pillow":
                    why = same_screens(source, tool)
                else:
                    a, b = list(decode(source, frames)), list(decode(tool, frames))
                    why = next((g for g in a + b if isinstance(g, str)), None)
                    if why is None and a != b:
                        why = "frames %s differ from the source's" % [k for k in range(len(a)) if a[k] != b[k]]
                if why:
                    print("FAIL: %s: %s: %s" % (os.path.basename(tool), name, why))
                    failures += 1
                else:
                    print("ok: %s: %s shows the source's %d frame(s)" % (os.path.basename(tool), name, len(frames)))
        for path in [copy]:
            for name, decode in decoders:
                got = list(decode(path, frames))
                bad = [i for i, g in enumerate(got) if isinstance(g, str) or g != expected[i]]
                if len(got) != len(frames) or bad:
                    why = next((g for g in got if isinstance(g, str)), "frames %s differ" % bad)
                    print("FAIL: %s: %s: %s" % (os.path.basename(path), name, why))
                    failures += 1
                else:
                    print("ok: %s: %s shows its %d frame(s)" % (os.path.basename(path), name, len(frames)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
