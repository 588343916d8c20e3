#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh release|asan|fuzz [extra CMake arguments]
# Every tree treats warnings as errors.
# JOBS sets the parallel jobs (default: every core); TARGETS, when set, names the only targets
# to build (default: all). A tree whose CMake arguments changed since it
# was configured is configured again.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
shift || true
dir=build/$kind
case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRK_WERROR=ON) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRK_SANITIZE=ON -DRK_WERROR=ON) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRK_FUZZ=ON -DRK_TESTS=OFF -DRK_WERROR=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 release|asan|fuzz [cmake arguments]" >&2; exit 2 ;;
esac
args+=("$@")
jobs=${JOBS:-$(nproc)}

stamp=$dir/.rk_cmake_args
wanted=$(printf '%s\n' "${args[@]}")
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  # A changed compiler is only taken by a fresh cache.
  [ -f "$dir/CMakeCache.txt" ] && [ -f "$stamp" ] && rm -f "$dir/CMakeCache.txt"
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
  printf '%s\n' "$wanted" >"$stamp"
fi
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" "${targets[@]}" -- -j"$jobs"
