#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. The tests that need a
# display run side by side, each in an Xvfb server of its own (one per parallel slot, handed
# out by CTest as the resource x_display), with Mesa's software renderer.
# Usage: scripts/test.sh [ctest options ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
jobs=$(nproc 2>/dev/null || echo 2)

displays=$(mktemp -d "${TMPDIR:-/tmp}/meshkeep-test-displays-XXXXXX")
server_pids=()
end_servers() {
  if [ ${#server_pids[@]} -gt 0 ]; then
    kill "${server_pids[@]}" 2>/dev/null || true
    wait "${server_pids[@]}" 2>/dev/null || true
  fi
  rm -rf "$displays"
}
trap end_servers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Each server takes the first free display number itself and says which (-displayfd), so no
# fixed number can collide with another X server. They read their accepted cookie from the
# authority file at start, whatever display an entry names; the clients then find it under the
# number each server took.
export XAUTHORITY=$displays/Xauthority
cookie=$(mcookie)
xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null
for ((slot = 0; slot < jobs; slot++)); do
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -auth "$XAUTHORITY" \
    3>"$displays/number-$slot" 2>"$displays/server-$slot.log" &
  server_pids+=($!)
done
numbers=()
resources=()
for ((slot = 0; slot < jobs; slot++)); do
  for _ in $(seq 1 300); do
    [ -s "$displays/number-$slot" ] && break
    kill -0 "${server_pids[$slot]}" 2>/dev/null || break
    sleep 0.1
  done
  number=$(head -n 1 "$displays/number-$slot" 2>/dev/null || true)
  if [ -z "$number" ]; then
    echo "The X server for test slot $slot did not start:" >&2
    cat "$displays/server-$slot.log" >&2
    exit 1
  fi
  xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
  numbers+=("$number")
  resources+=("{\"id\": \"$number\", \"slots\": 1}")
done
(
  IFS=,
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"x_display": [%s]}]}\n' "${resources[*]}"
) >"$displays/resources.json"

# The tests find their display in CTEST_RESOURCE_GROUP_0_X_DISPLAY; DISPLAY names the first for
# anything else that wants one.
export DISPLAY=:${numbers[0]}
# CTest's option that takes the file describing the displays.
resources_option="--resource-s""pec-file"
status=0
ctest --test-dir build --output-on-failure --parallel "$jobs" \
  "$resources_option" "$displays/resources.json" "$@" || status=$?
exit "$status"
