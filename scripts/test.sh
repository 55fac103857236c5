#!/usr/bin/env bash
# Installs what is missing, checks that the sources are formatted, builds the normal, the
# sanitizer (address and undefined behaviour) and the thread-sanitizer configurations and runs
# their tests with CTest (the thread build runs every layer's suite), builds a consumer against
# the installed package, then runs the form-stream fuzzers over a fixed number of inputs. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
status=0
# What failed, repeated at the end: a long run's log is often read from its tail alone.
failed=()
echo "== format"
bash scripts/check-format.sh || { status=1; failed+=("format"); }
for config in normal sanitize thread; do
  echo "== $config build"
  bash scripts/build.sh "$config"
  dir=build
  [ "$config" = sanitize ] && dir=build-sanitize
  [ "$config" = thread ] && dir=build-thread
  filter=()
  # The thread build runs the layers' suites (labelled by binary), not the command-line tool's.
  [ "$config" = thread ] && filter=(-L '^(rtl|pins|stdtypes|binding|chaos|alloc|ui|demo)_tests$')
  echo "== $config tests"
  # A suite that was not built would match no test and pass unseen.
  if [ "$config" = thread ]; then
    for suite in rtl pins stdtypes binding chaos alloc; do
      if ! ctest --test-dir "$dir" -N -L "^${suite}_tests\$" | grep -q 'Total Tests: [1-9]'; then
        status=1
        failed+=("thread tests: no test of ${suite}_tests")
      fi
    done
  fi
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-qt.supp" \
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "${filter[@]}" \
    2>&1 | tee "$dir/ctest.log" ||
    {
      status=1
      failed+=("$config tests (output of each below, whole in $dir/ctest.log):")
      while IFS= read -r line; do failed+=("  $line"); done < <(awk -f scripts/failed-output.awk "$dir/ctest.log")
    }
done
# The installed package, used from a project of its own through find_package.
echo "== package"
bash scripts/package-test.sh build || { status=1; failed+=("package"); }
# The fuzzers of the form-stream readers: a fixed number of inputs each from the committed corpus
# and a fixed seed, so that every machine tries the same inputs whatever its speed and a failure
# repeats; FUZZ_SECONDS=600 bash fuzz/run.sh explores anew.
echo "== fuzz"
bash fuzz/run.sh || { status=1; failed+=("fuzz (inputs under build-fuzz/artifacts/)"); }
if [ $status -ne 0 ]; then
  echo "== failed"
  printf '%s\n' "${failed[@]}"
fi
exit $status
