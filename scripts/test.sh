#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configurations and runs every
# test of both with CTest. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
status=0
for config in normal sanitize; do
  echo "== $config build"
  bash scripts/build.sh "$config"
  dir=build
  [ "$config" = sanitize ] && dir=build-sanitize
  echo "== $config tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" || status=1
done
exit $status
