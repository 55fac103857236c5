#!/usr/bin/env bash
# Installs the libraries of a built tree (default: build) to a temporary prefix, builds the
# consumer example against it through find_package(KXPins) and runs it; then configures the
# project without its GUI layer and checks that Qt was not looked for.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$dir" --prefix "$tmp/prefix" >/dev/null
# The consumer sets no C++ standard: the targets must bring the one their headers need.
cmake -S examples/consumer -B "$tmp/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
if ! cmake --build "$tmp/consumer" >"$tmp/consumer.log" 2>&1; then
  cat "$tmp/consumer.log" >&2
  echo "package: the consumer does not build against the installed package" >&2
  exit 1
fi
"$tmp/consumer/consumer"

cmake -S . -B "$tmp/no-ui" -G Ninja -DKX_BUILD_UI=OFF >/dev/null
if grep -q '^Qt6_DIR:' "$tmp/no-ui/CMakeCache.txt"; then
  echo "configured without the GUI layer, the build still looks for Qt" >&2
  exit 1
fi
echo "package: installed, found, linked and run; the pin layers configure without Qt"
