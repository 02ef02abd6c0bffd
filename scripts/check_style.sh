#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says or when
# clang-tidy (.clang-tidy) finds anything in the programs' code.  Needs the
# default build's compile_commands.json.   Usage: scripts/check_style.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The two files that tools/ generates keep the generators' layout.
generated=(-e '^valdor/shell/logo\.cpp$' -e '^framlet/imaging/builtin_font\.cpp$')
mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v "${generated[@]}")
clang-format-14 --dry-run -Werror "${sources[@]}"
echo "check_style: every C++ file is formatted"
git ls-files 'platform/*.cpp' 'valdor/*.cpp' 'meshswap/*.cpp' 'framlet/*.cpp' |
  grep -v "${generated[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy-14 -p build/default --quiet 2> >(grep -v 'warnings generated' >&2)
echo "check_style: clang-tidy finds nothing"
