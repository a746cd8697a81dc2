#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. The tests that need a
# display run in their own Xvfb server with Mesa's software renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
jobs=$(nproc 2>/dev/null || echo 2)
xvfb-run --auto-servernum --server-args="-screen 0 1600x1200x24" \
  ctest --test-dir build --output-on-failure --parallel "$jobs" "$@"
