#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths below the project count as relative, so the builds share compiled objects.
export CCACHE_BASEDIR="$root"
# JUCE's core stamps its build time; the stamp may come from an earlier build of the same object.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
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
