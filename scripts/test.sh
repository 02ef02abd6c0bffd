#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, whole-program (e2e), the checks
# against other tools (peers) and the real window under Xvfb (window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --preset default -j "$(nproc)"
