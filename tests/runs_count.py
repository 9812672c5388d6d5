#!/usr/bin/env python3
"""Counts every run log of a logs folder with Python's csv module, for test_runs to hold the summary's
counts against: per run name the newest entry's time, each person's outcome (the latest text that counts as
sent, else the latest entry), and the opt-outs of an optouts.json that answered one of its texts.

    runs_count.py LOGS_FOLDER [OPTOUTS_JSON]   prints {run name: {...}} as JSON
"""

import csv
import io
import json
import os
import sys
from datetime import datetime, timedelta


def parse_time(text):
    # Whole seconds and a zone: 2025-03-09T11:00:00Z or +01:00; nothing else reads.
    if len(text) not in (20, 25):
        return None
    try:
        t = datetime.fromisoformat(text.replace("Z", "+00:00"))
    except ValueError:
        return None
    return t if t.tzinfo is not None and t.microsecond == 0 else None


def counts_as_sent(status):
    return status.startswith("sent") or status == "handed_to_phone"


def outcome(status):
    if counts_as_sent(status):
        return "notConfirmed" if status in ("sent_unverified", "handed_to_phone") else "sent"
    return "skipped" if status == "skipped" else "failed"


def main():
    folder = sys.argv[1]
    opt_outs = []
    if len(sys.argv) > 2 and os.path.exists(sys.argv[2]):
        with open(sys.argv[2], encoding="utf-8") as f:
            opt_outs = json.load(f)["optOuts"]
    runs = {}
    texts = {}  # number -> [(time, run name)]
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not name.endswith(".csv") or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", errors="replace")
        rows = list(csv.reader(io.StringIO(text, newline="")))[1:]
        entries = [r for r in rows if len(r) >= 8]
        run = entries[0][1] if entries and entries[0][1] else None
        if run is None:
            continue
        people = {}
        unnumbered = []
        newest = None
        for r in entries:
            t = parse_time(r[0])
            if t is not None and (newest is None or newest < t):
                newest = t
            o = outcome(r[6])
            if not r[3]:
                unnumbered.append(o)
                continue
            known = people.get(r[3])
            if known is None or o in ("sent", "notConfirmed") or known not in ("sent", "notConfirmed"):
                people[r[3]] = o
            if counts_as_sent(r[6]) and t is not None:
                texts.setdefault(r[3], []).append((t, run))
        counts = {"sent": 0, "notConfirmed": 0, "failed": 0, "skipped": 0}
        for o in list(people.values()) + unnumbered:
            counts[o] += 1
        counts["newest"] = int(newest.timestamp()) if newest else None
        counts["askedToStop"] = set()
        runs[run] = counts
    for o in opt_outs:
        reply = datetime.fromisoformat(o["replyTime"].replace("Z", "+00:00"))
        answered = [t for t in texts.get(o["phone"], []) if t[0] - timedelta(minutes=2) <= reply]
        if answered:
            runs[max(answered)[1]]["askedToStop"].add(o["phone"])
    for counts in runs.values():
        counts["askedToStop"] = len(counts["askedToStop"])
    json.dump(runs, sys.stdout, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
