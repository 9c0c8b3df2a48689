#!/usr/bin/env bash
# Builds the station and starts it. With a display it opens the station's
# window. Without one it runs the station unseen, live on the LAN channel
# (the built-in test pattern when there is no camera), and logs to standard
# error; Ctrl-C closes it as the window's close would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release-build
build/release/tools/halvex-settings seed

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/release/station/HalvexV3 "$@"
fi
data="${XDG_DATA_HOME:-$HOME/.local/share}/halvex3"
cat >&2 <<MESSAGE
run: no display, so the station runs unseen and live on the LAN channel.
run: every period it writes $data/live.jpg and $data/point.txt.
run: stop it with Ctrl-C (or: kill $$), which closes it as its window would.
MESSAGE
exec build/release/station/HalvexV3 --live "$@"
