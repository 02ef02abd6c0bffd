#!/usr/bin/env bash
# Sets up, builds and runs the main job on the shipped samples: valdor morphs
# data/photo1.tga into data/photo2.tga along data/sample.gri (in a window when
# there is a display, so the grid can be adjusted; in batch otherwise), then
# framlet turns the frames into an FLC animation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
root=$(pwd)
bin=$root/build/default/bin
work=${DEMO_WORK:-$root/build/demo}   # DEMO_WORK: another folder for the run
frames=30

rm -rf "$work"
mkdir -p "$work/frames"
cp data/photo1.tga data/photo2.tga data/sample.gri "$work/"
cp -r data/fnt "$work/"
cd "$work"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: valdor opens its window: pick a language, drag grid points if you like,"
  echo "demo: then press any key to compute the frames (Esc leaves without computing)."
  status=0
  "$bin/valdor" photo1 photo2 "$frames" frames/f sample || status=$?
  if [ "$status" -ne 0 ]; then
    echo "demo: valdor ended with status $status (Esc or EXIT computes no frames); run the demo again to morph"
    exit "$status"
  fi
else
  echo "demo: no display, so valdor runs in batch from the saved grid"
  "$bin/valdor" photo1 photo2 "$frames" frames/f sample </dev/null >/dev/null
fi

# Frame numbers have no leading zeros and each pattern's matches sort byte by
# byte, so one pattern per digit count keeps the frames in order.
"$bin/framlet" -q -o morph 'frames/f?.tga' 'frames/f??.tga'

echo
echo "demo: $frames frames in $work/frames, grids saved back to $work/sample.gri"
echo "demo: the animation is $work/morph.flc; play it with"
echo "        ffplay -loop 0 $work/morph.flc"
echo "   or   mpv --loop $work/morph.flc"
