#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [normal|sanitize|thread]
# "thread" builds only the pin core's tests, whose threads the thread sanitizer checks.
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-normal}
case "$config" in
  normal) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_BENCH=ON) ;;
  sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON) ;;
  thread) dir=build-thread; flags=(-DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE_THREAD=ON) ;;
  *) echo "usage: $0 [normal|sanitize|thread]" >&2; exit 2 ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -G Ninja -DKX_WERROR=ON "${flags[@]}" >/dev/null
if [ "$config" = thread ]; then
  cmake --build "$dir" -j "$jobs" --target pins_tests
else
  cmake --build "$dir" -j "$jobs"
fi
