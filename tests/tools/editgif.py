#!/usr/bin/env python3
"""What kavgif edit and join wrote, read block by block here (never by
kavgif itself) and through Pillow, for edit_test.sh.

  editgif.py kept IN OUT LIST      OUT holds the frames of IN named by LIST
                                   (1-based, comma separated), in that order,
                                   each with its LZW bytes, size, place,
                                   colours and transparent index as in IN
  editgif.py join OUT IN...        OUT holds every frame of the INs in turn
                                   with its LZW bytes, interlace, place and
                                   colours, a local table where it had one or
                                   its file's global table is not OUT's;
                                   its screen is the largest of theirs, each
                                   side, its loop the first's
  editgif.py geometry IN OUT OP    each frame of OUT is IN's frame with OP
                                   done to its indexes and place (flip-h,
                                   flip-v, rot90, rot180, rot270,
                                   crop:X,Y,W,H, resize:W,H), its colours,
                                   delay, disposal and transparent index
                                   kept (a frame the crop cuts away one
                                   transparent pixel that leaves nothing),
                                   its LZW bytes and interlace kept where its
                                   pixels and size come out the same, else
                                   progressive; OUT's screen the one OP gives
  editgif.py pillow IN OUT OP      Pillow's RGBA frames of OUT are those of IN
                                   with OP done to them (not compared for a
                                   crop that leaves nothing of the first
                                   frame, as Pillow's screen starts from it)
  editgif.py summary GIF           prints the loop count, the comment and
                                   each frame's delay (none where absent)
"""
import struct
import sys
from fractions import Fraction

from PIL import Image

from details import frames_rgba


def sub_blocks(data, at):
    out = bytearray()
    while True:
        n = data[at]
        at += 1
        if n == 0:
            return bytes(out), at
        out += data[at:at + n]
        at += n


def read_gif(path):
    with open(path, "rb") as f:
        data = f.read()
    w, h, packed, background, aspect = struct.unpack("<HHBBB", data[6:13])
    at = 13
    gct = None
    if packed & 0x80:
        n = 3 << ((packed & 7) + 1)
        gct = data[at:at + n]
        at += n
    gif = {"screen": (w, h), "gct": gct, "loop": None, "comment": None, "frames": []}
    gce = None
    while at < len(data):
        b = data[at]
        if b == 0x3B:
            break
        if b == 0x21:
            label = data[at + 1]
            body, at = sub_blocks(data, at + 2)
            if label == 0xF9:
                flags, delay, t = struct.unpack("<BHB", body[:4])
                gce = {"delay": delay, "disposal": (flags >> 2) & 7, "transparent": t if flags & 1 else None}
            elif label == 0xFF and body.startswith(b"NETSCAPE2.0"):
                gif["loop"] = struct.unpack("<H", body[12:14])[0]
            elif label == 0xFE:
                gif["comment"] = body
            continue
        if b != 0x2C:
            raise SystemExit("%s: byte %d is 0x%02x, no block" % (path, at, b))
        left, top, fw, fh, p = struct.unpack("<HHHHB", data[at + 1:at + 10])
        at += 10
        lct = None
        if p & 0x80:
            n = 3 << ((p & 7) + 1)
            lct = data[at:at + n]
            at += n
        code_size = data[at]
        lzw, at = sub_blocks(data, at + 1)
        gif["frames"].append({"left": left, "top": top, "width": fw, "height": fh, "lct": lct,
                              "table": lct if lct is not None else gct, "interlaced": bool(p & 0x40),
                              "code_size": code_size, "lzw": lzw, "gce": gce})
        gce = None
    return gif


def decode(frame):
    """The frame's indexes in picture order."""
    size = frame["code_size"]
    clear, end = 1 << size, (1 << size) + 1
    table = [bytes([k]) for k in range(clear)] + [b"", b""]
    width, bits, count, prev, out = size + 1, 0, 0, None, bytearray()
    want = frame["width"] * frame["height"]
    for byte in frame["lzw"]:
        bits |= byte << count
        count += 8
        while count >= width and len(out) < want:
            code = bits & ((1 << width) - 1)
            bits >>= width
            count -= width
            if code == clear:
                table = table[:end + 1]
                width, prev = size + 1, None
                continue
            if code == end:
                break
            if code < len(table):
                entry = table[code]
                if prev is not None:
                    table.append(prev + entry[:1])
            else:
                entry = prev + prev[:1]
                table.append(entry)
            out += entry
            prev = entry
            if len(table) == (1 << width) and width < 12:
                width += 1
    out = bytes(out[:want])
    if frame["interlaced"]:
        rows = []
        for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
            rows += range(start, frame["height"], step)
        w = frame["width"]
        picture = [b""] * frame["height"]
        for k, y in enumerate(rows):
            picture[y] = out[k * w:(k + 1) * w]
        out = b"".join(picture)
    return out


def transparent(frame):
    return frame["gce"]["transparent"] if frame["gce"] else None


def padded(table, entries):
    return bytes(table or b"") + bytes(3 * entries - len(table or b""))


def same_colours(a, b):
    n = max(len(a["table"] or b""), len(b["table"] or b"")) // 3
    return padded(a["table"], n) == padded(b["table"], n)


def kept(src, out, numbers):
    a, b = read_gif(src), read_gif(out)
    bad = []
    if len(b["frames"]) != len(numbers):
        return ["%s holds %d frames, not %d" % (out, len(b["frames"]), len(numbers))]
    for k, n in enumerate(numbers):
        f, g = a["frames"][n - 1], b["frames"][k]
        for key in ("lzw", "left", "top", "width", "height", "code_size"):
            if f[key] != g[key]:
                bad.append("frame %d (IN's %d): its %s differs" % (k + 1, n, key))
        if not same_colours(f, g):
            bad.append("frame %d (IN's %d): its colours differ" % (k + 1, n))
        if transparent(f) != transparent(g):
            bad.append("frame %d (IN's %d): transparent index %r, not %r" % (k + 1, n, transparent(g), transparent(f)))
    return bad


def join(out, sources):
    b = read_gif(out)
    gifs = [read_gif(s) for s in sources]
    frames = [dict(f, gct=g["gct"]) for g in gifs for f in g["frames"]]
    bad = []
    if len(b["frames"]) != len(frames):
        return ["%s holds %d frames, not %d" % (out, len(b["frames"]), len(frames))]
    for k, (f, g) in enumerate(zip(frames, b["frames"])):
        for key in ("left", "top", "width", "height", "lzw", "interlaced"):
            if f[key] != g[key]:
                bad.append("frame %d: its %s differs" % (k + 1, key))
        if not same_colours(f, g):
            bad.append("frame %d: its colours differ" % (k + 1))
        # A local table stays one; a frame of its file's global table takes
        # it as a local one just where OUT's global table is another.
        wants_local = f["lct"] is not None or f["gct"] != b["gct"]
        if (g["lct"] is not None) != wants_local:
            bad.append("frame %d: %s local table" % (k + 1, "no" if wants_local else "a needless"))
    screen = (max(g["screen"][0] for g in gifs), max(g["screen"][1] for g in gifs))
    if b["screen"] != screen:
        bad.append("the screen is %r, not %r" % (b["screen"], screen))
    if b["loop"] != gifs[0]["loop"]:
        bad.append("the loop is %r, not the first file's %r" % (b["loop"], gifs[0]["loop"]))
    return bad


def scale_span(start, length, old, new):
    """The new pixels whose centres fall in [start, start + length) of an
    axis of `old` pixels scaled to `new`; at least one."""
    r = Fraction(old, new)
    inside = [n for n in range(new) if start <= (n + Fraction(1, 2)) * r < start + length]
    if not inside:
        first = min(n for n in range(new) if (n + Fraction(1, 2)) * r >= start) if start * new < old * new else new - 1
        first = min(first, new - 1)
        return first, 1
    return inside[0], len(inside)


def misses(f, box):
    """Whether the frame has no pixel in the box X, Y, W, H."""
    x, y, w, h = box
    return f["left"] >= x + w or f["left"] + f["width"] <= x or f["top"] >= y + h or f["top"] + f["height"] <= y


def apply(op, frame, pixels, screen):
    """(left, top, width, height, pixels, screen) after op."""
    x, y, w, h = frame["left"], frame["top"], frame["width"], frame["height"]
    sw, sh = screen
    rows = [pixels[r * w:(r + 1) * w] for r in range(h)]
    name, _, args = op.partition(":")
    nums = [int(v) for v in args.split(",")] if args else []
    if name == "flip-h":
        return sw - x - w, y, w, h, b"".join(r[::-1] for r in rows), screen
    if name == "flip-v":
        return x, sh - y - h, w, h, b"".join(rows[::-1]), screen
    if name == "rot180":
        return sw - x - w, sh - y - h, w, h, pixels[::-1], screen
    if name == "rot90":
        cols = [bytes(rows[h - 1 - c][r] for c in range(h)) for r in range(w)]
        return sh - y - h, x, h, w, b"".join(cols), (sh, sw)
    if name == "rot270":
        cols = [bytes(rows[c][w - 1 - r] for c in range(h)) for r in range(w)]
        return y, sw - x - w, h, w, b"".join(cols), (sh, sw)
    if name == "crop":
        cx, cy, cw, ch = nums
        cw, ch = min(cw, sw - cx), min(ch, sh - cy)
        x0, y0, x1, y1 = max(x, cx), max(y, cy), min(x + w, cx + cw), min(y + h, cy + ch)
        if x1 <= x0 or y1 <= y0:
            t = transparent(frame)
            return 0, 0, 1, 1, bytes([t or 0]), (cw, ch)
        out = b"".join(rows[r][x0 - x:x1 - x] for r in range(y0 - y, y1 - y))
        return x0 - cx, y0 - cy, x1 - x0, y1 - y0, out, (cw, ch)
    if name == "resize":
        tw, th = nums
        nx, nw = scale_span(x, w, sw, tw)
        ny, nh = scale_span(y, h, sh, th)

        def near(n, start, length, old, new):
            return min(max(int((n + Fraction(1, 2)) * Fraction(old, new)) - start, 0), length - 1)
        out = bytes(rows[near(ny + r, y, h, sh, th)][near(nx + c, x, w, sw, tw)] for r in range(nh) for c in range(nw))
        return nx, ny, nw, nh, out, (tw, th)
    raise SystemExit("no such op: " + op)


def geometry(src, out, op):
    a, b = read_gif(src), read_gif(out)
    bad = []
    if len(b["frames"]) != len(a["frames"]):
        return ["%s holds %d frames, not %d" % (out, len(b["frames"]), len(a["frames"]))]
    screen = (max([a["screen"][0]] + [f["left"] + f["width"] for f in a["frames"]]),
              max([a["screen"][1]] + [f["top"] + f["height"] for f in a["frames"]]))
    new_screen = None
    kept_count = 0
    for k, (f, g) in enumerate(zip(a["frames"], b["frames"])):
        before = decode(f)
        x, y, w, h, pixels, new_screen = apply(op, f, before, screen)
        got = (g["left"], g["top"], g["width"], g["height"])
        if got != (x, y, w, h):
            bad.append("frame %d: at %r, not %r" % (k + 1, got, (x, y, w, h)))
        elif decode(g) != pixels:
            bad.append("frame %d: its indexes are not IN's after %s" % (k + 1, op))
        if not same_colours(f, g):
            bad.append("frame %d: its colours differ" % (k + 1))
        fc, gc = f["gce"] or {}, g["gce"] or {}
        if gc.get("delay", 0) != fc.get("delay", 0):
            bad.append("frame %d: delay %r, not %r" % (k + 1, gc.get("delay"), fc.get("delay")))
        if op.startswith("crop") and misses(f, [int(v) for v in op[5:].split(",")]):
            # Cut away: it must show nothing and leave nothing behind.
            if transparent(g) != pixels[0] or gc.get("disposal") in (2, 3):
                bad.append("frame %d: cut away, but transparent index %r, disposal %r" %
                           (k + 1, transparent(g), gc.get("disposal")))
        elif transparent(g) != transparent(f) or gc.get("disposal", 0) != fc.get("disposal", 0):
            bad.append("frame %d: its transparent index or disposal changed" % (k + 1))
        unchanged = (w, h) == (f["width"], f["height"]) and pixels == before
        if unchanged:
            kept_count += 1
            if g["lzw"] != f["lzw"] or g["interlaced"] != f["interlaced"]:
                bad.append("frame %d: its pixels are the same, but its LZW bytes or interlace are not kept" % (k + 1))
        elif g["interlaced"]:
            bad.append("frame %d: coded again, but interlaced" % (k + 1))
    if new_screen and b["screen"] != new_screen:
        bad.append("the screen is %r, not %r" % (b["screen"], new_screen))
    print("%d of %d frames kept their LZW bytes" % (kept_count, len(a["frames"])))
    return bad


def pillow(src, out, op):
    name, _, args = op.partition(":")
    nums = [int(v) for v in args.split(",")] if args else []
    ops = {"flip-h": lambda im: im.transpose(Image.Transpose.FLIP_LEFT_RIGHT),
           "flip-v": lambda im: im.transpose(Image.Transpose.FLIP_TOP_BOTTOM),
           "rot90": lambda im: im.transpose(Image.Transpose.ROTATE_270),
           "rot180": lambda im: im.transpose(Image.Transpose.ROTATE_180),
           "rot270": lambda im: im.transpose(Image.Transpose.ROTATE_90),
           "crop": lambda im: im.crop((nums[0], nums[1], min(im.size[0], nums[0] + nums[2]),
                                       min(im.size[1], nums[1] + nums[3]))),
           "resize": lambda im: im.resize((nums[0], nums[1]), Image.Resampling.NEAREST)}
    if name == "crop":
        # Pillow shows the screen a first frame leaves uncovered in its
        # colour 0, or see-through where it has a transparent index: a
        # first frame cut away (one transparent pixel) changes all that.
        if misses(read_gif(src)["frames"][0], nums):
            print("the crop leaves nothing of the first frame: not compared in Pillow")
            return []
    want = [ops[name](im) for im in frames_rgba(src)]
    got = frames_rgba(out)
    if len(want) != len(got):
        return ["Pillow sees %d frames in %s, %d in %s" % (len(got), out, len(want), src)]
    return ["frame %d: Pillow shows another picture" % (k + 1)
            for k, (w, g) in enumerate(zip(want, got)) if w.size != g.size or w.tobytes() != g.tobytes()]


def main(argv):
    if len(argv) == 5 and argv[1] == "kept":
        bad = kept(argv[2], argv[3], [int(n) for n in argv[4].split(",")])
    elif len(argv) >= 4 and argv[1] == "join":
        bad = join(argv[2], argv[3:])
    elif len(argv) == 5 and argv[1] in ("geometry", "pillow"):
        bad = (geometry if argv[1] == "geometry" else pillow)(argv[2], argv[3], argv[4])
    elif len(argv) == 3 and argv[1] == "summary":
        gif = read_gif(argv[2])
        comment = gif["comment"].decode("latin-1") if gif["comment"] is not None else "none"
        print("loop %s comment %s delays %s" % ("none" if gif["loop"] is None else gif["loop"], comment,
                                                " ".join(str(f["gce"]["delay"]) if f["gce"] else "none"
                                                         for f in gif["frames"])))
        bad = []
    else:
        sys.exit(__doc__)
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
