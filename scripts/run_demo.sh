#!/usr/bin/env bash
# The demo's steps on programs already built: valdor morphs the shipped
# data/photo1.tga into data/photo2.tga along data/sample.gri (in a window
# when there is a display, so the grid can be adjusted; in batch otherwise),
# then framlet turns the frames into an FLC animation and a GIF.  Installs
# and builds nothing.
#   Usage: scripts/run_demo.sh BIN_FOLDER WORK_FOLDER
# Both folders are taken from the current folder when they are relative.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BIN_FOLDER WORK_FOLDER" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
absolute() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$PWD/$1" ;;
  esac
}
bin=$(absolute "$1")
work=$(absolute "$2")
frames=30
marker=.made-by-morph-demo

for program in valdor framlet; do
  if [ ! -x "$bin/$program" ]; then
    echo "demo: $bin/$program is not built; scripts/demo.sh builds it" >&2
    exit 1
  fi
done

# The folder is emptied before each run, so only one that an earlier demo
# made (it holds the marker) or an empty one is taken.
if [ -e "$work" ] && [ ! -e "$work/$marker" ] && [ -n "$(ls -A "$work" 2>/dev/null || echo x)" ]; then
  echo "demo: $work exists and was not made by the demo; remove it yourself or name another folder in DEMO_WORK" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/frames"
touch "$work/$marker"
cp "$root"/data/photo1.tga "$root"/data/photo2.tga "$root"/data/sample.gri "$work/"
cp -r "$root/data/fnt" "$work/"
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
