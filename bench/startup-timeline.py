#!/usr/bin/env python3
"""A start taken apart: launches a build made with -DPARLANE_STARTUP_MARKS=ON on a generated home, reads the
marks it writes, and prints each part from exec to the first frame, the median and the fastest of a few
starts (the first start, a warm-up, left out).

    bench/startup-timeline.py BUILD_DIR HOME [STARTS]
"""
import os
import statistics
import subprocess
import sys
import time


def start(program, home):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, PARLANE_STARTUP_MARKS="1",
               PARLANE_SUPPORT_FOLDER=os.path.join(home, ".local/share"))
    env.pop("XDG_DATA_HOME", None)
    began = time.monotonic() * 1000.0
    p = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    marks = [("exec", began)]
    for line in p.stderr:
        parts = line.split()
        if len(parts) == 3 and parts[0] == "startup-mark":
            marks.append((parts[1], float(parts[2])))
            if parts[1] == "first-frame":
                break
    p.kill()
    p.wait()
    return marks


def main():
    build, home = sys.argv[1], sys.argv[2]
    starts = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    program = os.path.join(build, "parlane")
    start(program, home)
    runs = [start(program, home) for _ in range(starts)]
    names = [name for name, _ in runs[0]]
    print(f"| from | to | ms, median of {starts} | fastest |")
    print("|---|---|---|---|")
    for i in range(1, len(names)):
        parts = [dict(r)[names[i]] - dict(r)[names[i - 1]] for r in runs]
        print(f"| {names[i - 1]} | {names[i]} | {statistics.median(parts):.1f} | {min(parts):.1f} |")
    total = [dict(r)["first-frame"] - dict(r)["exec"] for r in runs]
    print(f"| exec | first-frame | {statistics.median(total):.1f} | {min(total):.1f} |")


if __name__ == "__main__":
    main()
