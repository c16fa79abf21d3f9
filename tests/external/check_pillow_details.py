"""The GIF details `kavgif info --json` reports, held to what Pillow reads of
the same file: the frame count, the loop count, and each frame's duration;
the transparent index of the first frame (past it Pillow 9 draws frames onto
an RGBA screen and no longer names the index; giflib checks every frame's in
external_gifs).

usage: check_pillow_details.py KAVGIF DIR   the GIFs made in DIR and those
its installed.txt lists; exit 77 without Pillow
"""
import glob
import json
import os
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    print("skipped: Pillow is not installed for this python3 (package python3-pil)")
    sys.exit(77)


def shown(tool, paths):
    """What kavgif info --json says of each path, by path, from one run for
    a batch of them (a run a file was most of this test's time under the
    sanitizers); a batch whose run fails is left out, for a run a file."""
    docs = {}
    for at in range(0, len(paths), 200):
        run = subprocess.run([tool, "info", "--json"] + paths[at:at + 200], capture_output=True)
        if run.returncode == 0:
            got = json.loads(run.stdout)
            for doc in got if isinstance(got, list) else [got]:
                docs[doc["file"]] = doc
    return docs


def differences(tool, path, docs):
    doc = docs.get(path)
    if doc is None:
        run = subprocess.run([tool, "info", "--json", path], capture_output=True)
        if run.returncode != 0:
            return ["kavgif info failed: %s" % run.stderr.decode(errors="replace").strip()]
        doc = json.loads(run.stdout)
    found = []
    with Image.open(path) as im:
        frames = getattr(im, "n_frames", 1)
        if frames != doc["pageCount"]:
            return ["Pillow sees %d frames, kavgif %d pages" % (frames, doc["pageCount"])]
        if im.info.get("loop") != doc["loopCount"]:
            found.append("loop: Pillow %r, kavgif %r" % (im.info.get("loop"), doc["loopCount"]))
        for k in range(frames):
            im.seek(k)
            page = doc["pages"][k]
            # Pillow gives milliseconds; a frame without a graphic control
            # block has no duration in either.
            want = None if page["delay"] is None else page["delay"] * 10
            if im.info.get("duration") != want:
                found.append("frame %d: duration: Pillow %r, kavgif %r" % (k, im.info.get("duration"), want))
            if k == 0 and im.info.get("transparency") != page["transparentIndex"]:
                found.append("frame 0: transparency: Pillow %r, kavgif %r" %
                             (im.info.get("transparency"), page["transparentIndex"]))
    return found


def main():
    tool, made = sys.argv[1], sys.argv[2]
    paths = sorted(glob.glob(os.path.join(made, "*.gif")))
    listed = os.path.join(made, "installed.txt")
    if os.path.exists(listed):
        with open(listed) as f:
            paths += [line.strip() for line in f if line.strip()]
    bad = 0
    docs = shown(tool, paths)
    for path in paths:
        found = differences(tool, path, docs)
        for line in found:
            print("FAIL: %s: %s" % (path, line))
        if not found:
            print("ok: %s" % path)
        bad += 1 if found else 0
    print("%d of %d files differ from Pillow" % (bad, len(paths)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
