#!/usr/bin/env bash
# Runs a command in the X server CTest handed this test, or else, as the GUI test programs do,
# after waiting for its turn on $DISPLAY, which it shares with the other GUI tests of the run (the
# lock is held by flock itself, so that no program the command starts keeps it).
# Usage: on-test-display.sh COMMAND [ARGUMENT ...]
set -euo pipefail
if [ "${1:-}" != --display-chosen ]; then
  group=${CTEST_RESOURCE_GROUP_0_X_DISPLAY:-}
  if [[ $group == *id:* ]]; then
    id=${group#*id:}
    export DISPLAY=:${id%%,*}
    exec bash "$0" --display-chosen "$@"
  fi
  display=${DISPLAY:-}
  exec flock --close "${TMPDIR:-/tmp}/meshkeep-gui-tests-on-display${display//[^A-Za-z0-9]/_}" \
    bash "$0" --display-chosen "$@"
fi
shift
# An X server resets when its last client has gone and refuses connections meanwhile, as it may
# do right after the test before this one ended: the command starts once the server answers.
# Nothing holds the server from resetting while the command runs, as the scripts' programs expect
# between one start of the program and the next.
for _ in $(seq 1 100); do
  xprop -root _MESHKEEP_TEST_DISPLAY >/dev/null 2>&1 && break
  sleep 0.1
done
exec "$@"
