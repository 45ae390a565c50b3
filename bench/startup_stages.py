"""Where a start's time goes, stage by stage, in Velmora and in the bare Qt
program side by side: the main thread's path from exec to its request to
map the window, cut at a few functions each program passes once. Run inside
scripts/desktop-session.sh, as root (perf's user-space probes):

    startup_stages.py --velmora BIN --bare BIN [--runs N]

Each function is a perf uprobe, stamped with CLOCK_MONOTONIC by the kernel
as the main thread enters or leaves it; the start is the exec. The probes
cost about a microsecond each and are removed at the end. The map request
(xcb_map_window) is not the MapNotify that startup_bench.py times: the
window manager's share comes after it. This tells where the program's
share goes, and how much of it the bare program pays too.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402

from startup_bench import PAUSE, program_env  # noqa: E402

GROUP = "velstages"
SHOWN_FOR = 1.0  # seconds each start runs: long enough to have mapped

# (event, library key, symbol as nm -C prints it, up to its parameters, on return)
PROBES = [
    ("program", "program", "runVelmora", False),
    ("bus", "program", "SessionBus::open", False),
    ("bus_done", "program", "SessionBus::open", True),
    ("instance", "program", "SingleInstance::start", False),
    ("instance_done", "program", "SingleInstance::start", True),
    ("layout", "program", "TForm1::TForm1", False),
    ("layout_done", "program", "TForm1::TForm1", True),
    ("show", "program", "TForm1::showAtDesignPlace", False),
    ("application", "widgets", "QApplication::QApplication", False),
    ("application_done", "widgets", "QApplication::QApplication", True),
    ("map", "xcb", "xcb_map_window", False),
]

# Stages as (label, from event, to event), in the order a start passes them.
STAGES = {
    "velmora": [
        ("libraries loaded", "exec", "program"),
        ("display chosen", "program", "bus"),
        ("session bus asked", "bus", "bus_done"),
        ("until the application object", "bus_done", "application"),
        ("QApplication constructor", "application", "application_done"),
        ("until one Velmora is asked", "application_done", "instance"),
        ("one Velmora a session", "instance", "instance_done"),
        ("until the main window", "instance_done", "layout"),
        ("main window built", "layout", "layout_done"),
        ("pop-up and the rest", "layout_done", "show"),
        ("show until map request", "show", "map"),
    ],
    "bare Qt": [
        ("libraries loaded", "exec", "application"),
        ("QApplication constructor", "application", "application_done"),
        ("tray icon, label, show", "application_done", "map"),
    ],
}


def linked_library(binary, soname):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.strip().startswith(soname):
            return os.path.realpath(line.split("=>")[1].split("(")[0].strip())
    raise SystemExit(f"{binary} does not link {soname}")


def symbol_address(library, name):
    """The address of the first definition of `name` (a C++ name without its
    parameters) in `library`'s symbol table, else its dynamic one."""
    for dynamic in (False, True):
        command = ["nm", "-C", "--defined-only"] + (["-D"] if dynamic else []) + [library]
        out = subprocess.run(command, capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1] in "tT" and not parts[2].endswith("[clone .cold]"):
                if parts[2] == name or parts[2].startswith(name + "("):
                    return int(parts[0], 16)
    raise SystemExit(f"no {name} in {library}")


def perf(*args, **kwargs):
    return subprocess.run(["perf", *args], check=True, **kwargs)


def add_probes(libraries):
    for event, key, name, on_return in PROBES:
        where = f"{symbol_address(libraries[key], name):#x}" + ("%return" if on_return else "")
        perf("probe", "-q", "-x", libraries[key], "-a", f"{GROUP}:{event}={where}",
             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def remove_probes():
    subprocess.run(["perf", "probe", "-q", "-d", f"{GROUP}:*"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_starts(programs, runs):
    """Starts each program `runs` times, alternating; the pids in start order."""
    started = []
    for i in range(runs):
        order = programs if i % 2 == 0 else programs[::-1]
        for name, binary in order:
            time.sleep(PAUSE)
            process = subprocess.Popen([binary], env=program_env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(SHOWN_FOR)
            desktop.end_process(process)
            started.append((process.pid, name))
    return started


EVENT_LINE = re.compile(r"\s*.+?\s+(\d+)/(\d+)\s+([\d.]+):\s+(\S+):")


def first_events(script_output, pids):
    """Each started program's main thread's first time at each event, in ms."""
    events = {pid: {} for pid in pids}
    for line in script_output.splitlines():
        m = EVENT_LINE.match(line)
        if not m:
            continue
        pid, tid, seconds, event = int(m[1]), int(m[2]), float(m[3]), m[4]
        if pid not in events or tid != pid:
            continue
        name = "exec" if event == "sched:sched_process_exec" else event.split(":")[1]
        events[pid].setdefault(name.removesuffix("__return"), seconds * 1000)
    return events


def stage_times(started, events):
    per_program = {}
    for pid, name in started:
        marks = events.get(pid, {})
        stages = STAGES[name]
        if not all(a in marks and b in marks for _, a, b in stages):
            continue  # a start whose window never mapped, or a lost event
        times = per_program.setdefault(name, {"total": []})
        for label, a, b in stages:
            times.setdefault(label, []).append(marks[b] - marks[a])
        times["total"].append(marks["map"] - marks["exec"])
    return per_program


def report(per_program, runs):
    for name, stages in STAGES.items():
        times = per_program.get(name)
        if not times:
            print(f"{name}: no complete start")
            continue
        n = len(times["total"])
        print(f"{name}: {n} of {runs} starts, median ms (min-max)")
        for label, _, _ in stages:
            xs = times[label]
            print(f"  {label:34} {statistics.median(xs):7.2f}  ({min(xs):.2f}-{max(xs):.2f})")
        xs = times["total"]
        print(f"  {'exec to the map request':34} {statistics.median(xs):7.2f}  "
              f"({min(xs):.2f}-{max(xs):.2f})")
    if all(name in per_program for name in STAGES):
        ratio = (statistics.median(per_program["velmora"]["total"])
                 / statistics.median(per_program["bare Qt"]["total"]))
        print(f"velmora / bare Qt, medians of exec to the map request: {ratio:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--velmora", required=True, help="the program the build made")
    parser.add_argument("--bare", required=True, help="bench-bare-startup")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--json", help="write every start's stages here")
    args = parser.parse_args()
    if not shutil.which("perf") or not shutil.which("nm"):
        raise SystemExit("needs perf (package linux-perf) and nm (binutils)")
    if os.geteuid() != 0:
        raise SystemExit("perf's user-space probes need root")

    program = os.path.realpath(args.velmora)
    libraries = {
        "program": program,
        "widgets": linked_library(args.bare, "libQt6Widgets.so"),
        "xcb": linked_library(args.bare, "libxcb.so"),
    }

    remove_probes()
    add_probes(libraries)
    programs = [("velmora", program), ("bare Qt", os.path.realpath(args.bare))]
    with tempfile.TemporaryDirectory() as tmp:
        record = os.path.join(tmp, "perf.data")
        pids_file = os.path.join(tmp, "pids.json")
        try:
            # perf records while this same script, run again as its child,
            # makes the starts: every start's exec is then seen.
            perf("record", "-q", "-k", "mono", "-a", "-o", record,
                 "-e", f"{GROUP}:*", "-e", "sched:sched_process_exec", "--",
                 sys.executable, os.path.abspath(__file__), "--starts-only",
                 pids_file, str(args.runs), program, os.path.realpath(args.bare),
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            script = perf("script", "-i", record, "-F", "comm,pid,tid,time,event",
                          capture_output=True, text=True).stdout
        finally:
            remove_probes()
        with open(pids_file) as f:
            started = [tuple(x) for x in json.load(f)]
    per_program = stage_times(started, first_events(script, [pid for pid, _ in started]))
    report(per_program, args.runs)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(per_program, f, indent=1)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--starts-only":
        _, _, out, runs, velmora, bare = sys.argv
        with open(out, "w") as f:
            json.dump(run_starts([("velmora", velmora), ("bare Qt", bare)], int(runs)), f)
    else:
        main()
