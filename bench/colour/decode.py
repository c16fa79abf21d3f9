"""Frames as the colour bench measures them: each frame of a GIF as
Pillow composes it, or each PNG source frame, put over black and written
as one binary PPM after the other.

  decode.py OUT.ppms GIF
  decode.py OUT.ppms PNG...
"""
import sys

from PIL import Image


def on_black(im):
    rgba = im.convert("RGBA")
    black = Image.new("RGBA", rgba.size, (0, 0, 0, 255))
    return Image.alpha_composite(black, rgba).convert("RGB")


def main(out, names):
    frames = []
    if len(names) == 1 and names[0].endswith(".gif"):
        with Image.open(names[0]) as gif:
            for k in range(getattr(gif, "n_frames", 1)):
                gif.seek(k)
                frames.append(on_black(gif))
    else:
        frames = [on_black(Image.open(name)) for name in names]
    with open(out, "wb") as f:
        for frame in frames:
            f.write(b"P6\n%d %d\n255\n" % frame.size)
            f.write(frame.tobytes())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
