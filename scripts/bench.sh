#!/usr/bin/env bash
# Builds the normal tree and runs every benchmark in it, one after the other.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh release
status=0
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || status=1
done
exit $status
