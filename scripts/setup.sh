#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and is
# missing, then builds the default preset.  Safe to run again: when all is
# there it only builds.   Usage: scripts/setup.sh [--no-build | --programs]
# (--programs installs and builds only what valdor, meshswap and framlet
# need, not the tests, the benchmarks and the tools that check them)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}

program_packages=(
  g++ cmake ninja-build pkg-config libsdl2-dev
  # valdor's photograph readers
  libpng-dev libjpeg62-turbo-dev
)
test_packages=(
  # the test and benchmark frameworks
  libgtest-dev libbenchmark-dev
  # the font and sample generators, the layering check
  console-data python3
  # tests: independent decoders, files from other tools, the real window
  ffmpeg python3-pil imagemagick gifsicle giflib-tools netpbm xvfb xdotool x11-apps
  # tests and benchmarks: sample photographs, the model of a full-size frame, the OpenCV floor
  python3-numpy python3-skimage python3-opencv
  # tests: photographs from libjpeg's own tools
  libjpeg-turbo-progs
  # tests: the manual pages as man shows them
  man-db groff-base
  # fuzzing, and the format and lint checks
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

packages=("${program_packages[@]}")
if [ "$mode" != --programs ]; then packages+=("${test_packages[@]}"); fi

missing=()
for package in "${packages[@]}"; do
  if ! installed "$package"; then missing+=("$package"); fi
done

if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: these packages are missing and installing them needs root, but there is no sudo here." >&2
      echo "setup: run as root:  apt-get update && apt-get install -y ${missing[*]}" >&2
      echo "setup: then run $0${mode:+ $mode} again" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "setup: installing ${missing[*]}"
  # sudo starts the command with a fresh environment, so the variable goes
  # after it, through env, for apt-get to see it.
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  echo "setup: installed ${#missing[@]} package(s)"
else
  echo "setup: every package is already installed"
fi

# The programs alone build without the test frameworks; the tests are kept
# in the build whenever their frameworks are there, so a demo run after the
# tests leaves them in place.
on_when_installed() {
  if installed "$1"; then echo ON; else echo OFF; fi
}

case "$mode" in
  --no-build) ;;
  --programs)
    cmake --preset default -DSUITE_TESTS="$(on_when_installed libgtest-dev)" \
      -DSUITE_BENCH="$(on_when_installed libbenchmark-dev)" >/dev/null
    cmake --build --preset programs
    ;;
  *)
    cmake --preset default -DSUITE_TESTS=ON -DSUITE_BENCH=ON >/dev/null
    cmake --build --preset default
    ;;
esac
