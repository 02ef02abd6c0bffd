#!/usr/bin/env bash
# Sets up, builds and runs the main job on the shipped sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
work=build/demo
mkdir -p "$work"
cp data/sample.gri "$work/one_two.gri"
build/default/bin/meshswap "$work/one_two.gri" "$work/two_one.gri"
echo
echo "demo: meshswap turned the sample grid file $work/one_two.gri around into $work/two_one.gri"
echo "demo: (the grids of the two photographs changed places, each moved across the 320-pixel offset)"
