#!/usr/bin/env python3
"""The ratio table of a benchmark run.

usage: ratios.py BENCH.json TABLE.txt TABLE.json

Reads Google Benchmark's JSON output, takes each case's median (its only
run when there were no repetitions), and for every case whose label says
"vs PEER" prints its time over its peer's, with the goal where the label
names one ("goal R"; "peak_goal_MiB M" for the counter peak_MiB), and
the output size over the peer's where a case counts it (counter
size_ratio, its goal in counter size_goal). The
table goes to standard output and to TABLE.txt, the same rows as JSON to
TABLE.json. Whether a goal holds is reported, never turned into a failure.
"""
import json
import sys


def label_words(label):
    words = label.split()
    out = {}
    for key in ("vs", "goal", "peak_goal_MiB"):
        if key in words and words.index(key) + 1 < len(words):
            out[key] = words[words.index(key) + 1]
    return out


def case_name(name):
    """The name as registered, without the suffixes the library adds."""
    return "/".join(p for p in name.split("/") if ":" not in p and p != "real_time")


def main():
    source, table_path, json_path = sys.argv[1:4]
    with open(source) as f:
        report = json.load(f)
    cases = {}
    for b in report["benchmarks"]:
        name = case_name(b.get("run_name", b["name"]))
        case = cases.setdefault(name, {"labels": {}, "runs": [], "median": None})
        if b.get("label"):
            case["labels"] = label_words(b["label"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                case["median"] = b
        else:
            case["runs"].append(b)

    def median_of(case):
        return case["median"] or (case["runs"][0] if case["runs"] else None)

    rows = []
    for name, case in cases.items():
        m = median_of(case)
        if m is None:
            continue
        row = {"case": name, "ms": m["real_time"]}
        if "peak_MiB" in m:
            row["peak_MiB"] = m["peak_MiB"]
        if "size_ratio" in m:
            row["size_ratio"] = m["size_ratio"]
            if "size_goal" in m:
                row["size_goal"] = m["size_goal"]
                row["size_goal_met"] = m["size_ratio"] <= m["size_goal"]
        labels = case["labels"]
        peer = cases.get(labels.get("vs", ""))
        if peer and median_of(peer):
            row["peer"] = labels["vs"]
            row["peer_ms"] = median_of(peer)["real_time"]
            row["ratio"] = row["ms"] / row["peer_ms"] if row["peer_ms"] > 0 else None
        if "goal" in labels:
            row["goal"] = float(labels["goal"])
            row["goal_met"] = row.get("ratio") is not None and row["ratio"] <= row["goal"]
        if "peak_goal_MiB" in labels and "peak_MiB" in row:
            row["peak_goal_MiB"] = float(labels["peak_goal_MiB"])
            row["peak_goal_met"] = row["peak_MiB"] < row["peak_goal_MiB"]
        rows.append(row)

    ctx = report.get("context", {})
    repetitions = max((b.get("repetitions", 1) for b in report["benchmarks"]), default=1)
    lines = ["kavgif benchmark, %s, %s cores, medians of %d repetition(s)"
             % (ctx.get("date", "?"), ctx.get("num_cpus", "?"), repetitions), ""]
    head = "%-34s %10s  %-34s %10s %7s %6s %9s" % ("case", "ms", "vs", "ms", "ratio", "goal", "peak MiB")
    lines += [head, "-" * len(head)]
    for r in rows:
        ratio = "%7.2f" % r["ratio"] if r.get("ratio") is not None else "%7s" % ""
        goal = ""
        if "goal" in r:
            goal = ("<=%.2f" % r["goal"]) + ("" if r["goal_met"] else " !")
        peak = ""
        if "peak_MiB" in r:
            peak = "%.1f" % r["peak_MiB"]
            if "peak_goal_MiB" in r:
                peak += " (<%g%s)" % (r["peak_goal_MiB"], "" if r["peak_goal_met"] else " !")
        lines.append("%-34s %10.3f  %-34s %10s %s %6s %9s" % (
            r["case"], r["ms"], r.get("peer", ""), "%.3f" % r["peer_ms"] if "peer_ms" in r else "",
            ratio, goal, peak))
    sized = [r for r in rows if "size_ratio" in r]
    if sized:
        lines += ["", "output size over the peer's (counter size_ratio):"]
        for r in sized:
            goal = ""
            if "size_goal" in r:
                goal = " (<=%.2f%s)" % (r["size_goal"], "" if r["size_goal_met"] else " !")
            lines.append("  %-32s %.4f%s" % (r["case"], r["size_ratio"], goal))
    lines += ["", "ratio: the case's median time over its peer's (below 1: faster); "
              "'!' marks a goal not met in this run"]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(table_path, "w") as f:
        f.write(text)
    with open(json_path, "w") as f:
        json.dump({"context": ctx, "rows": rows}, f, indent=1)


if __name__ == "__main__":
    main()
