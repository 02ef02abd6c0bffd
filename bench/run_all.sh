#!/usr/bin/env bash
# Every benchmark in one command: the Google Benchmark kernels (medians of 5
# repetitions) and the whole-job comparison with the peer tools (ratios).
#   bench/run_all.sh [--quick]      --quick: one repetition, 2 peer runs
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=5
runs=5
if [ "${1:-}" = "--quick" ]; then repetitions=1; runs=2; fi

# Benchmark-only peers, installed when missing: giflib's header must be there
# before the build for the GIF decoder's side-by-side kernel.
peers=()
for package in libgif-dev hyperfine xmorph; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || peers+=("$package")
done
if ((${#peers[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "bench: installing ${peers[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${peers[@]}" >/dev/null
  touch bench/bench_gif_decode.cpp  # so it is compiled again, now with the header
fi
scripts/setup.sh >/dev/null
for kernel in build/default/bench/bench_*; do
  echo "== $(basename "$kernel")"
  "$kernel" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_filter='.*' 2>/dev/null | grep -E '_median' || true
done
echo "== whole jobs against peer tools"
/usr/bin/python3 bench/compare_peers.py --runs "$runs"
