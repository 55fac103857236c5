#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [normal|sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-normal}
case "$config" in
  normal) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_BENCH=ON) ;;
  sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON) ;;
  *) echo "usage: $0 [normal|sanitize]" >&2; exit 2 ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -G Ninja -DKX_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
