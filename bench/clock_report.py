"""Summarises the clock benchmark: the clock text's lag after each second's
boundary (from probe records) and the idle costs (from idle_cost.py).

    clock_report.py --lag NAME=RECORDS ... [--wake NAME=FILE ...] --idle JSON ...

--wake: how late a bare process (bench-wake-baseline) woke at each second
boundary while a lag run went on: the machine's own noise in those seconds.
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
    second's turn): its lag in ms, and the part of it before the panel's
    repaint began (None when no repaint was recorded); and how many changes
    named no recent second."""
    texts, paints = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3 and fields[0] == "text":
                texts.append((int(fields[1]), fields[2]))
            elif len(fields) == 3 and fields[0] == "paint":
                paints.append(int(fields[1]))
    lags, before_paint, unmatched = [], [], 0
    for t, text in texts[1:]:
        b = boundary_of(t, text)
        if b is None:
            unmatched += 1
            continue
        lags.append((t - b) / 1e6)
        painted = [p for p in paints if b <= p <= t]
        before_paint.append((painted[-1] - b) / 1e6 if painted else None)
    return lags, before_paint, unmatched


def read_wakes(path):
    with open(path) as f:
        return [int(line.split()[1]) / 1e6 for line in f if len(line.split()) == 2]


def percentile(values, p):
    """Nearest rank: the smallest value with at least p of all at or below it."""
    ordered = sorted(values)
    return ordered[max(1, math.ceil(p * len(ordered))) - 1]


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return (ordered[(n - 1) // 2] + ordered[n // 2]) / 2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lag", action="append", default=[], metavar="NAME=RECORDS")
    parser.add_argument("--wake", action="append", default=[], metavar="NAME=FILE")
    parser.add_argument("--idle", action="append", default=[], metavar="JSON")
    args = parser.parse_args()

    if args.lag:
        print("Clock text lag after the true second boundary (ms; text change, panel repainted)")
        print(f"  {'clock':<40} {'changes':>7} {'median':>8} {'p99':>8} {'max':>8} "
              f"{'skipped':>7}")
        parts = []
        for item in args.lag:
            name, _, path = item.partition("=")
            lags, before_paint, unmatched = read_lags(path)
            if not lags:
                print(f"  {name:<40} no records")
                continue
            print(f"  {name:<40} {len(lags):>7} {median(lags):8.3f} {percentile(lags, 0.99):8.3f} "
                  f"{max(lags):8.3f} {unmatched:>7}")
            pairs = [(b, lag - b) for b, lag in zip(before_paint, lags) if b is not None]
            if pairs:
                parts.append((name, [p[0] for p in pairs], [p[1] for p in pairs]))
        for item in args.wake:
            name, _, path = item.partition("=")
            wakes = read_wakes(path)
            if wakes:
                print(f"  {name:<40} {len(wakes):>7} {median(wakes):8.3f} "
                      f"{percentile(wakes, 0.99):8.3f} {max(wakes):8.3f} {'':>7}")
        print("  (skipped: text changes that named no second of the last five; goal p99 <= 1 ms)")
        if parts:
            print("  of which: boundary to the panel's repaint beginning / the repaint itself")
            for name, wake, paint in parts:
                print(f"  {name:<40} {'':>7} {median(wake):8.3f} {percentile(wake, 0.99):8.3f} "
                      f"{max(wake):8.3f}   (wake, dispatch, text)")
                print(f"  {'':<40} {'':>7} {median(paint):8.3f} {percentile(paint, 0.99):8.3f} "
                      f"{max(paint):8.3f}   (repaint and flush to X)")

    if args.idle:
        print()
        print("Idle cost over all threads, scaled to one minute (after the start-up settled)")
        print(f"  {'program':<40} {'window s':>8} {'CPU ms':>8} {'switches':>8} {'RSS MB':>7} "
              f"{'PSS MB':>7} {'own MB':>7}")
        for path in args.idle:
            with open(path) as f:
                r = json.load(f)
            print(f"  {r['label']:<40} {r['seconds']:8.1f} {r['cpu_ms_per_min']:8.1f} "
                  f"{r['switches_per_min']:8.0f} {r['rss_mb']:7.1f} {r['pss_mb']:7.1f} "
                  f"{r['private_dirty_mb']:7.1f}")
        print("  (goals: CPU <= 30 ms and <= 300 switches per minute, RSS <= 30 MB;"
              " own = private dirty pages)")
        for path in args.idle:
            with open(path) as f:
                r = json.load(f)
            print(f"  {r['label']} by thread:")
            for t in r["threads"]:
                print(f"    {t['name']:<18} {t['cpu_ms_per_min']:8.2f} ms {t['switches_per_min']:6.0f}"
                      " switches")


if __name__ == "__main__":
    main()
