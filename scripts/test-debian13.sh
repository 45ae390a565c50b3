#!/usr/bin/env bash
# Runs the whole test command (scripts/test.sh) on Debian 13 (trixie) from a
# Debian machine of another release, as root:
#
#   scripts/test-debian13.sh [CTEST ARGS...]
#
# A minimal trixie tree (debootstrap --variant=minbase) is made once and kept
# in $VELMORA_CHROOT_CACHE (/var/cache/velmora by default); every run lays a
# throw-away layer over it, so each one starts from the bare tree and shows
# any package the scripts forget to install. Packages downloaded are kept
# beside the tree for the next run. The current checkout's HEAD (committed
# work only) is cloned into a 0700 folder in the tree, scripts/setup.sh
# --test installs and builds there, and scripts/test.sh then runs without a
# network: its X servers' sockets are its own and meet none of this machine's
# displays. The arguments go to ctest (e.g. -R e2e_startup).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release=trixie
cache=${VELMORA_CHROOT_CACHE:-/var/cache/velmora}
base=$cache/$release
archives=$cache/$release-archives

say() { echo "test-debian13: $*" >&2; }

if [[ $(id -u) -ne 0 ]]; then
    say "run as root: it makes a chroot, mounts and a network namespace"
    exit 2
fi

# The tree and the mounts live in a mount namespace of their own: whatever
# happens to this script, the host never sees them, and they go with it.
if [[ ${VELMORA_DEBIAN13_NAMESPACE-} != 1 ]]; then
    if [[ ! -x $base/usr/bin/apt-get ]]; then
        if ! command -v debootstrap >/dev/null; then
            say "installing debootstrap"
            DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q \
                --no-install-recommends debootstrap
        fi
        # The mirror the host's apt already uses.
        mirror=${VELMORA_DEBIAN_MIRROR:-$(
            sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)\/*$/\1/p' \
                /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1
        )}
        mirror=${mirror:-http://deb.debian.org/debian}
        say "making a minimal $release tree in $base from $mirror (a few minutes, once)"
        mkdir -p "$cache"
        rm -rf "$base.partial"
        debootstrap --variant=minbase "$release" "$base.partial" "$mirror"
        mv "$base.partial" "$base"
    fi
    VELMORA_DEBIAN13_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

head=$(git -C "$root" rev-parse HEAD)
work=$(mktemp -d /tmp/velmora-debian13.XXXXXX)
tree=$work/root
mkdir -p "$work/upper" "$work/scratch" "$tree" "$archives"

started=()
cleanup() {
    local status=$?
    # Anything still running in the tree (a daemon a test left behind) would
    # keep its mounts busy.
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [[ $(readlink "$link" 2>/dev/null) == "$tree" ]] && kill -KILL "$pid" 2>/dev/null
    done
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        umount "${started[i]}" 2>/dev/null || umount -l "${started[i]}" || true
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_at() { # mount_at TARGET MOUNT-ARGS...: mounted, and undone at the end
    local target=$1
    shift
    mount "$@" "$target"
    started+=("$target")
}

mount_at "$tree" -t overlay overlay \
    -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/scratch"
mount_at "$tree/proc" -t proc proc
mount_at "$tree/sys" --bind /sys
mount_at "$tree/dev" --bind /dev
mount_at "$tree/dev/pts" --bind /dev/pts
mount_at "$tree/dev/shm" -t tmpfs -o mode=1777 tmpfs
mount_at "$tree/var/cache/apt/archives" --bind "$archives"
cp -L /etc/resolv.conf "$tree/etc/resolv.conf"

# As CI and careful users clone: into a folder only its owner can enter.
folder=$(mktemp -d "$tree/root/velmora.XXXXXX")
git clone --quiet --no-hardlinks "$root" "$folder/velmora"
git -C "$folder/velmora" checkout --quiet --detach "$head"
clone=${folder#"$tree"}/velmora
say "testing $(git -C "$root" log -1 --format='%h %s' "$head")"
say "in $tree$clone ($(cat "$tree/etc/debian_version"))"

in_tree() {
    chroot "$tree" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# Installing needs the network; the tests then run without one, with only a
# loopback of their own. scripts/test.sh runs the set-up again, which finds
# nothing missing and builds nothing new.
SECONDS=0
in_tree "$clone/scripts/setup.sh" --test
say "set-up and build took $SECONDS s"
SECONDS=0
set +e
unshare --net /bin/sh -c 'ip link set lo up && exec "$@"' sh \
    chroot "$tree" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    "$clone/scripts/test.sh" "$@"
status=$?
set -e
say "the tests took $SECONDS s and ended with $status"
exit "$status"
