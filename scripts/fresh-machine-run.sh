#!/usr/bin/env bash
# Runs CI as a new machine would: a minimal Debian 12 made with debootstrap,
# with nothing of ours installed, a clean clone of this repository and the
# shared folder beside it. What the scripts forget to install fails here.
# Usage (as root): scripts/fresh-machine-run.sh [chroot folder] [command]
#   the command defaults to `bash .ci/run`; `--tools` only installs the
#   packages and checks that every tool the scripts call is there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here/../fresh-bookworm}
command=${2:-bash .ci/run}

if [ "$(id -u)" -ne 0 ]; then
    echo "Needs root (debootstrap, chroot, mounts)." >&2
    exit 1
fi
if [ ! -x "$root/bin/bash" ]; then
    command -v debootstrap >/dev/null || apt-get install -y --no-install-recommends debootstrap
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi

# The chroot's own mounts end with this script, whatever happens.
mounts=()
cleanup() {
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${mounts[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT
bind() {
    mkdir -p "$2"
    mount --bind "$1" "$2"
    mounts+=("$2")
}
bind /proc "$root/proc"
bind /sys "$root/sys"
bind /dev "$root/dev"
bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# A clean clone of what is committed, the shared folder beside it.
work=$root/work
# A bind mount left by a run that was killed must not take the shared folder along.
if mountpoint -q "$work/shared" 2>/dev/null; then
    umount "$work/shared"
fi
rm -rf --one-file-system "$work"
mkdir -p "$work"
git clone -q "$here" "$work/main"
if [ -d "$here/../shared" ]; then
    bind "$(cd "$here/../shared" && pwd)" "$work/shared"
fi

# minbase has neither git nor sudo; CI's machine has git to clone with.
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git ca-certificates >/dev/null'

if [ "$command" = "--tools" ]; then
    tools="cmake g++ clang-format xvfb-run mkfs.exfat mkfs.vfat mkfs.xfs mkfs.btrfs mount.exfat-fuse"
    tools+=" fusefat ntfs-3g python3 dbus-daemon xxh128sum x86_64-w64-mingw32-g++-posix"
    tools+=" x86_64-w64-mingw32-objdump wine makensis zip unzip xz dpkg-deb dpkg-shlibdeps lintian"
    tools+=" appstreamcli desktop-file-validate"
    command="bash scripts/install-deps.sh && bash scripts/install-deps.sh --windows &&
        bash scripts/install-deps.sh --package && missing=0 &&
        for tool in $tools; do
            command -v \$tool >/dev/null || { echo missing after install: \$tool; missing=1; }
        done && [ \$missing = 0 ] && echo 'every tool the scripts call is installed'"
fi
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    bash -c "cd /work/main && $command"
