#!/usr/bin/env bash
# Installs what is missing, builds the demonstration program and runs it: the window when a
# display is there, otherwise the headless tour, which prints what each step changes and saves a
# picture of the window (kxdemo-tour.png, or the file given as KXDEMO_PICTURE). Arguments are
# passed to the program instead (for instance --tour FILE).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
dir=build
# A folder configured with another generator cannot be reused.
if [ -f "$dir/CMakeCache.txt" ] &&
  [ "$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")" != Ninja ]; then
  rm -rf "$dir"
fi
cmake -S . -B "$dir" -G Ninja -DKX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target kxdemo >/dev/null

if (($# > 0)); then
  exec "$dir/demo/kxdemo" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "A display is there: opening the demonstration window (close it to end)."
  exec "$dir/demo/kxdemo"
fi
picture=${KXDEMO_PICTURE:-kxdemo-tour.png}
echo "No display found: running the headless tour instead; the picture goes to $picture."
exec "$dir/demo/kxdemo" --tour "$picture"
