#!/usr/bin/env bash
# Builds kxbench in Release, times every case, counts every case's instructions and atomic
# operations with callgrind, and rewrites docs/PERFORMANCE.md from both.
#
#   bash bench/run.sh            # everything
#   bash bench/run.sh --no-count # build and time only (prints the console table)
#
# Environment: KX_BENCH_BUILD (build directory, default build-bench), KX_BENCH_REPETITIONS (10),
# KX_BENCH_MIN_TIME (seconds per repetition, 0.3), KX_BENCH_JOBS (parallel build and callgrind
# runs, 2). Needs the build packages, valgrind, binutils (objdump) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

count=1
for arg in "$@"; do
  case "$arg" in
    --no-count) count=0 ;;
    *) echo "usage: $0 [--no-count]" >&2; exit 2 ;;
  esac
done

build=${KX_BENCH_BUILD:-build-bench}
reps=${KX_BENCH_REPETITIONS:-10}
min_time=${KX_BENCH_MIN_TIME:-0.3}
jobs=${KX_BENCH_JOBS:-2}
results=$build/bench-results
bin=$build/bench/kxbench

# -g changes no generated code; it lets callgrind_annotate name inlined lines. Warnings stay
# warnings here: the suite measures whatever the tree holds (CI builds it with -Werror).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG -g" -DKX_BUILD_BENCH=ON -DKX_BUILD_TESTS=OFF \
  -DKX_WERROR=OFF >/dev/null
cmake --build "$build" --target kxbench -j "$jobs"
mkdir -p "$results"

# Timing first, while nothing else of ours runs. Repetitions of all cases are interleaved at
# random, so that a load swing on a shared machine does not fall on one case only. Twice: as the
# process is, and after it has started a thread (glibc's mutexes then pay for atomics).
unset KXBENCH_ITERATIONS
for threaded in 0 1; do
  KXBENCH_THREADED=$threaded "$bin" --benchmark_repetitions="$reps" \
    --benchmark_min_time="$min_time" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_out_format=json \
    --benchmark_out="$results/time-threaded$threaded.json"
done

if ((count)); then
  python3 bench/report.py count --bin "$bin" --out "$results" --jobs "$jobs"
  python3 bench/report.py write --time "$results/time-threaded0.json" \
    --time-threaded "$results/time-threaded1.json" --counts "$results/counts.json" \
    --doc docs/PERFORMANCE.md
fi
