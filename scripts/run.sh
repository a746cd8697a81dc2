#!/usr/bin/env bash
# Installs what is missing, builds Meshkeep and starts it from the repository root,
# where the shipped config.ini is read.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh meshkeep
exec build/bin/meshkeep
