#!/usr/bin/env bash
# Fails when an include or a library link points up the layers:
# platform < services < world < bike < race < net < shell, the editor beside the shell.
# tools, tests, fuzz and bench sit above everything and are not checked.
set -uo pipefail
cd "$(dirname "$0")/.."

layer_of() {
  case "$1" in
    platform/*|rk_platform) echo 1 ;;
    services/*|rk_util|rk_files|rk_gfx|rk_settings) echo 2 ;;
    world/*|rk_world) echo 3 ;;
    bike/*|rk_bike) echo 4 ;;
    race/*|rk_race) echo 5 ;;
    net/*|rk_net) echo 6 ;;
    shell/*|editor/*|rk_shell|rk_editor) echo 7 ;;
    *) echo 0 ;;
  esac
}

bad=0
while read -r file; do
  own=$(layer_of "$file")
  while IFS=: read -r line inc; do
    [ "$(layer_of "$inc")" -gt "$own" ] || continue
    echo "$file:$line: includes $inc, a higher layer"
    bad=1
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done < <(git ls-files -co --exclude-standard -- platform services world bike race net shell editor \
           | grep -E '\.(h|hpp|cpp|c|inc)$')

# A library links only its own and lower layers.
while read -r file; do
  own=$(layer_of "$file")
  for lib in $(tr '\n' ' ' <"$file" | grep -oE 'target_link_libraries\([^)]*\)' | grep -oE '\brk_[a-z_]+'); do
    [ "$(layer_of "$lib")" -gt "$own" ] || continue
    echo "$file: links $lib, a higher layer"
    bad=1
  done
done < <(git ls-files -co --exclude-standard -- 'platform/CMakeLists.txt' 'services/*/CMakeLists.txt' \
           'world/CMakeLists.txt' 'bike/CMakeLists.txt' 'race/CMakeLists.txt' 'net/CMakeLists.txt' \
           'shell/CMakeLists.txt' 'editor/CMakeLists.txt')

if [ "$bad" -ne 0 ]; then
  echo "layers: FAILED (a lower layer calls up through a hook the shell sets, or the shared piece moves down)"
  exit 1
fi
echo "layers: ok"
