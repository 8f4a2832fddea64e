#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths below the project count as relative, so the builds share compiled objects.
export CCACHE_BASEDIR="$root"
"$root/scripts/setup.sh"
echo "== Packages ready after ${SECONDS} s"
"$root/scripts/configure.sh" "$root/build" -DPELIMOR_BUILD_TESTS=ON -DPELIMOR_BUILD_BENCH=ON
cmake --build "$root/build" -j "$(nproc)"
echo "== Built after ${SECONDS} s"
cd "$root/build"
"$root/scripts/with-display.sh" ctest --output-on-failure -j "$(nproc)"
echo "== Tests done after ${SECONDS} s"
"$root/scripts/sanitize.sh"
echo "== Sanitizer runs done after ${SECONDS} s"
