#!/usr/bin/env bash
# Installs what is missing, builds the game, writes the sample data when it is missing or the
# data tool has changed, and starts the game on it. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# Only what a run needs; scripts/test.sh builds the tests and benchmarks.
TARGETS="ruttmark rk_data" scripts/build.sh release >/dev/null

tool=build/release/tools/rk_data
data=build/data
if [ ! -d "$data" ] || [ ! -f "$data.stamp" ] || [ "$tool" -nt "$data.stamp" ]; then
  rm -rf "$data" "$data.new" "$data.stamp"
  "$tool" "$data.new"
  mv "$data.new" "$data"
  touch "$data.stamp"
fi
export RK_HOME="${RK_HOME:-$PWD/$data}"
exec build/release/shell/ruttmark "$@"
