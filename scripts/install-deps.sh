#!/usr/bin/env bash
# Installs the Debian packages the tool, its tests and benchmarks build against.
# Runs apt-get as root, or through sudo otherwise; skips apt when all are present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    qt6-base-dev qt6-svg-dev libgl-dev
    libhidapi-dev libudev-dev
    libcurl4-openssl-dev libssl-dev libjsoncpp-dev libcpp-httplib-dev
    libproxy-dev libproxy1-plugin-gsettings gsettings-desktop-schemas
    libgtest-dev libgmock-dev libbenchmark-dev
    iputils-ping iproute2 procps curl xvfb libx11-dev
    xauth
    libsystemd-dev dbus-daemon python3-dbusmock
    dbus-bin at-spi2-core python3-pyatspi
    lintian desktop-file-utils appstream
    libspdlog-dev
    umockdev libumockdev-dev
    weston qt6-wayland
    fping arp-scan
    clang-format clang-tidy
    mold
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
