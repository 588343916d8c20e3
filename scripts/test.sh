#!/usr/bin/env bash
# Installs what is missing, checks that includes and links point down the layers, builds the
# normal and the sanitizer trees (warnings are errors in every tree), runs every test in both, then runs each
# fuzz target for a few seconds. Exits non-zero when anything fails. JOBS limits the build jobs.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh || exit 1
FUZZ_SECONDS=${FUZZ_SECONDS:-5}
failed=0
passed_total=0
failed_total=0
skipped_total=0

# GL tests need a display; give them a virtual one with software rendering when there is none.
run_with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}

run_ctest() {
  local kind=$1 log
  log=$(mktemp)
  echo "== tests: $kind"
  run_with_display ctest --test-dir "build/$kind" -j"$(nproc)" --output-on-failure --timeout 600 \
    2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local bad all
    bad=$(sed -E 's/.*, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    all=$(sed -E 's/.*, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed_total=$((passed_total + all - bad))
    failed_total=$((failed_total + bad))
  fi
  # This script gives the tests a display of their own, so a test that skips itself has found
  # something broken (no display, no frame buffer objects, no shaders): it fails the run.
  local skipped
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*+Skipped' "$log")
  if [ "$skipped" -gt 0 ]; then
    echo "$kind: $skipped tests skipped themselves:"
    grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*+Skipped' "$log"
    passed_total=$((passed_total - skipped))
    skipped_total=$((skipped_total + skipped))
    failed=1
  fi
  rm -f "$log"
  [ "$rc" -eq 0 ] || failed=1
}

echo "== layers"
scripts/check_layers.sh || failed=1

for kind in release asan; do
  echo "== build: $kind"
  if scripts/build.sh "$kind"; then
    run_ctest "$kind"
  else
    echo "build $kind FAILED"
    failed=1
  fi
done

echo "== build: fuzz"
if scripts/build.sh fuzz; then
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    if "$target" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 -artifact_prefix="$corpus.artifact-" "$corpus" >"$corpus.log" 2>&1; then
      echo "fuzz $name: ok (${FUZZ_SECONDS}s)"
      passed_total=$((passed_total + 1))
    else
      echo "fuzz $name: FAILED"
      tail -n 40 "$corpus.log"
      failed_total=$((failed_total + 1))
      failed=1
    fi
    rm -rf "$corpus" "$corpus.log" "$corpus".artifact-*
  done
else
  echo "build fuzz FAILED"
  failed=1
fi

echo "total: $passed_total passed, $failed_total failed, $skipped_total skipped"
exit $failed
