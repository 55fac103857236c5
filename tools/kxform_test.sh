#!/usr/bin/env bash
# Runs kxform the way a new user would: help, both conversions and back, printing, generating a
# resource source, and the answers to mistakes (exit status and message).
# Usage: kxform_test.sh KXFORM FORM.txt
set -uo pipefail
kxform=$1
form=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {
  if ! eval "$1"; then
    echo "FAIL: $2" >&2
    failures=$((failures + 1))
  fi
}

# expect STATUS PATTERN COMMAND...: the command exits with STATUS and its output matches PATTERN.
expect() {
  local status=$1 pattern=$2
  shift 2
  local out
  out=$("$@" 2>&1)
  local got=$?
  if [ "$got" -ne "$status" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL: $* -> status $got (expected $status), output:" >&2
    echo "$out" | head -5 >&2
    failures=$((failures + 1))
  fi
}

expect 0 '^Usage: kxform <command>' "$kxform" --help
expect 0 '^Usage: kxform <command>' "$kxform" -h
expect 2 'no command given' "$kxform"
expect 2 "unknown command 'convert'" "$kxform" convert "$form"
expect 2 'totext takes an input file and an output file' "$kxform" totext "$form"

expect 0 '' "$kxform" tobinary "$form" "$work/form.bin"
expect 0 '' "$kxform" totext "$work/form.bin" "$work/form.txt"
if ! cmp -s "$form" "$work/form.txt"; then
  echo "FAIL: text -> binary -> text changed the form" >&2
  failures=$((failures + 1))
fi
expect 0 '^object ' "$kxform" print "$work/form.bin"
expect 0 '^object ' "$kxform" print "$form"
expect 0 'TFormResourceRegistration' "$kxform" tocpp "$form" -
expect 0 'Registration\("MYFORM"' "$kxform" tocpp "$form" - --name MyForm

expect 1 'Cannot open file "'"$work"'/missing.bin": No such file or directory' \
  "$kxform" totext "$work/missing.bin" "$work/out.txt"
expect 1 'is not a binary form' "$kxform" totext "$form" "$work/out.txt"
expect 1 'is already a binary form' "$kxform" tobinary "$work/form.bin" "$work/out.bin"
printf 'object A: TB\n  P = (1 2\nend\n' >"$work/bad.txt"
expect 1 "bad.txt: Expected a value or ')' but found the end of the text at byte offset 28 \(line 4\)" \
  "$kxform" tobinary "$work/bad.txt" "$work/out.bin"
if [ -e "$work/out.bin" ]; then
  echo "FAIL: a failed conversion left an output file" >&2
  failures=$((failures + 1))
fi
head -c 40 "$work/form.bin" >"$work/truncated.bin"
expect 1 'truncated.bin: .* at byte offset [0-9]+' "$kxform" totext "$work/truncated.bin" "$work/out.txt"

# A file name becomes a comment of the generated source: nothing in it may end the comment.
evil="$work/"$'evil\n#error injected\n\u202E.txt'
cp "$form" "$evil"
expect 0 '' "$kxform" tocpp "$evil" "$work/evil.cpp"
check '! grep -q "^#error" "$work/evil.cpp"' 'a file name with a line break wrote a line of code'
check 'head -n 1 "$work/evil.cpp" | grep -qF "evil\x0A#error injected\x0A\u{202E}.txt; do not edit."' \
  'the file name in the comment is not escaped'
if command -v "${CXX:-c++}" >/dev/null; then
  check '"${CXX:-c++}" -std=c++20 -fsyntax-only -Wall -Werror -I "$root" "$work/evil.cpp"' \
    'the source generated from a strange file name does not compile'
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "kxform: all checks passed"
