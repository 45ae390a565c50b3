"""Summarises the clock benchmark: the clock text's lag after each second's
boundary (from probe records) beside a bare process woken at the same
boundaries, and the idle costs (from idle_cost.py) beside the floor's.

    clock_report.py --lag NAME=RECORDS[:WAKES] ... --idle JSON ... [--floor JSON]

WAKES: how late a bare process (bench-wake-baseline) woke at each second
boundary while that lag run went on, the machine's own noise in those
seconds; the lag is then also given as its excess over the bare wake-up in
the same second. --floor: the idle run the others are measured against.
"""

import argparse
import json
import math
import time


def boundary_of(t_ns, text):
    """The start (ns) of the second, at most a few seconds before t_ns, whose
    local clock text has the digits of text; None when there is none."""
    digits = "".join(c for c in text if c.isdigit())
    second = t_ns // 1_000_000_000
    for k in range(second, second - 5, -1):
        if time.strftime("%H%M%S", time.localtime(k)) == digits:
            return k * 1_000_000_000
    return None


def read_lags(path):
    """For every text change but the first (written at start-up, not at a
    second's turn): its second, its lag in ms, and the lag split where the
    records allow into the wake-up (boundary to the socket activation that
    delivered it), the work before the panel's repaint began, and the repaint
    with its flush (None for a part whose stamp is missing); and how many
    changes named no recent second."""
    texts, stamps = [], {"paint": [], "wake": []}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3 and fields[0] == "text":
                texts.append((int(fields[1]), fields[2]))
            elif len(fields) == 3 and fields[0] in stamps:
                stamps[fields[0]].append(int(fields[1]))
    changes, unmatched = [], 0
    for t, text in texts[1:]:
        b = boundary_of(t, text)
        if b is None:
            unmatched += 1
            continue
        painted = [p for p in stamps["paint"] if b <= p <= t]
        paint = painted[-1] if painted else None
        woke = [w for w in stamps["wake"] if b <= w <= (paint or t)]
        wake = woke[-1] if woke else None
        split = (None if wake is None else (wake - b) / 1e6,
                 None if paint is None else (paint - (wake or b)) / 1e6,
                 None if paint is None else (t - paint) / 1e6)
        changes.append((b // 1_000_000_000, (t - b) / 1e6, split))
    return changes, unmatched


def read_wakes(path):
    """{second: how late the bare process woke at its start, in ms}"""
    late = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 2:
                late[int(fields[0])] = int(fields[1]) / 1e6
    return late


def percentile(values, p):
    """Nearest rank: the smallest value with at least p of all at or below it."""
    ordered = sorted(values)
    return ordered[max(1, math.ceil(p * len(ordered))) - 1]


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return (ordered[(n - 1) // 2] + ordered[n // 2]) / 2


def row(name, values, note=""):
    print(f"  {name:<44} {len(values):>7} {median(values):8.3f} {percentile(values, 0.99):8.3f} "
          f"{max(values):8.3f}  {note}")


def report_lags(items):
    print("Clock text lag after the true second boundary (ms; text change, panel repainted"
          " and flushed to X)")
    print(f"  {'clock':<44} {'changes':>7} {'median':>8} {'p99':>8} {'max':>8}")
    for item in items:
        name, _, paths = item.partition("=")
        records, _, wakes_path = paths.partition(":")
        changes, unmatched = read_lags(records)
        if not changes:
            print(f"  {name:<44} no records")
            continue
        lags = [lag for _, lag, _ in changes]
        row(name, lags, f"({unmatched} named no recent second)" if unmatched else "")
        if wakes_path:
            late = read_wakes(wakes_path)
            same = [(lag, late[s]) for s, lag, _ in changes if s in late]
            if same:
                bare = [b for _, b in same]
                excess = [lag - b for lag, b in same]
                row("  bare process woken at the same seconds", bare)
                row("  excess over the bare wake-up, same second", excess)
                print(f"  {'':<44} {'':>7} {median(lags) - median(bare):8.3f} "
                      f"{percentile(lags, 0.99) - percentile(bare, 0.99):8.3f} {'':>8}  "
                      "difference of the two distributions")
        labels = ("wake-up delivered (socket activation)",
                  "then to the repaint: dispatch, time, text",
                  "then the repaint and its flush to X")
        for i, label in enumerate(labels):
            values = [split[i] for _, _, split in changes if split[i] is not None]
            if values:
                row("  " + label, values)
    print("  (goal: within 0.5 ms (median) and 1 ms (p99) of the bare process)")


def report_idle(paths, floor_path):
    runs = []
    for path in paths + ([floor_path] if floor_path else []):
        with open(path) as f:
            runs.append(json.load(f))
    floor = runs[-1] if floor_path else None
    print()
    print("Idle cost over all threads, scaled to one minute (after the start-up settled)")
    print(f"  {'program':<44} {'window s':>8} {'CPU ms':>8} {'switches':>8} {'RSS MB':>7} "
          f"{'PSS MB':>7} {'own MB':>7}")
    for r in runs:
        print(f"  {r['label']:<44} {r['seconds']:8.1f} {r['cpu_ms_per_min']:8.1f} "
              f"{r['switches_per_min']:8.0f} {r['rss_mb']:7.1f} {r['pss_mb']:7.1f} "
              f"{r['private_dirty_mb']:7.1f}")
    if floor:
        for r in runs[:-1]:
            ratio = [r[k] / floor[k] if floor[k] else float("nan")
                     for k in ("cpu_ms_per_min", "switches_per_min", "rss_mb")]
            print(f"  {r['label'] + ' / floor':<44} {'':>8} {ratio[0]:8.2f} {ratio[1]:8.2f} "
                  f"{ratio[2]:7.2f}")
        print("  (goals: CPU and switches at the floor, RSS at most 1.2 times the floor's;"
              " own = private dirty pages)")
    for r in runs:
        print(f"  {r['label']} by thread:")
        for t in r["threads"]:
            print(f"    {t['name']:<18} {t['cpu_ms_per_min']:8.2f} ms {t['switches_per_min']:6.0f}"
                  " switches")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lag", action="append", default=[], metavar="NAME=RECORDS[:WAKES]")
    parser.add_argument("--idle", action="append", default=[], metavar="JSON")
    parser.add_argument("--floor", metavar="JSON")
    args = parser.parse_args()
    if args.lag:
        report_lags(args.lag)
    if args.idle or args.floor:
        report_idle(args.idle, args.floor)


if __name__ == "__main__":
    main()
