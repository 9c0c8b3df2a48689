#!/usr/bin/env bash
# Builds the Debian package from a Release build installed into /usr, checks
# it (dpkg-deb, lintian, the systemd unit), installs it with apt-get and runs
# the installed station. Installing needs root (CI is) or sudo;
# scripts/test.sh calls it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DHALVEX_TESTS=OFF -DHALVEX_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 >/dev/null
rm -f "$build"/halvex3_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/halvex3_*.deb)
echo "package: $deb"

dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/HalvexV3 ./usr/bin/tovrasend ./usr/bin/halvex-settings ./usr/bin/viscactl \
    ./usr/bin/visca-sim ./usr/lib/systemd/user/halvex3.service \
    ./usr/share/applications/halvex3.desktop ./usr/share/doc/halvex3/copyright \
    ./usr/share/doc/halvex3/changelog.gz ./usr/share/man/man1/HalvexV3.1.gz; do
    grep -q " $path\$" <<<"$contents" || { echo "package: $path missing" >&2; exit 1; }
done
for library in libTovraCore.so.1 libTovra.so.1 libVarro6Core.so.1 libVarro6.so.1 tovrasend-panel.so \
    halvex-station-remote.so; do
    grep -qF "halvex3/$library" <<<"$contents" \
        || { echo "package: halvex3/$library is missing" >&2; exit 1; }
done

# The station tells systemd it is ready and alive through libsystemd.
dpkg-deb --field "$deb" Depends | grep -q 'libsystemd0' \
    || { echo "package: does not depend on libsystemd0" >&2; exit 1; }

lintian --fail-on error --allow-root "$deb"

if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
$sudo env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
version=$(QT_QPA_PLATFORM=offscreen /usr/bin/HalvexV3 --version 2>/dev/null)
[ "$version" = "HalvexV3 3.13" ] || { echo "package: installed HalvexV3 says '$version'" >&2; exit 1; }
# CI has no user service manager: the installed unit is checked offline.
XDG_RUNTIME_DIR=$(mktemp -d) systemd-analyze --user --man=no verify \
    /usr/lib/systemd/user/halvex3.service
echo "package: installed, $version; halvex3.service verifies"
