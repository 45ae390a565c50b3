#!/usr/bin/env bash
# Firing benchmark, in a private X desktop:
#
#  1. the firing lag of the real program: from a due second's true boundary
#     to the pop-up being mapped on the X server with its message, over
#     FIRINGS firings (default 30), acting as a person with xdotool; a probe
#     in the program stamps when it showed the pop-up, to split the lag, a
#     bare Qt pop-up shown at a whole second between each two firings gives
#     the floor for the same path in the same run, and a bare process waking
#     at each second boundary shows how late the machine itself let anything
#     run at the same due seconds;
#  2. how many due seconds are passed over, in an accelerated replay of DUE
#     due seconds (default 20000): our due check beside the free-running
#     1000 ms check read against a clock polled every millisecond. Both replay
#     timings recorded here in real time (RECORD_SECONDS, default 90).
#
#   bench/run-firing-bench.sh [BUILD_DIR]
#
# FIRING_ONLY=1 measures the firing lag alone (part 1).
#
# BUILD_DIR defaults to build/ (configured and built here when needed).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ ${1:-} == --inside ]]; then
    build=$2 out=$3
    seconds=${RECORD_SECONDS:-90}
    py=/usr/bin/python3
    if [[ -n ${FIRING_ONLY:-} ]]; then
        echo "firing lag: ${FIRINGS:-30} firings"
        VELMORA_BINARY=$build/bench/velmora-probe "$py" "$here/firing_lag.py" \
            --firings "${FIRINGS:-30}" --json "$out/firing-lag.json" \
            --probe-records "$out/firing-probe.txt" --baseline "$build/bench/bench-wake-baseline" \
            --bare-popup "$build/bench/bench-bare-popup"
        echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
        exit 0
    fi
    echo "recording our clock's ticks: velmora-probe, ${seconds} s"
    VELMORA_BENCH_OUT=$out/ours.txt VELMORA_BENCH_SECONDS=$seconds \
        "$build/bench/velmora-probe" >"$out/probe-ours.log" 2>&1
    echo "recording five free-running 1000 ms check timers: velmora-probe-poll, ${seconds} s"
    VELMORA_BENCH_OUT=$out/literal.txt VELMORA_BENCH_SECONDS=$seconds \
        VELMORA_BENCH_CHECK_TIMERS=5 \
        "$build/bench/velmora-probe-poll" >"$out/probe-poll.log" 2>&1
    echo "firing lag: ${FIRINGS:-30} firings"
    VELMORA_BINARY=$build/bench/velmora-probe "$py" "$here/firing_lag.py" \
        --firings "${FIRINGS:-30}" --json "$out/firing-lag.json" \
        --probe-records "$out/firing-probe.txt" --baseline "$build/bench/bench-wake-baseline" \
        --bare-popup "$build/bench/bench-bare-popup"
    echo
    # Off screen the pop-up cannot be raised, and Qt says so at every firing.
    QT_QPA_PLATFORM=offscreen "$build/bench/velmora-firing-replay" \
        --ours "$out/ours.txt" --literal "$out/literal.txt" --due "${DUE:-20000}" \
        2> >(grep -v 'does not support raise' >&2)
    echo
    echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
    exit 0
fi

build=$(realpath -m "${1:-$root/build}")
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora velmora-probe velmora-probe-poll \
    velmora-firing-replay bench-wake-baseline bench-bare-popup >/dev/null

out=$(mktemp -d /tmp/velmora-firing-bench.XXXXXX)
echo "records in $out; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/desktop-session.sh" "$here/run-firing-bench.sh" --inside "$build" "$out"
