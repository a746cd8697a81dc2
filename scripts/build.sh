#!/usr/bin/env bash
# Configures and builds Meshkeep into build/ (the program, its helpers and, when asked, the tests).
# Usage: scripts/build.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# Warnings are errors here; a build folder made before that option existed is configured again.
if [ ! -f build/CMakeCache.txt ] || ! grep -q '^MESHKEEP_STRICT:BOOL=ON$' build/CMakeCache.txt; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHKEEP_SANITIZE=ON -DMESHKEEP_STRICT=ON >/dev/null
fi
if [ $# -eq 0 ]; then
  cmake --build build --parallel "$jobs"
else
  for target in "$@"; do
    cmake --build build --parallel "$jobs" --target "$target"
  done
fi
