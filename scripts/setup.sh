#!/usr/bin/env bash
# Installs every Debian package the station needs to build, run, test and
# benchmark. Safe to run again: it only calls apt-get for what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
    gstreamer1.0-plugins-base-apps
    libturbojpeg0-dev libjpeg-turbo-progs
    libcurl4-openssl-dev curl libssl-dev openssl libsystemd-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-pyftpdlib socat vsftpd time
    php8.2-cli php8.2-mbstring chromium chromium-driver python3-selenium
    fonts-noto-cjk xvfb xauth
    dpkg-dev file lintian systemd
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi

if [ ${#missing[@]} -ne 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# vsftpd is only a peer that the tests and the benchmark start on a private
# port with a configuration of their own: the package's service must not
# serve port 21 on this machine. Where systemd runs, stop and disable it;
# elsewhere (containers, CI) stop a daemon the package's init script may have
# started and keep it from starting at boot.
if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    if systemctl is-enabled --quiet vsftpd 2>/dev/null || systemctl is-active --quiet vsftpd; then
        echo "setup: stopping and disabling the vsftpd service" >&2
        $sudo systemctl disable --now vsftpd >/dev/null 2>&1 || true
    fi
elif [ -x /etc/init.d/vsftpd ]; then
    $sudo /etc/init.d/vsftpd stop >/dev/null 2>&1 || true
    if command -v update-rc.d >/dev/null; then
        $sudo update-rc.d vsftpd disable >/dev/null 2>&1 || true
    fi
fi
