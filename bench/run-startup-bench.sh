#!/usr/bin/env bash
# Start-up benchmark, in a private X desktop: Velmora beside a bare Qt
# program (one label window and a tray icon) and the bare form (the same with
# the main window's layout in plain Qt controls), from the start of each to
# the MapNotify of its window and to its first drawing.
#
#   bench/run-startup-bench.sh [BUILD_DIR]
#
# RUNS (default 15) starts of each program, in turn, in three rounds:
# warm, cold (the pages of every file the programs map dropped from the page
# cache before each start) and the hand-over (a second start while Velmora
# runs with its window hidden in the tray or minimised: handover_time.py,
# as run-handover-bench.sh runs it, a bare label window's start beside it).
# MODES picks rounds, e.g. MODES="warm handover". BUILD_DIR defaults to
# build/. VARIANTS="NAME=BINARY ..." adds other builds of the program to the
# warm and cold rounds, each paired with the program's starts (a speed
# device taken out, say: startup_bench.py prints the paired difference).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ ${1:-} == --inside ]]; then
    build=$2 out=$3
    for mode in ${MODES:-warm cold handover}; do
        if [[ $mode == handover ]]; then
            VELMORA_BINARY=$build/app/velmora /usr/bin/python3 "$here/handover_time.py" \
                --bare "$build/bench/bench-bare-label" --rounds "${RUNS:-15}" \
                --json "$out/handover.json"
        else
            variants=()
            for variant in ${VARIANTS:-}; do
                variants+=(--variant "$variant")
            done
            /usr/bin/python3 "$here/startup_bench.py" --mode "$mode" --runs "${RUNS:-15}" \
                --velmora "$build/app/velmora" --bare "$build/bench/bench-bare-startup" \
                --form "$build/bench/bench-bare-form" "${variants[@]}" --json "$out/$mode.json"
        fi
        echo
    done
    exit 0
fi

build=$(realpath -m "${1:-$root/build}")
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora bench-bare-startup bench-bare-form bench-bare-label >/dev/null

out=$(mktemp -d /tmp/velmora-startup-bench.XXXXXX)
echo "records in $out; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/desktop-session.sh" "$here/run-startup-bench.sh" --inside "$build" "$out"
