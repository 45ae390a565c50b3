#!/usr/bin/env bash
# Endurance benchmark: the program through a long day, accelerated, in a
# private X desktop: 10,000 reminders fired through the real main window and
# pop-up (the clock moved on one second per firing), 1,000 hide and show
# cycles through the tray's handlers, 1,000 arm/disarm toggles. Prints
# resident memory, open file descriptors, X windows on the display and live
# QObjects after the start-up, after a warm-up round (1 % of each) and at the
# end, the last two also once the program has come to rest (it gives memory
# back 5 s after a window was hidden). The goal, from rest after the warm-up
# to rest at the end: at most 1 MB more resident memory, and no more of the
# rest.
#
#   bench/run-endurance-bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/ (configured and built here when needed).
# VELMORA_ENDURANCE_FIRINGS, _CYCLES and _TOGGLES change the counts.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ ${1:-} == --inside ]]; then
    build=$2 out=$3
    VELMORA_ENDURANCE_JSON=$out/endurance.json "$build/bench/velmora-endurance" 2>"$out/endurance.log"
    exec /usr/bin/python3 - "$out/endurance.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
figures = r["figures"]
ok = r["missed"] == 0
# At rest after the warm-up, and at rest at the end.
growth = {k: figures[4][k] - figures[2][k] for k in ("rss_kb", "files", "windows", "objects")}
ok = ok and growth["rss_kb"] <= 1024 and growth["files"] <= 0 and growth["windows"] <= 0 \
    and growth["objects"] <= 0
print(f"goal (at most 1 MB more RSS, no more fds, X windows or QObjects, no reminder missed): "
      f"{'met' if ok else 'NOT met'}")
PY
fi

build=$(realpath -m "${1:-$root/build}")
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target velmora-endurance >/dev/null

out=$(mktemp -d /tmp/velmora-endurance-bench.XXXXXX)
echo "records in $out; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/desktop-session.sh" "$here/run-endurance-bench.sh" --inside "$build" "$out"
