#!/usr/bin/env bash
# Hand-over benchmark: starting Velmora while it runs, from the exec of the
# second start to its exit and to the running program's window mapped, with
# the window hidden by 托盤 and minimised; beside a bare Qt program's start to
# its window mapped, and Velmora's own first start, measured in the same
# private X desktop.
#
#   bench/run-handover-bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/ (configured and built here when needed).
# ROUNDS (default 10) sets the runs of each.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ ${1:-} == --inside ]]; then
    build=$2 out=$3
    VELMORA_BINARY=$build/app/velmora exec /usr/bin/python3 "$here/handover_time.py" \
        --bare "$build/bench/bench-bare-label" --rounds "${ROUNDS:-10}" \
        --json "$out/handover.json"
fi

build=$(realpath -m "${1:-$root/build}")
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora bench-bare-label >/dev/null

out=$(mktemp -d /tmp/velmora-handover-bench.XXXXXX)
echo "records in $out; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/desktop-session.sh" "$here/run-handover-bench.sh" --inside "$build" "$out"
