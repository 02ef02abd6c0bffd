#!/usr/bin/env bash
# Sets up, builds the three programs and runs the main job on the shipped
# samples (scripts/run_demo.sh): valdor morphs data/photo1.tga into
# data/photo2.tga along data/sample.gri, then framlet turns the frames into
# an FLC animation.  DEMO_WORK names another folder for the run, taken from
# the folder the demo is started in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --programs   # only the three programs: the tests are built by scripts/test.sh
exec "$root/scripts/run_demo.sh" "$root/build/default/bin" "${DEMO_WORK:-$root/build/demo}"
