"""The colour bench's goals, read from compare.sh's table on standard input:
for each case, kavgif's place among the tools by mean SSIM and by blurred
PSNR (1 best), any peer better on both, its size over the median peer's,
and its time over ffmpeg's.

  compare.sh | goals.py
"""
import statistics
import sys


def main():
    rows = {}
    for line in sys.stdin:
        cols = line.split()
        if len(cols) == 6 and cols[0] != "case":
            rows.setdefault(cols[0], {})[cols[1]] = (float(cols[2]), float(cols[3]), int(cols[4]), float(cols[5]))
    print("%-16s %5s %5s %-14s %6s %6s  %s" % ("case", "ssim#", "psnr#", "better-on-both", "size/m", "t/ffm", "goals"))
    for case, tools in rows.items():
        if "kavgif" not in tools:
            continue
        k = tools["kavgif"]
        peers = {t: v for t, v in tools.items() if t != "kavgif"}
        ssim_place = 1 + sum(v[0] > k[0] for v in peers.values())
        psnr_place = 1 + sum(v[1] > k[1] for v in peers.values())
        both = [t for t, v in peers.items() if v[0] > k[0] and v[1] > k[1]]
        size = k[2] / statistics.median(v[2] for v in peers.values())
        speed = k[3] / peers["ffmpeg"][3] if "ffmpeg" in peers else float("nan")
        missed = []
        if both:
            missed.append("beaten on both")
        if ssim_place > 2:
            missed.append("ssim place")
        if psnr_place > 2:
            missed.append("psnr place")
        if size > 1.10:
            missed.append("size")
        if not speed <= 1.0:
            missed.append("speed")
        print("%-16s %5d %5d %-14s %6.3f %6.3f  %s" % (case, ssim_place, psnr_place, ",".join(both) or "-", size, speed,
                                                       "; ".join(missed) or "met"))


if __name__ == "__main__":
    main()
