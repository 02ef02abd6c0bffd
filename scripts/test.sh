#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, whole-program (e2e), the checks
# against other tools (peers) and the real window under Xvfb (window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --preset default -j "$(nproc)" -LE window
# The real-window tests drive a real X server with timed keys and clicks:
# one that fails is run once more before it counts.
ctest --preset default -L window --repeat until-pass:2
