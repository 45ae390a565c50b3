"""Resident memory of the program beside a bare Qt window, mapping by mapping.

    memory_report.py [--settle S] [--json FILE] --program NAME=CMD --floor NAME=CMD

Starts both commands in the current X desktop at the same time (same
display, window manager, fonts configuration and platform plugin), waits for
a visible window of each, lets them settle (the pop-up's slide is over 2.5 s
after start, and the program gives memory back at rest 5 s after it), then reads
/proc/PID/smaps of both and sums RSS, PSS and private dirty memory per class
of mapping. The program's RSS is then set against the floor's.
"""

import argparse
import collections
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402

GOAL = 1.2
FIELDS = ("Rss", "Pss", "Private_Dirty")
CLASSES = ("heap and anonymous", "stack", "program binary", "Qt libraries", "Qt plugins",
           "other libraries", "fonts", "X shared memory (window buffers)", "other files")
MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")
FONT = re.compile(r"\.(ttf|ttc|otf|otc|pcf|pfb|pfa|bdf)$", re.IGNORECASE)


def classify(path, binary):
    if not path or path in ("[heap]",) or path.startswith("[anon"):
        return "heap and anonymous"
    if path.startswith("[stack"):
        return "stack"
    if path.startswith("["):  # [vdso], [vvar], [vsyscall]
        return "other files"
    if path == binary:
        return "program binary"
    if "/qt6/plugins/" in path:
        return "Qt plugins"
    if "/libQt6" in path:
        return "Qt libraries"
    if ".so" in path:
        return "other libraries"
    if FONT.search(path) or "/fontconfig/" in path:
        return "fonts"
    if path.startswith(("/memfd:", "/SYSV", "/dev/shm")):
        return "X shared memory (window buffers)"
    return "other files"


def read_smaps(pid, binary):
    """{class: {field: kB}}, {path: {field: kB}}"""
    by_class = {c: collections.Counter() for c in CLASSES}
    by_path = collections.defaultdict(collections.Counter)
    path = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            m = MAPPING.match(line)
            if m:
                path = m.group(1).strip()
                continue
            key, _, rest = line.partition(":")
            if key in FIELDS:
                kb = int(rest.split()[0])
                by_class[classify(path, binary)][key] += kb
                by_path[path or "[anon]"][key] += kb
    return by_class, by_path


def start(command):
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop(process):
    process.terminate()  # nothing if it has ended
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def mb(kb):
    return kb / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--settle", type=float, default=12.0)
    parser.add_argument("--json")
    args = parser.parse_args()
    runs = []
    for named_command in (args.program, args.floor):
        name, _, command = named_command.partition("=")
        runs.append((name, command.split()))

    processes = [start(command) for _, command in runs]
    try:
        for (name, command), process in zip(runs, processes):
            desktop.wait_until(lambda p=process: desktop.find_windows(pid=p.pid, visible=True), 20,
                               message=f"a visible window of {name}")
        # A deliberate pause, not a wait for a condition: the figures are
        # those of the programs at rest, once their start-up is over.
        time.sleep(args.settle)
        results = []
        for (name, command), process in zip(runs, processes):
            if process.poll() is not None:
                sys.exit(f"{name}: ended before it was measured")
            binary = os.path.realpath(command[0])
            by_class, by_path = read_smaps(process.pid, binary)
            results.append((name, by_class, by_path))
    finally:
        for process in processes:
            stop(process)

    (ours, ours_class, ours_path), (floor, floor_class, floor_path) = results
    width = max(len(c) for c in CLASSES) + 2
    print(f"resident memory at rest, {args.settle:.0f} s after the first window showed; "
          f"MB (RSS / PSS / private dirty)")
    print(f"{'':<{width}}{ours:>26}{floor:>26}{'RSS more':>10}")
    totals = {}
    for name, by_class in ((ours, ours_class), (floor, floor_class)):
        totals[name] = collections.Counter()
        for c in CLASSES:
            totals[name].update(by_class[c])

    def row(label, a, b):
        cells = [f"{mb(x['Rss']):6.2f} / {mb(x['Pss']):5.2f} / {mb(x['Private_Dirty']):5.2f}"
                 for x in (a, b)]
        print(f"{label:<{width}}{cells[0]:>26}{cells[1]:>26}{mb(a['Rss'] - b['Rss']):+10.2f}")

    for c in CLASSES:
        row(c, ours_class[c], floor_class[c])
    row("total", totals[ours], totals[floor])
    ratio = totals[ours]["Rss"] / totals[floor]["Rss"]
    verdict = "within" if ratio <= GOAL else "above"
    print(f"RSS {mb(totals[ours]['Rss']):.1f} MB is {ratio:.3f} times the floor's "
          f"{mb(totals[floor]['Rss']):.1f} MB ({verdict} the goal of {GOAL})")

    print("\nwhere the difference lives (RSS kB, mappings differing by 32 kB or more):")
    differences = []
    for path in set(ours_path) | set(floor_path):
        a, b = ours_path[path]["Rss"], floor_path[path]["Rss"]
        if abs(a - b) >= 32:
            differences.append((a - b, a, b, path))
    for delta, a, b, path in sorted(differences, key=lambda d: -abs(d[0])):
        print(f"  {delta:+6d}  {a:6d} {b:6d}  {path}")

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"program": ours, "floor": floor, "ratio": ratio,
                       "classes": {name: {c: dict(by_class[c]) for c in CLASSES}
                                   for name, by_class in ((ours, ours_class),
                                                          (floor, floor_class))},
                       "totals": {name: dict(t) for name, t in totals.items()}}, f)


if __name__ == "__main__":
    main()
