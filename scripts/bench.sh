#!/usr/bin/env bash
# Builds the benchmarks (optimised, without sanitizers) into build-bench/ and runs them all in an
# Xvfb server with Mesa's software renderer. Prints the tables and keeps them in
# build-bench/bench-results.md. Not part of scripts/test.sh: a full run takes about five minutes.
# Usage: scripts/bench.sh [--large] [import|lists|model_load|idle|measuring|thumbnails|rescan ...]
# --large runs the import and the lists at 1,000,000 files instead of 100,000: the import writes
# about 1.2 million small files (some 5 GB of disk blocks), and by default each runs fewer times.
# MESHKEEP_BENCH_REPEAT=N sets the repetitions of every benchmark; MESHKEEP_BENCH_DIR the scratch
# folder (the import benchmark writes about 121,000 small files there and removes them).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build-bench/CMakeCache.txt ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHKEEP_SANITIZE=OFF \
    -DMESHKEEP_BUILD_TESTS=OFF -DMESHKEEP_BUILD_BENCH=ON >/dev/null
fi
size_argument=()
if [ "${1:-}" = "--large" ]; then
  size_argument=(1000000)
  shift
fi
benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
  benches=(import lists model_load idle measuring thumbnails rescan)
fi
targets=()
for bench in "${benches[@]}"; do
  targets+=(--target "meshkeep_bench_${bench}")
done
cmake --build build-bench --parallel "$jobs" "${targets[@]}"

results=build-bench/bench-results.md
{
  echo "## Benchmark run of $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo
  echo "Machine: $(nproc) cores ($(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)), $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(uname -sr)"
} | tee "$results"

export LIBGL_ALWAYS_SOFTWARE=1
# The repetitions each benchmark takes unless MESHKEEP_BENCH_REPEAT says otherwise.
declare -A repeat=([import]=5 [lists]=7 [model_load]=5 [idle]=3 [measuring]=3 [thumbnails]=5 [rescan]=3)
if [ ${#size_argument[@]} -gt 0 ]; then
  repeat[import]=1
  repeat[lists]=3
fi
for bench in "${benches[@]}"; do
  MESHKEEP_BENCH_REPEAT=${MESHKEEP_BENCH_REPEAT:-${repeat[$bench]:-3}} \
    xvfb-run --auto-servernum --server-args="-screen 0 1600x1200x24" \
    "build-bench/bin/meshkeep_bench_${bench}" \
    $( [ "$bench" = import ] || [ "$bench" = lists ] && echo "${size_argument[@]}" ) |
    tee -a "$results"
done
echo
echo "Tables kept in $results"
