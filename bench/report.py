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
            b["median_row"] = medians[k]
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
    ("loadLog", "BM_LoadLog", "BM_LoadLog_Floor", [1000, 10000], "", ("none", 0, None)),
    ("sentPhones", "BM_SentPhones", "BM_LoadLog_Floor", [1000, 10000], "", ("none", 0, None)),
    ("numbers() (sending numbers, start-up)", "BM_Numbers", "BM_Numbers_Floor", [None], "≤ 1.5× one pass", ("ratio", 1.5, None)),
    ("replies of a 1,000-person run (worker)", "BM_RepliesRefresh", "BM_RepliesRefresh_Floor", [None], "≤ 1.5× its lookups bare", ("ratio", 1.5, None)),
    ("replies, history and logs unchanged", "BM_RepliesRefresh_Unchanged", "BM_RepliesRefresh_Floor", [None], "", ("none", 0, None)),
    ("parlane --report (whole process)", "BM_Report", "BM_Report_Floor", [2000, 5000], "< 1 s at 5,000", ("abs", 1000.0, 5000)),
    ("start-up to full frame", "BM_Startup", "BM_Startup_Floor", [2000, 5000], "≤ 3× empty window at 5,000", ("ratio", 3.0, 5000)),
]

# Further references: (label, subject, reference, sizes); the ratio is the subject's time over the reference's.
REFERENCES = [
    ("the plain SQL (the floor before)", "BM_LoadRecipients_Warm", "BM_ThreadQueries_Plain/{n}", [2000, 5000]),
    ("the floor with a read transaction per statement", "BM_LoadRecipients_Warm", "BM_LoadRecipients_Floor/{n}/2", [2000, 5000]),
    ("the Python peer (bench/peer.py)", "BM_LoadRecipients_Warm", "BM_LoadRecipients_Peer/{n}", [5000]),
    ("the reader's lookups alone", "BM_LoadRecipients_Warm", "BM_ThreadQueries_Reader/{n}", [2000, 5000]),
    ("the floor (its lookups in a bare loop)", "BM_ThreadQueries_Reader", "BM_LoadRecipients_Floor/{n}/0", [2000, 5000]),
    ("the floor with a read transaction per statement", "BM_ThreadQueries_Reader", "BM_LoadRecipients_Floor/{n}/2", [2000, 5000]),
    ("the Python peer (bench/peer.py)", "BM_ThreadQueries_Reader", "BM_LoadRecipients_Peer/{n}", [5000]),
    ("the plain SQL (the floor before)", "BM_Numbers", "BM_Numbers_GroupBy", [None]),
    ("a refresh with the history unchanged", "BM_Numbers", "BM_Numbers_Unchanged", [None]),
    ("making the entries alone (fields already split)", "BM_LoadLog", "BM_LoadLog_Entries/{n}", [1000, 10000]),
    ("making the set alone (numbers already split)", "BM_SentPhones", "BM_SentPhones_Set/{n}", [1000, 10000]),
]


def sized(name, size):
    if size is None:
        return name.replace("/{n}", "")
    return name.format(n=size) if "{n}" in name else "%s/%d" % (name, size)


GUI_HOMES = [(500, 100000), (500, 1000000), (2000, 100000), (2000, 1000000), (5000, 100000), (5000, 1000000)]
GUI_TARGET_HOME = (5000, 1000000)
GUI_BLOCK_TARGET_MS = 50.0
GUI_FIRST_FRAME_RATIO = 3.0


def home_label(people, messages):
    return "{:,} / {}".format(people, "1M" if messages == 1000000 else "%dk" % (messages // 1000))


def counter(b, name):
    """A counter's fastest (the min row) and median."""
    if name not in b:
        return None, None
    return b[name], b.get("median_row", {}).get(name)


def fmt_pair(fastest, median):
    if fastest is None:
        return ""
    return fmt_ms(fastest) + (" (%s)" % fmt_ms(median) if median is not None else "")


def gui_tables(runs):
    """The GUI thread: the first frame next to the empty window's, and each phase's longest block."""
    out = []
    window = runs.get("BM_Gui_EmptyWindow")
    empty = runs.get("BM_Gui_EmptyHome")
    startups = [(h, runs.get("BM_Gui/Startup/%d/%d" % h)) for h in GUI_HOMES]
    if not empty and not window and not any(b for _, b in startups):
        return out
    empty_ms = ms(empty) if empty and "error" not in empty else None
    out.append("")
    out.append("The GUI thread (the real application driven through its window; contacts / messages):")
    out.append("")
    out.append("| Home | First frame: fastest (median) | Empty home | Ratio | Target | Met | List loaded and shown |")
    out.append("|---|---|---|---|---|---|---|")
    for label, b in (("empty Qt Quick window", window), ("Parlane, empty home", empty)):
        if b:
            out.append("| %s | %s | | | | | |" % (label, b.get("error") or fmt_time(b)))
    for h, b in startups:
        if not b:
            continue
        if "error" in b:
            out.append("| %s | %s | | | | | |" % (home_label(*h), b["error"]))
            continue
        first, first_median = counter(b, "first_frame_ms")
        ratio = first / empty_ms if empty_ms and first else None
        target = "≤ %g× empty home" % GUI_FIRST_FRAME_RATIO if h == GUI_TARGET_HOME else ""
        met = ""
        if h == GUI_TARGET_HOME and ratio is not None:
            met = "yes" if ratio <= GUI_FIRST_FRAME_RATIO else "no (%.2f× over)" % (ratio / GUI_FIRST_FRAME_RATIO)
        out.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            home_label(*h), fmt_pair(first, first_median), fmt_ms(empty_ms) if empty_ms else "",
            "%.1f×" % ratio if ratio else "", target, met, fmt_pair(*counter(b, "ready_ms"))))

    # (label, benchmark, how the row's figure is taken, what the notes show)
    phases = [
        ("start-up, all of it", "Startup", "time", []),
        ("start-up, after the first frame", "Startup", "after_first_frame_block_ms", []),
        ("choosing a list", "Lists", "time", [("All Contacts", "step: All Contacts"), ("the group", "step: a group")]),
        ("Reload (Ctrl+R)", "Reload", "time", []),
        ("typing in the search field", "Search", "time", []),
        ("typing in the message editor", "Editor", "time", []),
        ("a run of 3 texts", "Run", "time", [("hand-over by the substitute (scenario: 3 s)", "substitute_hand_over_ms")]),
    ]
    out.append("")
    out.append("| Phase | Home | Longest block: fastest (median) | Target | Met | Phase took | Notes |")
    out.append("|---|---|---|---|---|---|---|")
    for label, name, figure, notes in phases:
        for h in GUI_HOMES:
            b = runs.get("BM_Gui/%s/%d/%d" % ((name,) + h))
            if not b:
                continue
            if "error" in b:
                out.append("| %s | %s | %s | | | | |" % (label, home_label(*h), b["error"]))
                continue
            if figure == "time":
                fastest, median = ms(b), b.get("median_ms")
            else:
                fastest, median = counter(b, figure)
            # Before the first frame there is no window to answer in: that part is the first frame's target.
            targeted = h == GUI_TARGET_HOME and label != "start-up, all of it"
            target = "< %g ms" % GUI_BLOCK_TARGET_MS if targeted else ""
            met = ""
            if targeted and fastest is not None:
                met = "yes" if fastest < GUI_BLOCK_TARGET_MS else "no (%.1f× over)" % (fastest / GUI_BLOCK_TARGET_MS)
            shown = ["%s %s" % (n, fmt_pair(*counter(b, c))) for n, c in notes if c in b]
            if b.get("label"):
                shown.append(b["label"])
            took = "" if label == "start-up, after the first frame" else fmt_pair(*counter(b, "phase_ms"))
            out.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                label, home_label(*h), fmt_pair(fastest, median), target, met, took, "; ".join(shown)))
    return out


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
    # Each measured in turn with its floor, one of each per iteration: (label, benchmark, target ratio).
    paired_rows = [("the reload, 5,000 people", "BM_LoadRecipients_Paired/5000", 1.5),
                   ("loadLog, 10,000 lines", "BM_LoadLog_Paired/10000", 10.0),
                   ("sentPhones, 10,000 lines", "BM_SentPhones_Paired/10000", 5.0)]
    paired_lines = []
    for label, name, target in paired_rows:
        paired = runs.get(name)
        if not paired or "error" in paired:
            continue
        median = paired.get("median_row", paired)
        best, typical = paired.get("ratio", 0), median.get("ratio", 0)
        paired_lines.append("- %s: %s, its floor %s (median %s), ratio %.2f× (median %.2f×); target ≤ %g×: %s" % (
            label, fmt_time(paired), fmt_ms(paired.get("floor_ms", 0)), fmt_ms(median.get("floor_ms", 0)), best,
            typical, target, "met" if typical and typical <= target else "no"))
    if paired_lines:
        out.append("")
        out.append("Measured in turn with their floors (one call of each per iteration, the same moments for both):")
        out.append("")
        out.extend(paired_lines)
    checks = []
    for size in (2000, 5000):
        plain = runs.get("BM_ThreadQueries_Plain/%d" % size)
        if plain and "error" not in plain:
            checks.append("- %s people: the reader's answers differ from the plain query's for %d of %d "
                          "people (%d with a conversation); the floor's for %d" % (
                              "{:,}".format(size), plain.get("mismatches", -1), plain.get("queries", 0),
                              plain.get("threads", 0), plain.get("floor_mismatches", -1)))
    peer = runs.get("BM_LoadRecipients_Peer/5000")
    if peer and "error" not in peer:
        checks.append("- the Python peer's answers differ from the plain query's for %d of %d people"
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
    out.extend(gui_tables(runs))
    if context:
        out.append("")
        out.append("Machine: %s, %d CPUs at %.0f MHz, load average %s; %s." % (
            platform.node() or "unknown", context.get("num_cpus", 0), context.get("mhz_per_cpu", 0),
            ", ".join("%.1f" % x for x in context.get("load_avg", [])), context.get("date", "")))
    print("\n".join(out))


if __name__ == "__main__":
    main()
