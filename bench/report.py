#!/usr/bin/env python3
"""Turns the JSON files of bench/run into the table of bench/README.md."""
import glob
import json
import math
import os
import platform
import re
import sys


def load(folder):
    """The fastest repetition of each benchmark (its median as "median_ms"), or its only run."""
    runs = {}
    medians = {}
    context = None
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path) as f:
            doc = json.load(f)
        context = context or doc.get("context")
        for b in doc.get("benchmarks", []):
            k = key(b)
            if b.get("error_occurred"):
                runs[k] = {"error": b.get("error_message", "error")}
                continue
            kind = b.get("aggregate_name") if b.get("run_type") == "aggregate" else "single"
            if kind == "median":
                medians[k] = b
            elif kind == "min" or (kind == "single" and k not in runs):
                runs[k] = b
    for k, b in runs.items():
        if k in medians and "error" not in b:
            b["median_ms"] = ms(medians[k])
            # Counters of the min row are minima too; memory is read from the median row.
            for c in ("op_peak_MiB", "rss_peak_MiB", "mismatches", "floor_mismatches", "threads", "queries",
                      "fallbacks"):
                if c in medians[k]:
                    b[c] = medians[k][c]
    return runs, context


def key(b):
    name = b.get("run_name", b["name"])
    name = re.sub(r"/(min_time|iterations|repeats):[^/]*", "", name)
    return name.replace("/manual_time", "")


def ms(b):
    t = b["real_time"]
    unit = b.get("time_unit", "ns")
    return t * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def fmt_time(b):
    t = fmt_ms(ms(b))
    return t + (" (%s)" % fmt_ms(b["median_ms"]) if "median_ms" in b else "")


def fmt_ms(v):
    return "%.0f ms" % v if v >= 100 else "%.1f ms" % v if v >= 1 else "%.3f ms" % v


def memory(b):
    return "%.1f / %.0f MiB" % (b.get("op_peak_MiB", 0), b.get("rss_peak_MiB", 0))


def growth(runs, subject, small, large):
    a, b = runs.get("%s/%d" % (subject, small)), runs.get("%s/%d" % (subject, large))
    if not a or not b or "error" in a or "error" in b:
        return ""
    ratio = ms(b) / ms(a)
    exponent = math.log(ratio) / math.log(large / small)
    shape = "linear" if exponent < 1.25 else "worse than linear"
    return "×%.1f for ×%.1f size (n^%.2f, %s)" % (ratio, large / small, exponent, shape)


# (label, subject, floor, sizes, target description, target check); "{n}" in a floor stands for the size.
ROWS = [
    ("loadRecipients(), first load", "BM_LoadRecipients_Cold", "BM_LoadRecipients_Floor/{n}/1", [2000, 5000], "≤ 1.5× floor at 5,000", ("ratio", 1.5, 5000)),
    ("loadRecipients(), reload", "BM_LoadRecipients_Warm", "BM_LoadRecipients_Floor/{n}/0", [2000, 5000], "≤ 1.5× floor at 5,000", ("ratio", 1.5, 5000)),
    ("groups(), first call", "BM_Groups_Cold", "BM_Groups_Floor", [2000, 5000], "≤ 2× one parse", ("ratio", 2.0, 5000)),
    ("groups(), files unchanged", "BM_Groups_Warm", "BM_Groups_Floor", [2000, 5000], "≤ 2× one parse", ("ratio", 2.0, 5000)),
    ("keystroke: setTemplate + list", "BM_Keystroke", "BM_Keystroke_Floor", [2000, 5000], "< 8 ms at 2,000", ("abs", 8.0, 2000)),
    ("loadLog", "BM_LoadLog", "BM_LoadLog_Floor", [1000, 10000], "≤ 10× bytes at 10,000", ("ratio", 10.0, 10000)),
    ("sentPhones", "BM_SentPhones", "BM_LoadLog_Floor", [1000, 10000], "≤ 5× bytes at 10,000", ("ratio", 5.0, 10000)),
    ("numbers() (sending numbers, start-up)", "BM_Numbers", "BM_Numbers_Floor", [None], "≤ 1.5× one pass", ("ratio", 1.5, None)),
    ("start-up to full frame", "BM_Startup", "BM_Startup_Floor", [2000, 5000], "≤ 3× empty window at 5,000", ("ratio", 3.0, 5000)),
]

# Further references: (label, subject, reference, sizes); the ratio is the subject's time over the reference's.
REFERENCES = [
    ("the specified SQL (the floor before)", "BM_LoadRecipients_Warm", "BM_ThreadQueries_Specified/{n}", [2000, 5000]),
    ("the floor with a read transaction per statement", "BM_LoadRecipients_Warm", "BM_LoadRecipients_Floor/{n}/2", [2000, 5000]),
    ("the Python peer (bench/peer.py)", "BM_LoadRecipients_Warm", "BM_LoadRecipients_Peer/{n}", [5000]),
    ("the reader's lookups alone", "BM_LoadRecipients_Warm", "BM_ThreadQueries_Reader/{n}", [2000, 5000]),
    ("the floor (its lookups in a bare loop)", "BM_ThreadQueries_Reader", "BM_LoadRecipients_Floor/{n}/0", [2000, 5000]),
    ("the floor with a read transaction per statement", "BM_ThreadQueries_Reader", "BM_LoadRecipients_Floor/{n}/2", [2000, 5000]),
    ("the Python peer (bench/peer.py)", "BM_ThreadQueries_Reader", "BM_LoadRecipients_Peer/{n}", [5000]),
    ("the specified SQL (the floor before)", "BM_Numbers", "BM_Numbers_Specified", [None]),
    ("a refresh with the history unchanged", "BM_Numbers", "BM_Numbers_Unchanged", [None]),
    ("making the entries alone (fields already split)", "BM_LoadLog", "BM_LoadLog_Entries/{n}", [1000, 10000]),
    ("making the set alone (numbers already split)", "BM_SentPhones", "BM_SentPhones_Set/{n}", [1000, 10000]),
]


def sized(name, size):
    if size is None:
        return name.replace("/{n}", "")
    return name.format(n=size) if "{n}" in name else "%s/%d" % (name, size)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench-results"
    runs, context = load(folder)
    out = []
    out.append("| Benchmark | Size | Time: fastest (median) | Floor | Ratio | Target | Met | Peak memory (op / process) | Growth |")
    out.append("|---|---|---|---|---|---|---|---|---|")
    for label, subject, floor, sizes, target, check in ROWS:
        for size in sizes:
            b = runs.get(sized(subject, size))
            f = runs.get(floor if subject == "BM_Startup" else sized(floor, size))
            if b is None:
                continue
            if "error" in b:
                out.append("| %s | %s | %s | | | %s | | | |" % (label, size or "", b["error"], target))
                continue
            t = ms(b)
            ft = ms(f) if f and "error" not in f else None
            ratio = t / ft if ft else None
            met = ""
            if size == check[2]:
                if check[0] == "ratio" and ratio is not None:
                    met = "yes" if ratio <= check[1] else "no (%.2f× over)" % (ratio / check[1])
                elif check[0] == "abs":
                    met = "yes" if t < check[1] else "no (%.2f× over)" % (t / check[1])
            out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                label, "{:,}".format(size) if size else "1M messages", fmt_time(b), fmt_time(f) if ft else "", "%.2f×" % ratio if ratio else "",
                target if size == check[2] else "", met, memory(b),
                growth(runs, subject, sizes[0], sizes[-1]) if size == sizes[-1] and size else ""))
    refs = []
    for label, subject, reference, sizes in REFERENCES:
        for size in sizes:
            b, r = runs.get(sized(subject, size)), runs.get(sized(reference, size))
            if not b or not r or "error" in b or "error" in r:
                continue
            refs.append("| %s | %s | %s | %s | %s | %.2f× |" % (
                subject.replace("BM_", ""), "{:,}".format(size) if size else "1M messages",
                label, fmt_time(r), fmt_time(b), ms(b) / ms(r)))
    if refs:
        out.append("")
        out.append("| Subject | Size | Next to | Its time | Subject's time | Ratio |")
        out.append("|---|---|---|---|---|---|")
        out.extend(refs)
    checks = []
    for size in (2000, 5000):
        spec = runs.get("BM_ThreadQueries_Specified/%d" % size)
        if spec and "error" not in spec:
            checks.append("- %s people: the reader's answers differ from the specified query's for %d of %d "
                          "people (%d with a conversation); the floor's for %d" % (
                              "{:,}".format(size), spec.get("mismatches", -1), spec.get("queries", 0),
                              spec.get("threads", 0), spec.get("floor_mismatches", -1)))
    peer = runs.get("BM_LoadRecipients_Peer/5000")
    if peer and "error" not in peer:
        checks.append("- the Python peer's answers differ from the specified query's for %d of %d people"
                      % (peer.get("mismatches", -1), peer.get("queries", 0)))
    for size in (2000, 5000):
        f = runs.get("BM_LoadRecipients_Floor/%d/0" % size)
        if f and "error" not in f:
            checks.append("- %s people: people for whom the floor found message_date not the row's date: %d" % (
                "{:,}".format(size), f.get("fallbacks", 0)))
    if checks:
        out.append("")
        out.append("The differential check on the whole generated history (before the timing):")
        out.append("")
        out.extend(checks)
    parts = [("the model's half (setTemplate alone)", "BM_SetTemplate/2000"),
             ("encoding the settings record", "BM_SettingsWrite/2000/0"),
             ("encoding it and replacing the file", "BM_SettingsWrite/2000/1")]
    parts = [(label, runs[k]) for label, k in parts if k in runs and "error" not in runs[k]]
    if parts:
        out.append("")
        out.append("Parts of a keystroke at 2,000 people:")
        out.append("")
        for label, b in parts:
            out.append("- %s: %s" % (label, fmt_time(b)))
    if context:
        out.append("")
        out.append("Machine: %s, %d CPUs at %.0f MHz, load average %s; %s." % (
            platform.node() or "unknown", context.get("num_cpus", 0), context.get("mhz_per_cpu", 0),
            ", ".join("%.1f" % x for x in context.get("load_avg", [])), context.get("date", "")))
    print("\n".join(out))


if __name__ == "__main__":
    main()
