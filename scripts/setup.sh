#!/usr/bin/env bash
# Installs every Debian package the station needs to build, run, test and
# benchmark. Safe to run again: it only calls apt-get for what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
    libturbojpeg0-dev libjpeg-turbo-progs
    libcurl4-openssl-dev curl
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-pyftpdlib socat
    php8.2-cli php8.2-mbstring chromium chromium-driver python3-selenium
    fonts-noto-cjk xvfb xauth
    dpkg-dev file lintian systemd
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
