#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, then builds, checks and installs the Debian package.
# Benchmarks are built here but run by hand (README.md, Benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci-build
ctest --preset ci
bash scripts/check-package.sh
