#!/usr/bin/env bash
# Checks that every tracked C++ source (*.cpp, *.h) is as clang-format writes it under the
# .clang-format rule. Lists the files that differ and exits 1; exits 0 when none does, and 2 when
# no suitable clang-format is found. To fix the files it lists: clang-format -i FILE...
#
# Versions of clang-format place some tokens differently, so the check runs the version the tree
# was formatted with (14); CLANG_FORMAT=/path/to/clang-format chooses another at your own risk.
set -euo pipefail
cd "$(dirname "$0")/.."

wanted_major=14
tool=${CLANG_FORMAT:-}
if [ -z "$tool" ]; then
  for candidate in "clang-format-$wanted_major" clang-format; do
    if command -v "$candidate" >/dev/null &&
      [[ "$("$candidate" --version)" =~ version\ $wanted_major\. ]]; then
      tool=$candidate
      break
    fi
  done
fi
if [ -z "$tool" ]; then
  echo "check-format: clang-format $wanted_major not found (install clang-format-$wanted_major," \
    "or set CLANG_FORMAT)" >&2
  exit 2
fi

# Tracked sources only: build folders and the sources generated into them are not tracked. The
# fuzzing corpus is input data, whatever its file names.
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' ':!fuzz/corpus/')
if ((${#files[@]} == 0)); then
  exit 0
fi

# One file at a time would start the tool hundreds of times; a batch reports every difference as
# "FILE:LINE:COL: error: code should be clang-formatted", so the file names come from there.
status=0
report=$(printf '%s\0' "${files[@]}" | xargs -0 "$tool" --dry-run --Werror 2>&1) || status=$?
if [ "$status" -eq 0 ]; then
  exit 0
fi
pattern='s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p'
differing=$(sed -n "$pattern" <<<"$report" | sort -u)
if [ -z "$differing" ]; then
  # The tool failed for another reason (a bad rule, an unreadable file): show what it said.
  echo "$report" >&2
  exit 2
fi
echo "These files differ from clang-format's output (fix with: $tool -i FILE...):"
echo "$differing"
exit 1
