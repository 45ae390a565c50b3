#!/usr/bin/env bash
# Where the start-up's time goes: Velmora's main thread from exec to its map
# request, cut into stages at a few functions, beside the bare Qt program's
# (startup_stages.py). Needs root and perf (package linux-perf).
#
#   bench/run-startup-stages.sh [BUILD_DIR]
#
# RUNS (default 15) starts of each program, alternating.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora bench-bare-startup >/dev/null
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/desktop-session.sh" /usr/bin/python3 "$here/startup_stages.py" \
    --velmora "$build/app/velmora" --bare "$build/bench/bench-bare-startup" --runs "${RUNS:-15}"
