#!/usr/bin/env bash
# Runs a command inside a private X desktop: Xvfb, a session D-Bus, the
# accessibility bus, openbox as window manager and tint2 as taskbar and tray.
# Everything started here is stopped again when the command ends.
#
#   scripts/desktop-session.sh COMMAND [ARG...]
#
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS and VELMORA_TINT2_PID
# (to restart the tray host) in its environment.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pids=()
workdir=$(mktemp -d /tmp/velmora-desktop.XXXXXX)

cleanup() {
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
    # tint2 may have been restarted by a test under a new pid.
    if [[ -f $workdir/tint2.pid ]]; then
        kill "$(cat "$workdir/tint2.pid")" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || { echo "desktop-session: timed out waiting for: $*" >&2; return 1; }
        sleep 0.1
    done
}

display=
for n in $(seq 60 160); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
        display=:$n
        break
    fi
done
[[ -n $display ]] || { echo "desktop-session: no free X display" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
wait_for 20 xdpyinfo

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$workdir/bus" 4>"$workdir/bus.pid"
pids+=("$(cat "$workdir/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$workdir/bus")
export DBUS_SESSION_BUS_ADDRESS

if [[ -x /usr/libexec/at-spi-bus-launcher ]]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$workdir/atspi.log" 2>&1 &
    pids+=($!)
fi

openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

tint2 -c "$here/tint2rc" >"$workdir/tint2.log" 2>&1 &
echo $! >"$workdir/tint2.pid"
export VELMORA_TINT2_PIDFILE=$workdir/tint2.pid
export VELMORA_TINT2_RC=$here/tint2rc
wait_for 20 sh -c "xprop -root _NET_CLIENT_LIST >/dev/null; xwininfo -root -tree | grep -q tint2"

# No desktop-wide settings service runs here: keep Qt from waiting for one.
export NO_AT_BRIDGE=0
export XDG_RUNTIME_DIR=$workdir/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

set +e
"$@"
status=$?
set -e
exit $status
