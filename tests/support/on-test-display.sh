#!/usr/bin/env bash
# Runs a command in the X server CTest handed this test, or else, as the GUI test programs do,
# after waiting for its turn on $DISPLAY, which it shares with the other GUI tests of the run.
# Usage: on-test-display.sh COMMAND [ARGUMENT ...]
set -euo pipefail
group=${CTEST_RESOURCE_GROUP_0_X_DISPLAY:-}
if [[ $group == *id:* ]]; then
  id=${group#*id:}
  export DISPLAY=:${id%%,*}
  exec "$@"
fi
display=${DISPLAY:-}
exec flock "${TMPDIR:-/tmp}/meshkeep-gui-tests-on-display${display//[^A-Za-z0-9]/_}" "$@"
