"""Firing lag of the real program: from the true boundary of a reminder's due
second to the pop-up being mapped on the X server, stamped with the wall
clock by a MapNotify watcher. Run inside scripts/desktop-session.sh with
VELMORA_BINARY set.

    firing_lag.py [--firings N] [--spacing S] [--json FILE] [--bare-popup BIN]

Acts as a person: types a time a few seconds ahead and a message into each
slot, presses its button, and after each firing reads the pop-up's text (to
check that the message arrived with it) and clicks the pop-up away.

With --bare-popup, a bare Qt program (bench-bare-popup) shows its own
frameless window of the pop-up's size at a whole second between each two of
the program's due seconds, and its lag to the MapNotify is set beside the
program's: the floor for a pop-up shown at a second boundary, measured in the
same run.
"""

import argparse
import atexit
import datetime
import json
import math
import statistics
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402

MAIN = desktop.MAIN_WINDOW
CLIENT = desktop.CLIENT
POPUP = desktop.Geometry(830, 615, 200, 150)
TIME_EDIT_Y = (24, 48, 73, 97, 121)


def time_edit(slot):
    return CLIENT.x + 81 + 60, CLIENT.y + TIME_EDIT_Y[slot - 1] + 8


def message_edit(slot):
    return CLIENT.x + 208 + 8 + 112, CLIENT.y + 24 * slot + 8


def slot_button(slot):
    return CLIENT.x + 448 + 8 + 20, CLIENT.y + 24 * slot + 8


def enter(point, text):
    desktop.click(*point)
    time.sleep(0.15)  # let the focus move before the keys arrive
    desktop.key("ctrl+a")
    desktop.type_text(text, delay_ms=5)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(1, math.ceil(p * len(ordered))) - 1]


def baseline_lateness(path):
    """How late the bare process woke at each second it saw, in ms."""
    late = {}
    with open(path) as f:
        for line in f:
            second, ns = line.split()
            late[int(second)] = int(ns) / 1e6
    return late


def print_baseline(results, path):
    late = baseline_lateness(path)
    values = [late[due] for due, *_ in results if due in late]
    if not values:
        return
    print()
    print("Baseline, same due seconds: a bare process waking at the boundary (ms)")
    print(f"  {'wakes':>7} {'median':>8} {'p99':>8} {'max':>8}")
    print(f"  {len(values):>7} {percentile(values, 0.5):8.3f} {percentile(values, 0.99):8.3f} "
          f"{max(values):8.3f}")
    noisy = sum(1 for v in values if v > 5)
    print(f"  ({noisy} of its wakes came more than 5 ms late)")


def print_split(results, path):
    """Where the lag goes: until the program has shown the pop-up (clock,
    due check, show), and from there until the X server exposed it to the
    program (window manager and X server)."""
    stamps = {"shown": [], "exposed": []}
    with open(path) as f:
        for line in f:
            kind, t, *_ = line.split()
            if kind in stamps:
                stamps[kind].append(int(t) / 1e9)
    ours, theirs = [], []
    for due, lag_ms, _ in results:
        shown = next((t for t in sorted(stamps["shown"]) if t >= due - 0.5), None)
        exposed = next((t for t in sorted(stamps["exposed"]) if shown and t >= shown), None)
        if shown is None or exposed is None:
            continue
        ours.append((shown - due) * 1000)
        theirs.append((exposed - shown) * 1000)
    if not ours:
        print("  (no show records to split the lag)")
        return
    print()
    print("Where it goes (ms)                         median      p99      max")
    for name, values in (("boundary to the program's show()", ours),
                         ("show() to the window exposed by X", theirs)):
        print(f"  {name:<38} {percentile(values, 0.5):8.3f} {percentile(values, 0.99):8.3f} "
              f"{max(values):8.3f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--firings", type=int, default=30)
    parser.add_argument("--spacing", type=int, default=2, help="seconds between due times")
    parser.add_argument("--json")
    parser.add_argument("--probe-records",
                        help="VELMORA_BINARY is velmora-probe: split the lag at the moment "
                             "the program showed the pop-up, from its records in this file")
    parser.add_argument("--bare-popup",
                        help="bench-bare-popup: show a bare pop-up between the program's due "
                             "seconds and set its lag beside the program's")
    parser.add_argument("--baseline",
                        help="bench-wake-baseline: run it alongside and show how late a bare "
                             "process woke at the same due seconds")
    args = parser.parse_args()

    baseline = None
    if args.baseline:
        baseline_file = tempfile.NamedTemporaryFile(prefix="velmora-wake-", suffix=".txt")
        baseline = subprocess.Popen([args.baseline, baseline_file.name])
        # Ended with the script, also when a wait times out: it would
        # otherwise go on waking every second long after the run.
        atexit.register(desktop.end_process, baseline)

    env = {}
    if args.probe_records:
        env = {"VELMORA_BENCH_OUT": args.probe_records, "VELMORA_BENCH_SECONDS": "0"}
    bare_popup = None
    bare_results = []  # (due, lag ms)
    if args.bare_popup:
        bare_popup = subprocess.Popen([args.bare_popup], stdin=subprocess.PIPE, text=True)
        atexit.register(desktop.end_process, bare_popup)
        # Between two of the program's firings, with time left on each side
        # for the program's pop-up to be read and clicked away.
        args.spacing = max(args.spacing, 4)
    app = desktop.start_velmora(env=env)
    window = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=20)
    desktop.wait_until(lambda: desktop.geometry(window) == MAIN, 10,
                       message="the main window at its place")
    time.sleep(3)  # the hidden pop-up slides to its resting place first

    def is_popup(event, pid=app.pid):
        g = desktop.geometry(event.client)
        return desktop.window_pid(event.client) == pid and g is not None \
            and (g.width, g.height) == (POPUP.width, POPUP.height)

    results = []  # (due, lag ms, message arrived)
    with desktop.MapWatcher() as watcher:
        while len(results) < args.firings:
            count = min(5, args.firings - len(results))
            # Arming takes about a second a slot: the first due time lies
            # beyond the last press.
            first = math.ceil(time.time() + 1.3 * count + 1.5)
            plan = []
            for slot in range(1, count + 1):
                due = first + args.spacing * (slot - 1)
                message = f"due {due} slot {slot}"
                enter(time_edit(slot), datetime.datetime.fromtimestamp(due).strftime("%H:%M:%S"))
                enter(message_edit(slot), message)
                desktop.click(*slot_button(slot))
                plan.append((slot, due, message))
                if bare_popup:
                    bare_popup.stdin.write(f"{due + args.spacing // 2} due {due} bare\n")
                    bare_popup.stdin.flush()
            if time.time() > first - 0.3:
                app.kill()
                sys.exit("arming took too long: the first slot may have been armed after its "
                         "second; try a larger lead")

            for slot, due, message in plan:
                event = watcher.wait_for(lambda e, due=due: e.time >= due - 0.5 and is_popup(e),
                                         timeout=due - time.time() + 5)
                lag_ms = (event.time - due) * 1000
                desktop.wait_until(lambda: desktop.active_window() == event.client, 5,
                                   message="the pop-up to be active")
                desktop.key("ctrl+a", "ctrl+c")
                text = desktop.wait_until(desktop.clipboard, 5, message="the copied text")
                arrived = text == message + "\n"
                results.append((due, lag_ms, arrived))
                bare = baseline_lateness(baseline_file.name).get(due) if baseline else None
                print(f"  slot {slot} due {datetime.datetime.fromtimestamp(due):%H:%M:%S}: "
                      f"mapped {lag_ms:7.3f} ms after the boundary"
                      f"{'' if bare is None else f' (bare process woke {bare:7.3f} ms late)'}"
                      f"{'' if arrived else f', text {text!r} instead of the message'}")
                desktop.click(POPUP.x + 100, POPUP.y + 75)
                desktop.wait_until(lambda: not desktop.is_viewable(event.client), 5,
                                   message="the pop-up to hide on a click")
                if bare_popup:
                    bare_due = due + args.spacing // 2
                    bare_event = watcher.wait_for(
                        lambda e, d=bare_due: e.time >= d - 0.5
                        and is_popup(e, bare_popup.pid),
                        timeout=bare_due - time.time() + 5)
                    bare_lag = (bare_event.time - bare_due) * 1000
                    bare_results.append((bare_due, bare_lag))
                    print(f"    bare pop-up due {datetime.datetime.fromtimestamp(bare_due):%H:%M:%S}: "
                          f"mapped {bare_lag:7.3f} ms after the boundary")

    app.stop()
    if bare_popup:
        bare_popup.stdin.close()
        bare_popup.wait(10)
    if baseline:
        baseline.terminate()
        baseline.wait()
        print_baseline(results, baseline_file.name)
    if args.probe_records:
        print_split(results, args.probe_records)
    lags = [lag for _, lag, _ in results]
    wrong = sum(1 for *_, arrived in results if not arrived)
    print()
    print("Firing lag: due second's boundary to the pop-up's MapNotify (ms)")
    print(f"  {'firings':>7} {'median':>8} {'p99':>8} {'max':>8} {'min':>8} {'wrong text':>10}")
    print(f"  {len(lags):>7} {percentile(lags, 0.5):8.3f} {percentile(lags, 0.99):8.3f} "
          f"{max(lags):8.3f} {min(lags):8.3f} {wrong:>10}")
    print("  (goal: p99 <= 15 ms; p99 is the nearest rank, with fewer than 100 firings the max)")
    bare_lags = [lag for _, lag in bare_results]
    if bare_lags:
        print(f"  {len(bare_lags):>7} {percentile(bare_lags, 0.5):8.3f} {percentile(bare_lags, 0.99):8.3f} "
              f"{max(bare_lags):8.3f} {min(bare_lags):8.3f}   bare pop-up, same run")
        print(f"  median over the bare pop-up's: "
              f"{statistics.median(lags) - statistics.median(bare_lags):+.3f} ms (goal: within 1 ms)")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"lags_ms": lags, "wrong_text": wrong, "bare_popup_lags_ms": bare_lags}, f)
    return 0 if wrong == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
