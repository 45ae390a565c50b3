#!/usr/bin/env bash
# Memory benchmark: the program's resident memory at rest beside a bare Qt
# window that repaints one label once a second, both started together in one
# private X desktop (same display, window manager, fonts configuration and
# platform plugin), split by class of mapping: heap, libraries, plugins,
# fonts, window buffers.
#
#   bench/run-memory-bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/ (configured and built here when needed).
# SETTLE_SECONDS (default 12) sets how long both rest before the reading.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ ${1:-} == --inside ]]; then
    build=$2 out=$3
    exec /usr/bin/python3 "$here/memory_report.py" --settle "${SETTLE_SECONDS:-12}" \
        --json "$out/memory.json" \
        --program "velmora=$build/app/velmora" \
        --floor "bare Qt label (floor)=$build/bench/bench-bare-label"
fi

build=$(realpath -m "${1:-$root/build}")
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora bench-bare-label >/dev/null

out=$(mktemp -d /tmp/velmora-memory-bench.XXXXXX)
echo "records in $out; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/desktop-session.sh" "$here/run-memory-bench.sh" --inside "$build" "$out"
