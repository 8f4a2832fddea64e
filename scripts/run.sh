#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths below the project count as relative, so the builds share compiled objects.
export CCACHE_BASEDIR="$root"
"$root/scripts/setup.sh"
"$root/scripts/configure.sh" "$root/build" -DPELIMOR_BUILD_TESTS=OFF -DPELIMOR_BUILD_BENCH=OFF
cmake --build "$root/build" --target Pelimor_Standalone -j "$(nproc)"
exec "$root/build/Pelimor_artefacts/Release/Standalone/Pelimor" "$@"
