"""Hand-over time of a second start: from the exec of `velmora` while one
runs to that start's exit, and to the running program's main window mapped
on the X server (MapNotify, stamped with the wall clock), with the window
hidden by 托盤 and minimised. Beside them, measured in the same run: a bare
Qt program's start to its window's MapNotify (the floor a start that opened
the display would not go below), and the first start of Velmora itself.
Run inside scripts/desktop-session.sh with VELMORA_BINARY set.

    handover_time.py --bare BARE_QT_PROGRAM [--rounds N] [--json FILE]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402
import test_tray as tray  # noqa: E402


# The wall clock just before the exec and just after the exit, and the exit code.
STAMPED = 'date +%s%N; "$0" >/dev/null 2>&1; code=$?; date +%s%N; echo $code'


def start_to_map(command):
    """Seconds from the exec of a program to its first window's MapNotify."""
    with desktop.MapWatcher() as watcher:
        started = time.time()
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            event = watcher.wait_for(lambda e: desktop.window_pid(e.client) == process.pid, 30)
        finally:
            process.kill()
            process.wait()
    return event.time - started


def hand_over(main, put_away):
    """Puts the main window away, starts the program again: (seconds to the
    second start's exit, seconds to the main window's MapNotify)."""
    put_away(main)
    with desktop.MapWatcher() as watcher:
        # Stamped by a shell around the exec rather than here, where the
        # watcher's thread may hold the interpreter when the start ends.
        result = subprocess.run(["/bin/sh", "-c", STAMPED, desktop.binary()],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=60)
        event = watcher.wait_for(lambda e: e.client == main, 30)
    started, ended, code = (int(field) for field in result.stdout.split())
    started, ended = started / 1e9, ended / 1e9
    if code != 0:
        raise RuntimeError(f"the second start ended with {code}")
    desktop.wait_until(lambda: desktop.shown_and_active(main), 10,
                       message="the main window back and active")
    return ended - started, event.time - started


def hide(main):
    desktop.click(*tray.TRAY_BUTTON)
    desktop.wait_until(lambda: not desktop.is_viewable(main), 5, message="hidden")


def minimise(main):
    tray.minimise(main)
    desktop.wait_until(lambda: tray.is_minimised(main) and not desktop.is_viewable(main), 5,
                       message="minimised")


def summary(values):
    ms = [v * 1000 for v in values]
    return {"median": statistics.median(ms), "min": min(ms), "max": max(ms), "runs": ms}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bare", required=True)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--json")
    args = parser.parse_args()

    figures = {"bare Qt program: exec to its window mapped (floor)":
               summary([start_to_map([args.bare]) for _ in range(args.rounds)]),
               "velmora first start: exec to its window mapped":
               summary([start_to_map([desktop.binary()]) for _ in range(args.rounds)])}

    app = desktop.start_velmora()
    main_window = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=30)
    tray.tray_icon(app.pid, timeout=30)
    desktop.wait_until(lambda: desktop.shown_and_active(main_window), 10)
    for name, put_away in (("hidden by 托盤", hide), ("minimised", minimise)):
        runs = [hand_over(main_window, put_away) for _ in range(args.rounds)]
        figures[f"second start, window {name}: exec to exit"] = summary([r[0] for r in runs])
        figures[f"second start, window {name}: exec to the window mapped"] = \
            summary([r[1] for r in runs])
    app.stop()

    width = max(map(len, figures))
    print(f"{'':{width}}  median     min     max  (ms, {args.rounds} runs each)")
    for name, f in figures.items():
        print(f"{name:{width}}  {f['median']:6.1f}  {f['min']:6.1f}  {f['max']:6.1f}")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out, indent=1, ensure_ascii=False)


if __name__ == "__main__":
    main()
