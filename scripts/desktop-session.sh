#!/usr/bin/env bash
# Runs a command inside a private X desktop: Xvfb, a session D-Bus, the
# accessibility bus, openbox as window manager and tint2 as taskbar and tray.
# Everything started here is stopped again when the command ends, and nothing
# is written outside a temporary directory.
#
#   scripts/desktop-session.sh [--screen WIDTHxHEIGHT] COMMAND [ARG...]
#
# The screen is 1280 x 1024 unless --screen asks for another size (a test
# that splits the screen into several monitors needs room for them).
#
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, VELMORA_TINT2_RC (the
# panel's configuration), VELMORA_TINT2_PIDFILE and VELMORA_OPENBOX_PIDFILE
# (hold tint2's and openbox's pids; a test that restarts or replaces either
# writes the new pid there so that it is stopped too).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
screen_size=1280x1024
if [[ ${1-} == --screen ]]; then
    [[ ${2-} =~ ^[0-9]+x[0-9]+$ ]] || { echo "desktop-session: --screen WIDTHxHEIGHT" >&2; exit 2; }
    screen_size=$2
    shift 2
fi
pids=()
workdir=$(mktemp -d /tmp/velmora-desktop.XXXXXX)

stop_pid() { # stop_pid PID: TERM, up to 5 s to go, then KILL
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

command_pid=
cleanup() {
    # An interrupted command first, with whatever it started; then the panel,
    # while its display is still there; the rest in the reverse order of
    # starting, the X server last.
    if [[ -n $command_pid ]] && kill -0 "$command_pid" 2>/dev/null; then
        kill -TERM -- "-$command_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$command_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$command_pid" 2>/dev/null || true
    fi
    if [[ -s $workdir/tint2.pid ]]; then
        stop_pid "$(cat "$workdir/tint2.pid")"
    fi
    if [[ -s $workdir/openbox.pid ]]; then
        stop_pid "$(cat "$workdir/openbox.pid")"
    fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        stop_pid "${pids[i]}"
    done
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || {
            echo "desktop-session: timed out waiting for: $*" >&2
            local log
            for log in "$workdir"/*.log; do
                [[ -s $log ]] && { echo "--- ${log##*/}"; cat "$log"; } >&2
            done
            return 1
        }
        sleep 0.1
    done
}

# Everything that programs keep per user goes to the temporary directory:
# the accessibility bus puts its socket in the runtime directory (else in
# ~/.cache), openbox keeps a log in the cache, and settings read from the
# user's configuration would make runs differ between machines.
export XDG_RUNTIME_DIR=$workdir/runtime
export XDG_CACHE_HOME=$workdir/cache
export XDG_CONFIG_HOME=$workdir/config
export XDG_DATA_HOME=$workdir/data
export XDG_STATE_HOME=$workdir/state
export GSETTINGS_BACKEND=memory
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" \
    "$XDG_STATE_HOME"
unset WAYLAND_DISPLAY SESSION_MANAGER

# Xvfb picks a free display itself and reports it once it accepts clients;
# choosing a number here could race with another session starting at once.
# -noreset: by default the server resets whenever its last client leaves (the
# readiness checks below are such clients), and a client that connects during
# the reset is refused; openbox failed to start that way about once in ten.
Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -dpi 96 -nolisten tcp -noreset \
    3>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
wait_for 60 test -s "$workdir/display" || { cat "$workdir/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n1 "$workdir/display")
export DISPLAY
wait_for 60 xdpyinfo

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$workdir/bus" 4>"$workdir/bus.pid"
pids+=("$(cat "$workdir/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$workdir/bus")
export DBUS_SESSION_BUS_ADDRESS

if [[ -x /usr/libexec/at-spi-bus-launcher ]]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$workdir/atspi.log" 2>&1 &
    pids+=($!)
    # Asking the bus itself would start a second launcher through D-Bus
    # activation before this one has taken its name; ask whether it is owned.
    wait_for 60 sh -c "dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus |
        grep -q 'boolean true'"
fi

openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
echo $! >"$workdir/openbox.pid"
export VELMORA_OPENBOX_PIDFILE=$workdir/openbox.pid
wait_for 60 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

tint2 -c "$here/tint2rc" >"$workdir/tint2.log" 2>&1 &
echo $! >"$workdir/tint2.pid"
export VELMORA_TINT2_PIDFILE=$workdir/tint2.pid
export VELMORA_TINT2_RC=$here/tint2rc
# The tray is ready once a system tray owns its selection.
wait_for 60 /usr/bin/python3 -c '
import sys
from Xlib import display
d = display.Display()
sys.exit(d.get_selection_owner(d.intern_atom("_NET_SYSTEM_TRAY_S0")) == 0)'

# The command runs in a session of its own, so that an interrupt or a
# termination of this script can stop it and everything it started; the
# script meanwhile waits in a way that signals can interrupt.
setsid "$@" <&0 &
command_pid=$!
set +e
wait "$command_pid"
status=$?
set -e
exit $status
