#!/usr/bin/env bash
# Configures a build folder: configure.sh <folder> [extra cmake arguments].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="$1"
shift
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
generator=()
if command -v ninja > /dev/null && [ ! -f "$folder/CMakeCache.txt" ]; then
    # Ninja compiles a target's sources while the targets it links are still building.
    generator=(-G Ninja)
fi
mkdir -p "$folder"
cmake -S "$root" -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" > "$folder/configure.log" 2>&1 \
    || { cat "$folder/configure.log"; exit 1; }
