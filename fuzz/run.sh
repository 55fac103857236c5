#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs each for a fixed
# time. Exits non-zero when a target finds a crash, a leak, a sanitizer report or a failed round
# trip; the input that did it is left in $FUZZ_BUILD_DIR/artifacts/<target>/.
#
# New inputs the fuzzer finds go to $FUZZ_BUILD_DIR/corpus, never into the repository. When a
# failing input has been fixed, copy it into fuzz/corpus/<target>/ (named after what it found):
# the regression test in rtl_tests runs every file there.
#
#   FUZZ_SECONDS   time per target (default 20)
#   FUZZ_RUNS      inputs per target instead of a time (with FUZZ_SEED, a run that repeats exactly)
#   FUZZ_SEED      the fuzzer's random seed (default: a new one each run; scripts/test.sh uses 1)
#   FUZZ_BUILD_DIR build directory (default build-fuzz)
#
# Needs clang and its libFuzzer runtime (Debian: clang-14 libclang-rt-14-dev; clang++ on PATH).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
limit=(-max_total_time="$seconds")
[ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")
[ -n "${FUZZ_SEED:-}" ] && limit+=(-seed="$FUZZ_SEED")
build=${FUZZ_BUILD_DIR:-build-fuzz}
cxx=${CXX_FUZZ:-clang++}

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_binary_reader fuzz_text_parser fuzz_pin_forms

status=0
for target in binary_reader text_parser pin_forms; do
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$target ${limit[*]}"
  if ! "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" \
      -dict="fuzz/$target.dict" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -artifact_prefix="$artifacts" -print_final_stats=1; then
    echo "fuzz_$target failed: see $artifacts" >&2
    status=1
  fi
done
exit $status
