#!/usr/bin/env bash
# Builds the normal tree and runs every benchmark in it, one after the other; the ones that draw
# get a virtual display with software rendering when there is none. bench_autopilot gives the
# ticks per second of 40 robots racing and the race's real-time factor; RK_BENCH_RACE=1 also runs
# its whole 3-lap races of 40 robots at each skill (many minutes).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh release
run_with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}
status=0
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  run_with_display "$bench" || status=1
done
echo "== bench_race_tick --threads 3 (the game's world step)"
build/release/bench/bench_race_tick --threads 3 || status=1
if [ "${RK_BENCH_RACE:-0}" = 1 ]; then
  echo "== bench_autopilot --race"
  build/release/bench/bench_autopilot --race || status=1
fi
exit $status
