"""Start-up time of the real program beside a bare Qt program, measured from
outside in the current X desktop: from the moment the program is started to
the window manager's MapNotify of its window, and to the first drawing in
that window (the X server's DamageNotify for it), each stamped with the wall
clock by a watcher subscribed before the start. Run inside
scripts/desktop-session.sh.

Both are given because they tell different things. A frameless window, as
Velmora's main window is, shows nothing on the screen until the program has
drawn into it; and a bare label window maps before it has looked up a single
font, leaving the whole text set-up to the first paint, while a window with
line edits lays their text out as they are built, before it maps.

    startup_bench.py --velmora BIN --bare BIN [--form BIN] [--variant NAME=BIN]...
                     [--runs N] [--mode warm|cold] [--json FILE]

--form    also the bare form (bare_form.cpp): the bare program with the main
          window's layout in plain Qt controls in place of its label. It
          tells how much of the difference to the bare label the window's
          controls make in Qt itself, and how much the program adds to them.

--variant another build of the program (with a speed device taken out,
          say), started in the same turns. Each run pairs its start with
          the program's of the same turn; the median of the paired
          differences is printed with a 90 % interval (bootstrap), which
          tells a device's gain from the noise.

warm      the programs started N times each, in turn (which one goes first
          turns too); the page cache holds whatever earlier runs left there.
cold      the same, but before every start the pages of every file any of
          the programs maps (libraries, plugins, fonts, font caches, the
          programs themselves) are dropped from the page cache where no
          other process maps them (posix_fadvise DONTNEED, which needs no
          privileges).

The hand-over to a running program is handover_time.py's.
"""

import argparse
import json
import os
import random
import select
import statistics
import subprocess
import sys
import threading
import time

from Xlib import X, display as xdisplay
from Xlib.ext import damage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402

VELMORA_TITLE = "Velmora"
BARE_TITLE = "bare-startup"
FORM_TITLE = "bare-form"
PAUSE = 0.5  # between runs, so that each start finds the desktop at rest


def program_env():
    env = dict(os.environ)
    # Both programs see the same environment: no accessibility forced on.
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    return env


def is_main_window(client, title, pid):
    if desktop.wm_name(client) != title or desktop.window_pid(client) != pid:
        return False
    # Velmora's pop-up carries the program's name too; it is never mapped at
    # start, but say which window is meant.
    return desktop.geometry(client).width > 200 or title in (BARE_TITLE, FORM_TITLE)


class DrawWatcher:
    """Stamps, with the wall clock, the first drawing in every top-level
    window created while it runs. Each new window is watched from its
    CreateNotify, well before it can be mapped and exposed; a window whose
    watch began only after its MapNotify is left out rather than stamped
    late.

    It keeps a connection and a thread of its own beside MapWatcher's: that
    one reads properties of each mapped window, round trips during which
    its events wait unread, and a drawing stamped on the same connection
    came 15-25 ms late."""

    def __init__(self):
        self._display = xdisplay.Display()
        # A window gone before its watch began is simply not watched.
        self._display.set_error_handler(lambda *error: None)
        self._display.damage_query_version()
        self._display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._display.sync()
        self._watched = {}
        self._drawn = {}
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def close(self):
        self._stop.set()
        self._thread.join(5)
        self._display.close()

    def drawn(self, window, mapped):
        """Wall-clock time of the window's first drawing, or None; mapped
        is the wall-clock time of its MapNotify."""
        with self._lock:
            watched = self._watched.get(window)
            if watched is None or watched > mapped:
                return None
            return self._drawn.get(window)

    def _run(self):
        d = self._display
        while not self._stop.is_set():
            if not d.pending_events():
                select.select([d.fileno()], [], [], 0.02)
                if not d.pending_events():
                    continue
            event = d.next_event()
            stamp = time.time()
            if event.type == X.CreateNotify:
                event.window.damage_create(damage.DamageReportNonEmpty)
                d.flush()
                with self._lock:
                    self._watched[event.window.id] = stamp
            elif event.type == d.extension_event.DamageNotify:
                with self._lock:
                    self._drawn.setdefault(event.drawable.id, stamp)


def start_to_map(binary, title, draw_timeout=5.0):
    """Seconds from the start of binary to the MapNotify of its window and
    to its first drawing (None if none was seen), and the running
    process."""
    drawing = DrawWatcher()
    try:
        with desktop.MapWatcher() as watcher:
            t0 = time.time()
            process = subprocess.Popen([binary], env=program_env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                event = watcher.wait_for(
                    lambda e: is_main_window(e.client, title, process.pid), timeout=30)
            except desktop.WaitTimeout:
                desktop.end_process(process)
                raise
        drawn = None
        deadline = time.time() + draw_timeout
        while drawn is None and time.time() < deadline:
            drawn = drawing.drawn(event.client, event.time)
            if drawn is None:
                time.sleep(0.005)
    finally:
        drawing.close()
    return event.time - t0, (drawn - t0 if drawn is not None else None), process


def mapped_files(pid):
    files = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split(None, 5)
            if len(parts) == 6 and parts[4] != "0" and parts[5].startswith("/"):
                path = parts[5].strip()
                if not path.endswith("(deleted)"):
                    files.add(path)
    return files


def evict(paths):
    for path in paths:
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def resident_share(path):
    """The share of a file's pages in the page cache (0..1), or None."""
    try:
        out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES,SIZE", path],
                             capture_output=True, text=True, check=True).stdout.split()
        return int(out[0]) / max(1, int(out[1]))
    except (OSError, subprocess.CalledProcessError, IndexError, ValueError):
        return None


def summary(values):
    ms = [v * 1000 for v in values]
    return {"runs": len(ms), "min": min(ms), "median": statistics.median(ms), "max": max(ms),
            "all": ms}


def print_row(name, s):
    print(f"  {name:<22} {s['runs']:>4} {s['median']:9.1f} {s['min']:9.1f} {s['max']:9.1f}")


def header(title):
    print(title)
    print(f"  {'program':<22} {'runs':>4} {'median':>9} {'min':>9} {'max':>9}   (ms)")


def print_ratios(results):
    for over, under in (("velmora", "bare Qt"), ("bare form", "bare Qt"), ("velmora", "bare form")):
        if over in results and under in results:
            ratio = results[over]["median"] / results[under]["median"]
            print(f"  {over} / {under}, medians: {ratio:.2f}")


def paired_difference(ours, other, resamples=2000):
    """Median of other - ours over the runs where both were seen (ms), with
    a 90 % bootstrap interval of that median."""
    pairs = [(b - a) * 1000 for a, b in zip(ours, other) if a is not None and b is not None]
    if not pairs:
        return None
    rng = random.Random(1)
    medians = sorted(statistics.median(rng.choices(pairs, k=len(pairs)))
                     for _ in range(resamples))
    return {"pairs": len(pairs), "median": statistics.median(pairs),
            "low": medians[int(0.05 * resamples)], "high": medians[int(0.95 * resamples) - 1]}


def print_differences(per_run, variants):
    for name in variants:
        d = paired_difference(per_run["velmora"], per_run[name])
        if d:
            print(f"  {name} - velmora, {d['pairs']} pairs: median {d['median']:+.1f} ms, "
                  f"90 % interval {d['low']:+.1f} to {d['high']:+.1f} ms")


def run_starts(args, cold):
    programs = [("velmora", args.velmora, VELMORA_TITLE), ("bare Qt", args.bare, BARE_TITLE)]
    if args.form:
        programs.append(("bare form", args.form, FORM_TITLE))
    for variant in args.variant:
        name, _, binary = variant.partition("=")
        programs.append((name, binary, VELMORA_TITLE))
    files = set()
    if cold:
        # What each program maps once it is up: its libraries, plugins, fonts
        # and the font caches.
        for _, binary, title in programs:
            _, _, process = start_to_map(binary, title)
            time.sleep(1.0)
            files |= mapped_files(process.pid)
            desktop.end_process(process)
        print(f"cold starts: {len(files)} mapped files dropped from the page cache before each start")
    times = {name: [] for name, *_ in programs}
    drawn = {name: [] for name, *_ in programs}
    checked = False
    for run in range(args.runs):
        turn = run % len(programs)
        order = programs[turn:] + programs[:turn]
        for name, binary, title in order:
            if cold:
                evict(files)
                if not checked:
                    share = resident_share(args.velmora)
                    if share is not None:
                        print(f"  after dropping: {share:.0%} of the program's file in the page cache")
                    checked = True
            time.sleep(PAUSE)
            elapsed, first_drawing, process = start_to_map(binary, title)
            times[name].append(elapsed)
            drawn[name].append(first_drawing)
            desktop.end_process(process)
    return times, drawn


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velmora", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--form")
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=BINARY")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--mode", choices=("warm", "cold"), default="warm")
    parser.add_argument("--json")
    args = parser.parse_args()

    times, drawings = run_starts(args, cold=args.mode == "cold")
    results = {name: summary(values) for name, values in times.items()}
    drawn = {name: summary([v for v in values if v is not None])
             for name, values in drawings.items() if any(v is not None for v in values)}
    variants = [v.partition("=")[0] for v in args.variant]
    header(f"{args.mode.capitalize()} start to the window mapped, {args.runs} runs each, in turn")
    for name, s in results.items():
        print_row(name, s)
    print_ratios(results)
    print_differences(times, variants)
    print(f"{args.mode.capitalize()} start to the window's first drawing, same starts")
    for name, s in drawn.items():
        print_row(name, s)
    print_ratios(drawn)
    print_differences(drawings, variants)
    print(f"  load average: {open('/proc/loadavg').read().split()[:3]} on {os.cpu_count()} CPUs")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"mode": args.mode, "results": results, "drawn": drawn}, f, indent=1)


if __name__ == "__main__":
    main()
