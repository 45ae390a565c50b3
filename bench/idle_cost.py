"""Idle cost of a running desktop program: CPU time and context switches of
all its threads over a window of time, and its resident memory.

    idle_cost.py --label NAME [--settle S] [--seconds S] [--json FILE] -- CMD ARG...

Starts CMD in the current X desktop, waits for its first visible window, lets
it settle (the pop-up's slide is over 2.5 s after start), then reads
/proc/PID/task/*/schedstat (first field: ns on the CPU) and the voluntary and
non-voluntary context switches of every thread at the start and end of the
window. Prints the figures per thread and in total, scaled to one minute.
"""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402


def read_tasks(pid):
    """{tid: (name, cpu_ns, switches)} for every thread of pid."""
    tasks = {}
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/schedstat") as f:
                cpu = int(f.read().split()[0])
            with open(f"{base}/{tid}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"{base}/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            continue  # the thread ended between listing and reading
        tasks[int(tid)] = (name, cpu, switches)
    return tasks


def memory(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])  # kB
    # Resident pages shared with other processes (libraries, fonts) count in
    # full in VmRSS; Pss shares them out, Private_Dirty is the program's own.
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Pss", "Private_Dirty"):
                values[key] = int(rest.split()[0])
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--label", required=True)
    parser.add_argument("--settle", type=float, default=4.0)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--json")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        desktop.wait_until(lambda: desktop.find_windows(pid=process.pid, visible=True), 20,
                           message=f"a visible window of {command[0]}")
        # A deliberate pause, not a wait for a condition: the figures are
        # those of the program once its start-up work is over.
        time.sleep(args.settle)

        before = read_tasks(process.pid)
        t0 = time.monotonic()
        time.sleep(args.seconds)
        after = read_tasks(process.pid)
        elapsed = time.monotonic() - t0
        mem = memory(process.pid)
        if process.poll() is not None:
            sys.exit(f"{args.label}: the program ended during the measurement")
    finally:
        desktop.end_process(process)

    scale = 60.0 / elapsed
    threads = []
    for tid, (name, cpu, switches) in sorted(after.items()):
        _, cpu0, switches0 = before.get(tid, (name, 0, 0))
        threads.append({"tid": tid, "name": name,
                        "cpu_ms_per_min": (cpu - cpu0) / 1e6 * scale,
                        "switches_per_min": (switches - switches0) * scale})
    gone = [before[t][0] for t in before if t not in after]
    result = {
        "label": args.label,
        "seconds": elapsed,
        "cpu_ms_per_min": sum(t["cpu_ms_per_min"] for t in threads),
        "switches_per_min": sum(t["switches_per_min"] for t in threads),
        "rss_mb": mem.get("VmRSS", 0) / 1024,
        "hwm_mb": mem.get("VmHWM", 0) / 1024,
        "pss_mb": mem.get("Pss", 0) / 1024,
        "private_dirty_mb": mem.get("Private_Dirty", 0) / 1024,
        "threads": threads,
        "threads_gone": gone,
    }
    print(f"{args.label}: {elapsed:.1f} s, {result['cpu_ms_per_min']:.1f} ms CPU/min, "
          f"{result['switches_per_min']:.0f} switches/min, RSS {result['rss_mb']:.1f} MB "
          f"(PSS {result['pss_mb']:.1f}, private dirty {result['private_dirty_mb']:.1f})")
    for t in threads:
        print(f"    {t['name']:<16} tid {t['tid']:<8} {t['cpu_ms_per_min']:8.2f} ms/min "
              f"{t['switches_per_min']:7.0f} switches/min")
    if gone:
        print(f"    threads that ended during the window (not counted): {', '.join(gone)}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f)


if __name__ == "__main__":
    main()
