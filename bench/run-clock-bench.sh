#!/usr/bin/env bash
# Clock benchmark: the clock text's lag after each true second boundary, and
# the program's idle cost (CPU time, context switches of all threads, resident
# memory), each printed beside the same figures for the clock polled every
# millisecond and for a bare Qt window that repaints one label once a second,
# all measured in this run inside a private X desktop. A bare process waking
# at the same second boundaries shows the machine's own noise beside the lag.
#
#   bench/run-clock-bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/ (configured and built here when needed).
# LAG_SECONDS (default 40) and IDLE_SECONDS (default 60) set the windows.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ ${1:-} == --inside ]]; then
    build=$2 out=$3
    lag=${LAG_SECONDS:-40} idle=${IDLE_SECONDS:-60}
    py=/usr/bin/python3
    # Beside each lag run, a bare process waking at the same second
    # boundaries shows how late the machine itself let anything run.
    echo "lag: velmora-probe, ${lag} s"
    "$build/bench/bench-wake-baseline" "$out/wake-ours.txt" &
    wake=$!
    VELMORA_BENCH_OUT=$out/lag-ours.txt VELMORA_BENCH_SECONDS=$lag \
        "$build/bench/velmora-probe" >"$out/probe-ours.log" 2>&1
    kill "$wake"
    echo "lag: velmora-probe-poll, ${lag} s"
    "$build/bench/bench-wake-baseline" "$out/wake-poll.txt" &
    wake=$!
    VELMORA_BENCH_OUT=$out/lag-poll.txt VELMORA_BENCH_SECONDS=$lag \
        "$build/bench/velmora-probe-poll" >"$out/probe-poll.log" 2>&1
    kill "$wake"
    # Idle begins once the pop-up's slide is over and the carets have
    # stopped blinking (10 s after the last input).
    settle=12
    echo "idle: ${idle} s each, after ${settle} s"
    "$py" "$here/idle_cost.py" --label "velmora" --settle "$settle" --seconds "$idle" \
        --json "$out/idle-ours.json" -- "$build/app/velmora"
    "$py" "$here/idle_cost.py" --label "velmora, 1 ms poll (baseline)" --settle "$settle" --seconds "$idle" \
        --json "$out/idle-poll.json" -- "$build/bench/velmora-poll"
    "$py" "$here/idle_cost.py" --label "bare Qt label, 1 s repaint (floor)" --settle "$settle" --seconds "$idle" \
        --json "$out/idle-bare.json" -- "$build/bench/bench-bare-label"
    echo
    echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
    "$py" "$here/clock_report.py" \
        --lag "velmora (timerfd, one wake a second)=$out/lag-ours.txt:$out/wake-ours.txt" \
        --lag "velmora, 1 ms poll (baseline)=$out/lag-poll.txt:$out/wake-poll.txt" \
        --idle "$out/idle-ours.json" --idle "$out/idle-poll.json" --floor "$out/idle-bare.json"
    exit 0
fi

build=$(realpath -m "${1:-$root/build}")
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora velmora-probe velmora-probe-poll velmora-poll \
    bench-bare-label bench-wake-baseline >/dev/null

out=$(mktemp -d /tmp/velmora-clock-bench.XXXXXX)
echo "records in $out; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/desktop-session.sh" "$here/run-clock-bench.sh" --inside "$build" "$out"
