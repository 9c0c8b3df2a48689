#!/usr/bin/env bash
# Builds the station and starts it. Without a display it runs on Qt's
# offscreen platform and logs to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release-build
build/release/tools/halvex-settings seed
exec build/release/station/HalvexV3 "$@"
