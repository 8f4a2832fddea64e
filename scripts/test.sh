#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths below the project count as relative, so the builds share compiled objects.
export CCACHE_BASEDIR="$root"
"$root/scripts/setup.sh"
"$root/scripts/configure.sh" "$root/build" -DPELIMOR_BUILD_TESTS=ON -DPELIMOR_BUILD_BENCH=ON
cmake --build "$root/build" -j "$(nproc)"
cd "$root/build"
"$root/scripts/with-display.sh" ctest --output-on-failure -j "$(nproc)"
"$root/scripts/sanitize.sh"
