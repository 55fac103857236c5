#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [normal|sanitize|thread]
# "thread" builds every layer's test suite (the GUI layer's too when it is configured), which the
# thread sanitizer checks.
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-normal}
# The sanitizer configuration builds with CMake's default generator (Unix Makefiles), so that the
# tests show that a build by hand without Ninja works too.
generator=(-G Ninja)
case "$config" in
  normal) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_BENCH=ON) ;;
  sanitize) dir=build-sanitize; generator=(); flags=(-DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON) ;;
  thread) dir=build-thread; flags=(-DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE_THREAD=ON) ;;
  *) echo "usage: $0 [normal|sanitize|thread]" >&2; exit 2 ;;
esac

# A folder configured with another generator cannot be reused.
if [ -f "$dir/CMakeCache.txt" ]; then
  cached=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
  wanted=${generator[1]:-Unix Makefiles}
  [ "$cached" = "$wanted" ] || rm -rf "$dir"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" "${generator[@]}" -DKX_WERROR=ON "${flags[@]}" >/dev/null
if [ "$config" = thread ]; then
  # Only the suites: the tools and examples add build time and no threads.
  targets=(rtl_tests pins_tests stdtypes_tests binding_tests chaos_tests alloc_tests)
  grep -q '^KX_BUILD_UI:BOOL=ON' "$dir/CMakeCache.txt" && targets+=(ui_tests demo_tests)
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$jobs"
fi
