#!/usr/bin/env bash
# Installs the Debian packages Ordavo needs to build, test and run, but only
# those that are missing, so a prepared machine is left alone.
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
    xvfb xauth
    fonts-liberation2 qt6-translations-l10n
    e2fsprogs xfsprogs btrfs-progs util-linux fuse3
    exfatprogs exfat-fuse dosfstools fusefat ntfs-3g
    python3 python3-fusepy
    dbus-daemon python3-dbus python3-gi
    libxxhash-dev xxhash
    libexiv2-dev
    libffmpegthumbnailer-dev ffmpeg
    clang-format
)
if [ "${1:-}" = "--bench" ]; then
    packages+=(hyperfine time findutils coreutils)
fi
# Building the Debian package (dpkg-shlibdeps, file) and checking it.
if [ "${1:-}" = "--package" ]; then
    packages+=(dpkg-dev file lintian appstream desktop-file-utils)
fi

# Cross-building for Windows and running the result under wine.
if [ "${1:-}" = "--windows" ]; then
    packages+=(g++-mingw-w64-x86-64-posix wine wine64 qt6-base-dev-tools xz-utils zip unzip nsis)
fi

# Pictures of the Windows program under wine for the README.
if [ "${1:-}" = "--screenshots" ]; then
    packages+=(wine wine64 xvfb xauth x11-utils imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing missing packages: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
