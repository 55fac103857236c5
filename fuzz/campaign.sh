#!/usr/bin/env bash
# A long fuzzing campaign: every fuzz target (or those named on the command line) for a number of
# executions each, from the committed corpus and everything earlier sessions of the campaign
# found. For a person or a nightly job, never for the test command (fuzz/run.sh is that).
#
#   bash fuzz/campaign.sh [target ...]      targets: binary_reader text_parser pin_forms
#                                           editor_strings bindings (default: all)
#
# Resumable: each target keeps, under $FUZZ_BUILD_DIR/campaign/<target>/ (outside the
# repository),
#   corpus/       the inputs found so far; a new session starts from them
#   artifacts/    inputs that crashed, leaked, hung or broke a check (crash-*, leak-*, ...)
#   executions    the executions of every finished session, summed
#   logs/         the fuzzer's output of each session
# A session runs what is left of FUZZ_EXECS for the target (nothing once it is reached; raise
# FUZZ_EXECS to go on), at most FUZZ_SESSION_EXECS of it, so that a long goal can be reached in
# sessions of the length one has. An interrupted session (Ctrl-C, kill) keeps the corpus it grew
# and counts the executions its fuzzers last reported; the campaign stops after recording it.
#
# After each target a line is appended to the results file: date, target, executions of the
# session and of the whole campaign, executions per second, edge coverage (cov) and features
# (ft) reached, corpus size, failing inputs of the session and in all, seed and outcome. A
# target that fails goes on to the next; the script exits non-zero when any failed. Fix the
# fault, copy the minimised input into fuzz/corpus/<target>/ (named after what it found) and run
# the campaign again. To minimise an input:
#   $FUZZ_BUILD_DIR/fuzz/fuzz_<target> -minimize_crash=1 -runs=100000 <artifact>
#
#   FUZZ_EXECS      executions per target (default 10000000)
#   FUZZ_SESSION_EXECS  at most this many executions per target in this session (default: all)
#   FUZZ_ENTROPIC   1: libFuzzer's entropic schedule (default 0: its per-feature bookkeeping took
#                   more than half the time of the targets that reach many features, which ran
#                   at a seventh of the speed with it)
#   FUZZ_JOBS       fuzzing processes per target, sharing its corpus (default 1); the executions
#                   are split between them. Mind the machine's other users.
#   FUZZ_SEED       the seed of a one-process session (default: a new one each session)
#   FUZZ_BUILD_DIR  build directory (default build-fuzz)
#   FUZZ_RESULTS    results file (default $FUZZ_BUILD_DIR/campaign/results.txt)
#
# Needs what fuzz/run.sh needs (clang and its libFuzzer runtime).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

build=${FUZZ_BUILD_DIR:-build-fuzz}
case $build in /*) ;; *) build=$repo/$build ;; esac
cxx=${CXX_FUZZ:-clang++}
execs=${FUZZ_EXECS:-10000000}
session_execs=${FUZZ_SESSION_EXECS:-$execs}
entropic=${FUZZ_ENTROPIC:-0}
jobs=${FUZZ_JOBS:-1}
campaign=$build/campaign
results=${FUZZ_RESULTS:-$campaign/results.txt}
all=(binary_reader text_parser pin_forms editor_strings bindings)
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all[@]}"); fi
for t in "${targets[@]}"; do
  [ -d "fuzz/corpus/$t" ] || { echo "unknown target $t (known: ${all[*]})" >&2; exit 2; }
done
if ! [[ $execs =~ ^[0-9]+$ && $session_execs =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ &&
  $entropic =~ ^[01]$ ]]; then
  echo "FUZZ_EXECS, FUZZ_SESSION_EXECS, FUZZ_JOBS: numbers; FUZZ_ENTROPIC: 0 or 1" >&2
  exit 2
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF -DKX_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

mkdir -p "$(dirname "$results")"
[ -s "$results" ] || printf '%s\n' \
  "# date target session_execs total_execs execs_per_s cov ft corpus new_failures all_failures seed outcome" \
  >"$results"

# Every process a session starts dies with the script (an interrupt, a closed terminal). An
# interrupt stops the fuzzers, then the session is recorded as far as it went.
children=()
interrupted=0
stop_children() { for p in "${children[@]}"; do kill -- "$p" 2>/dev/null || true; done; }
trap stop_children EXIT
trap 'interrupted=1; stop_children' INT TERM

failures() { find "$1" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
  -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l; }
# Executions of the session: each fuzzer's final count, or the last it reported when stopped.
executed() {
  local log sum=0 n
  for log in "$@"; do
    n=$(grep -o '^stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    [ -n "$n" ] || n=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
    sum=$((sum + ${n:-0}))
  done
  echo "$sum"
}
# The last coverage line of the session's logs: "cov ft corpus".
last_cov() {
  grep -ho 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$@" 2>/dev/null |
    awk '{ if ($2 > c) c = $2; if ($4 > f) f = $4; if ($6 > n) n = $6 } END { print c + 0, f + 0, n + 0 }'
}

status=0
for target in "${targets[@]}"; do
  dir=$campaign/$target
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/logs"
  done_execs=$(cat "$dir/executions" 2>/dev/null || echo 0)
  left=$((execs - done_execs))
  if [ "$left" -le 0 ]; then
    echo "== fuzz_$target: $done_execs executions done, none left of $execs"
    continue
  fi
  [ "$left" -gt "$session_execs" ] && left=$session_execs
  session=$(date -u +%Y%m%dT%H%M%S)
  logs=$dir/logs/$session
  mkdir -p "$logs"
  failed_before=$(failures "$dir/artifacts")
  seed=${FUZZ_SEED:-$(( (RANDOM << 15 | RANDOM) + 1 ))}
  opts=(-dict="$repo/fuzz/$target.dict" -timeout=60 -rss_limit_mb=2048 -max_len=16384
    -artifact_prefix="$dir/artifacts/" -print_final_stats=1 -reload=30 -entropic="$entropic")
  echo "== fuzz_$target: $left executions in $jobs process(es), logs in $logs"
  start=$(date +%s)
  children=()
  for ((j = 0; j < jobs; j++)); do
    runs=$((left / jobs + (j < left % jobs ? 1 : 0)))
    "$build/fuzz/fuzz_$target" "$dir/corpus" "$repo/fuzz/corpus/$target" "${opts[@]}" \
      -runs="$runs" -seed=$((seed + j)) >"$logs/job$j.log" 2>&1 &
    children+=($!)
  done
  outcome=ok
  for p in "${children[@]}"; do
    # A wait cut short by the interrupt is waited again: the fuzzer is being stopped.
    until wait "$p"; do
      kill -0 "$p" 2>/dev/null && continue
      [ "$interrupted" = 1 ] || outcome=failed
      break
    done
  done
  children=()
  [ "$interrupted" = 1 ] && outcome=interrupted
  seconds=$(($(date +%s) - start))
  ran=$(executed "$logs"/job*.log)
  total=$((done_execs + ran))
  echo "$total" >"$dir/executions"
  read -r cov ft corp < <(last_cov "$logs"/job*.log)
  failed_after=$(failures "$dir/artifacts")
  new=$((failed_after - failed_before))
  [ "$new" -gt 0 ] && outcome=failed
  [ "$outcome" = failed ] && status=1
  rate=$((seconds > 0 ? ran / seconds : ran))
  line="$(date -u +%Y-%m-%dT%H:%M:%SZ) $target $ran $total $rate $cov $ft $corp $new $failed_after $seed $outcome"
  echo "$line" >>"$results"
  echo "   $line"
  [ "$outcome" = failed ] && echo "   fuzz_$target failed: see $dir/artifacts and $logs" >&2
  [ "$interrupted" = 1 ] && exit 130
done
echo "results: $results"
exit $status
