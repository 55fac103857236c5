#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs each. Exits non-zero
# when a target finds a crash, a leak, a sanitizer report or a failed round trip; the input that
# did it is left in $FUZZ_BUILD_DIR/artifacts/<target>/.
#
# Two modes:
#   fixed (the default; scripts/test.sh runs it): a fixed number of inputs per target from the
#     committed corpus alone, with a fixed seed, so that every machine, slow or busy, tries the
#     same inputs in the same order and gives the same answer.
#   exploring (FUZZ_SECONDS set): a time per target with a new seed each run (or FUZZ_SEED), from
#     the committed corpus and what earlier explorations found in $FUZZ_BUILD_DIR/corpus. Its
#     outcome depends on the machine's speed: never part of the test command.
#
# New inputs go to a temporary folder (fixed) or $FUZZ_BUILD_DIR/corpus (exploring), never into
# the repository. When a failing input has been fixed, copy it into fuzz/corpus/<target>/ (named
# after what it found): the regression tests of the layer the target checks (rtl_tests,
# pins_tests, binding_tests) run every file there.
#
#   FUZZ_RUNS      inputs per target in the fixed mode (default 15000)
#   FUZZ_SEED      the fuzzer's random seed (fixed mode default 1; exploring: new each run)
#   FUZZ_SECONDS   explore for this many seconds per target instead
#   FUZZ_BUILD_DIR build directory (default build-fuzz)
#
# Needs clang and its libFuzzer runtime (Debian: clang-14 libclang-rt-14-dev; clang++ on PATH).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FUZZ_BUILD_DIR:-build-fuzz}
cxx=${CXX_FUZZ:-clang++}
if [ -n "${FUZZ_SECONDS:-}" ]; then
  mode=exploring
  limit=(-max_total_time="$FUZZ_SECONDS")
  [ -n "${FUZZ_SEED:-}" ] && limit+=(-seed="$FUZZ_SEED")
else
  mode=fixed
  limit=(-runs="${FUZZ_RUNS:-15000}" -seed="${FUZZ_SEED:-1}")
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF -DKX_BUILD_UI=OFF >/dev/null
targets=(binary_reader text_parser pin_forms editor_strings bindings)
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "${targets[@]}"; do
  if [ "$mode" = fixed ]; then
    work="$scratch/$target"
  else
    work="$build/corpus/$target"
  fi
  artifacts="$build/artifacts/$target/"
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$target ($mode) ${limit[*]}"
  if ! "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" \
      -dict="fuzz/$target.dict" "${limit[@]}" -timeout=60 -rss_limit_mb=2048 \
      -max_len=16384 -artifact_prefix="$artifacts" -print_final_stats=1; then
    echo "fuzz_$target failed: see $artifacts" >&2
    status=1
  fi
done
exit $status
