#!/usr/bin/env bash
# Sets up, builds the three programs and runs the main job on the shipped
# samples: valdor morphs data/photo1.tga into data/photo2.tga along
# data/sample.gri (in a window when there is a display, so the grid can be
# adjusted; in batch otherwise), then framlet turns the frames into an FLC
# animation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --programs   # only the three programs: the tests are built by scripts/test.sh
root=$(pwd)
bin=$root/build/default/bin
work=${DEMO_WORK:-$root/build/demo}   # DEMO_WORK: another folder for the run
frames=30
marker=.made-by-morph-demo

# The folder is emptied before each run, so only one that an earlier demo
# made (it holds the marker) or an empty one is taken.
if [ -e "$work" ] && [ ! -e "$work/$marker" ] && [ -n "$(ls -A "$work" 2>/dev/null || echo x)" ]; then
  echo "demo: $work exists and was not made by the demo; remove it yourself or name another folder in DEMO_WORK" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/frames"
touch "$work/$marker"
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
# byte, so one pattern per digit count keeps the frames in order.  -z100
# builds the palette from every frame: the default 10 % samples frames 0 and
# 10 of 30 only, so the second photograph's colours would be missing from the
# last third of the animation.
"$bin/framlet" -q -z100 -o morph 'frames/f?.tga' 'frames/f??.tga'
# The same animation as a GIF, which browsers and chats show.
"$bin/framlet" -q -z100 -o morph.gif 'frames/f?.tga' 'frames/f??.tga'

echo
echo "demo: $frames frames in $work/frames, grids saved back to $work/sample.gri"
echo "demo: the animation is $work/morph.flc; play it with"
echo "        ffplay -loop 0 $work/morph.flc"
echo "   or   mpv --loop $work/morph.flc"
echo "demo: the same animation as a GIF, for a browser or a chat: $work/morph.gif"
echo
echo "demo: photographs of your own (PNG, JPEG or TGA, any size) need no conversion:"
echo "        mkdir -p phone"
echo "        build/default/bin/valdor --size 640x400 face1.jpg face2.jpg 30 phone/f </dev/null"
echo "      then see \"Making a morph of your own\" in README.md"
