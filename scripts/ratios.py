#!/usr/bin/env python3
"""The ratio table of one or more benchmark runs.

usage: ratios.py TABLE.txt TABLE.json BENCH.json [BENCH.json ...]

Reads Google Benchmark's JSON output of each run and takes each case's
median in that run (its only repetition when there were no repetitions).
A case whose label says "vs PEER" is compared with that peer: in each run
its median over the peer's median; "goal R" is the goal of that ratio
("peak_goal_MiB M" the goal of the counter peak_MiB). "ref CASE" names a
case shown beside it the same way, for comparison only, never with a goal.
Where a case counts its output size over the peer's (counter size_ratio,
its goal in counter size_goal), that is listed too.

Every time, ratio and counter is reported as the median across the runs
with the lowest and highest of them; a goal counts as met when the median
meets it. The table goes to standard output and to TABLE.txt, the same rows
as JSON to TABLE.json and as a Markdown table beside TABLE.txt (its
name ending in .md). Whether a goal holds is reported, never turned into
a failure.
"""
import json
import os
import statistics
import sys


def label_words(label):
    words = label.split()
    out = {}
    for key in ("vs", "goal", "peak_goal_MiB", "ref"):
        if key in words and words.index(key) + 1 < len(words):
            out[key] = words[words.index(key) + 1]
    return out


def case_name(name):
    """The name as registered, without the suffixes the library adds."""
    return "/".join(p for p in name.split("/") if ":" not in p and p != "real_time")


def read_run(path):
    """The cases of one run: name -> {labels, median (a benchmark record)}, in order."""
    with open(path) as f:
        report = json.load(f)
    cases = {}
    for b in report["benchmarks"]:
        name = case_name(b.get("run_name", b["name"]))
        case = cases.setdefault(name, {"labels": {}, "median": None, "first": None})
        if b.get("label"):
            case["labels"] = label_words(b["label"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                case["median"] = b
        elif case["first"] is None:
            case["first"] = b
    for case in cases.values():
        case["median"] = case["median"] or case["first"]
    return report, {n: c for n, c in cases.items() if c["median"] is not None}


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "low": min(values), "high": max(values), "runs": len(values)}


def markdown(rows):
    """The same rows as a Markdown table, for bench/README.md."""
    def cell(s, digits):
        if not s:
            return ""
        return "%.*f (%.*f-%.*f)" % (digits, s["median"], digits, s["low"], digits, s["high"])

    out = ["| case | ms (lowest-highest) | compared with | ms | ratio (lowest-highest) | goal | peak MiB |",
           "|---|---:|---|---:|---:|---|---:|"]
    previous = None
    for r in rows:
        first = r["case"] != previous
        previous = r["case"]
        peer = ""
        if r.get("peer"):
            peer = ("ref `%s`" if r.get("reference") else "`%s`") % r["peer"]
        goal = ""
        if "goal" in r:
            goal = "<= %.2f%s" % (r["goal"], "" if r["goal_met"] else " (not met)")
        peak = ""
        if "peak_MiB" in r:
            peak = "%.1f" % r["peak_MiB"]["median"]
            if "peak_goal_MiB" in r:
                peak += " (< %g%s)" % (r["peak_goal_MiB"], "" if r["peak_goal_met"] else ", not met")
        out.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            "`%s`" % r["case"] if first else "", cell(r["ms"], 3) if first else "", peer,
            "%.3f" % r["peer_ms"]["median"] if r.get("peer_ms") else "", cell(r.get("ratio"), 2), goal, peak))
    return "\n".join(out) + "\n"


def main():
    table_path, json_path = sys.argv[1:3]
    runs = [read_run(p) for p in sys.argv[3:]]
    if not runs:
        sys.exit("usage: ratios.py TABLE.txt TABLE.json BENCH.json [BENCH.json ...]")
    # In the order the cases were registered, whatever order they ran in.
    order = {}
    for _, cases in runs:
        for n, c in cases.items():
            order.setdefault(n, (c["median"].get("family_index", len(order)), len(order)))
    names = sorted(order, key=lambda n: order[n])

    def per_run(name, field):
        return [c[name]["median"].get(field) for _, c in runs if name in c]

    def ratio_per_run(name, peer):
        out = []
        for _, c in runs:
            if name in c and peer in c and c[peer]["median"]["real_time"] > 0:
                out.append(c[name]["median"]["real_time"] / c[peer]["median"]["real_time"])
        return out

    rows = []
    for name in names:
        labels = next(c[name]["labels"] for _, c in runs if name in c)
        ms = spread(per_run(name, "real_time"))
        base = {"case": name, "ms": ms}
        peak = spread(per_run(name, "peak_MiB"))
        size = spread(per_run(name, "size_ratio"))
        size_goal = next((g for g in per_run(name, "size_goal") if g is not None), None)
        comparisons = []
        if "vs" in labels:
            comparisons.append((labels["vs"], float(labels["goal"]) if "goal" in labels else None, False))
        if "ref" in labels:
            comparisons.append((labels["ref"], None, True))
        if not comparisons:
            comparisons.append((None, None, False))
        for k, (peer, goal, reference) in enumerate(comparisons):
            row = dict(base)
            if peer and any(peer in c for _, c in runs):
                row["peer"] = peer
                row["peer_ms"] = spread(per_run(peer, "real_time"))
                row["ratio"] = spread(ratio_per_run(name, peer))
                row["reference"] = reference
            if goal is not None:
                row["goal"] = goal
                row["goal_met"] = row.get("ratio") is not None and row["ratio"]["median"] <= goal
            if k == 0:
                if peak:
                    row["peak_MiB"] = peak
                    if "peak_goal_MiB" in labels:
                        row["peak_goal_MiB"] = float(labels["peak_goal_MiB"])
                        row["peak_goal_met"] = peak["median"] < row["peak_goal_MiB"]
                if size:
                    row["size_ratio"] = size
                    if size_goal is not None:
                        row["size_goal"] = size_goal
                        row["size_goal_met"] = size["median"] <= size_goal
            rows.append(row)

    report = runs[0][0]
    ctx = report.get("context", {})
    repetitions = max((b.get("repetitions", 1) for b in report["benchmarks"]), default=1)
    lines = ["kavgif benchmark, %s, %s cores, %d run(s) of %d repetition(s) each"
             % (ctx.get("date", "?"), ctx.get("num_cpus", "?"), len(runs), repetitions),
             "each figure: the median across the runs of each run's median, [lowest-highest] of them", ""]

    def fmt_ms(s):
        return "%.3f" % s["median"] if s else ""

    def fmt_range(s, digits):
        return "[%.*f-%.*f]" % (digits, s["low"], digits, s["high"]) if s else ""

    head = "%-38s %10s %-21s  %-42s %10s %6s %-11s %-12s %s" % (
        "case", "ms", "ms range", "vs (or ref: for comparison only)", "ms", "ratio", "range", "goal", "peak MiB")
    lines += [head, "-" * len(head)]
    previous = None
    for r in rows:
        first = r["case"] != previous
        previous = r["case"]
        ratio = r.get("ratio")
        goal = ""
        if "goal" in r:
            goal = ("<=%.2f" % r["goal"]) + ("" if r["goal_met"] else " !")
        peak = ""
        if "peak_MiB" in r:
            peak = "%.1f %s" % (r["peak_MiB"]["median"], fmt_range(r["peak_MiB"], 1))
            if "peak_goal_MiB" in r:
                peak += " (<%g%s)" % (r["peak_goal_MiB"], "" if r["peak_goal_met"] else " !")
        peer = r.get("peer", "")
        if peer and r.get("reference"):
            peer = "ref " + peer
        lines.append("%-38s %10s %-21s  %-42s %10s %6s %-11s %-12s %s" % (
            r["case"] if first else "", fmt_ms(r["ms"]) if first else "", fmt_range(r["ms"], 3) if first else "",
            peer, fmt_ms(r.get("peer_ms")), "%.2f" % ratio["median"] if ratio else "",
            fmt_range(ratio, 2), goal, peak))
    sized = [r for r in rows if "size_ratio" in r]
    if sized:
        lines += ["", "output size over the peer's (counter size_ratio):"]
        for r in sized:
            goal = ""
            if "size_goal" in r:
                goal = " (<=%.2f%s)" % (r["size_goal"], "" if r["size_goal_met"] else " !")
            lines.append("  %-32s %.4f %s%s" % (r["case"], r["size_ratio"]["median"],
                                                fmt_range(r["size_ratio"], 4), goal))
    lines += ["", "ratio: the case's time over the other's in the same run (below 1: faster); "
              "'!' marks a goal whose median is not met"]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(table_path, "w") as f:
        f.write(text)
    with open(os.path.splitext(table_path)[0] + ".md", "w") as f:
        f.write(markdown(rows))
    with open(json_path, "w") as f:
        json.dump({"context": ctx, "runs": len(runs), "repetitions": repetitions, "rows": rows}, f, indent=1)


if __name__ == "__main__":
    main()
