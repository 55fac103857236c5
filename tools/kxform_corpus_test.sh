#!/usr/bin/env bash
# Runs kxform over a corpus of forms written by other tools (never copied into the repository):
#   text/      text -> binary -> text -> binary; the two binaries must be equal
#   binary/    binary -> text -> binary, resource header included, with the --resource options
#              that totext reports; the result must equal the file
#   findings/  minimised inputs of faults once found: each must convert (in the code page its
#              name gives, -cp936-; other 8-bit ones with --codepage 1252, which the message for
#              them must name) and round-trip as above
# Usage: kxform_corpus_test.sh KXFORM CORPUS_DIR
# Exits 77 (skipped) when CORPUS_DIR does not exist.
set -uo pipefail
kxform=$1
corpus=$2
if [ ! -d "$corpus" ]; then
  echo "kxform corpus: skipped (no corpus at $corpus)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME COMMAND...: runs a kxform command, keeping its messages in $work/err.
run() {
  local name=$1
  shift
  if ! "$kxform" "$@" 2>"$work/err"; then
    fail "$name: kxform $*: $(head -c 400 "$work/err")"
    return 1
  fi
}

# The --resource options that totext reported in $work/err, one word each.
reported_resource() {
  sed -n 's/.*; kxform tobinary \(--resource .*\) writes it again$/\1/p' "$work/err"
}

# text_round_trip NAME FILE [OPTIONS...]
text_round_trip() {
  local name=$1 file=$2
  shift 2
  run "$name" tobinary "$@" "$file" "$work/1.bin" &&
    run "$name" totext "$@" "$work/1.bin" "$work/1.txt" &&
    run "$name" tobinary "$@" "$work/1.txt" "$work/2.bin" || return 1
  if ! cmp -s "$work/1.bin" "$work/2.bin"; then
    fail "$name: text -> binary -> text -> binary changed the binary"
    return 1
  fi
  passed=$((passed + 1))
}

# binary_round_trip NAME FILE [OPTIONS...]
binary_round_trip() {
  local name=$1 file=$2
  shift 2
  run "$name" totext "$@" "$file" "$work/1.txt" || return 1
  local resource
  mapfile -t resource < <(reported_resource | xargs -r printf '%s\n')
  if [ "$(first_bytes "$file" 1)" = ff ] && [ ${#resource[@]} -eq 0 ]; then
    fail "$name: totext did not report the resource header"
    return 1
  fi
  run "$name" tobinary "$@" "${resource[@]}" "$work/1.txt" "$work/1.bin" || return 1
  if ! cmp -s "$file" "$work/1.bin"; then
    fail "$name: binary -> text -> binary changed the bytes"
    return 1
  fi
  passed=$((passed + 1))
}

# The first bytes of a file in hexadecimal.
first_bytes() {
  head -c "$2" "$1" | od -An -tx1 | tr -d ' \n'
}

is_binary() {
  [ "$(first_bytes "$1" 4)" = 54504630 ] || [ "$(first_bytes "$1" 1)" = ff ]
}

shopt -s nullglob
for f in "$corpus"/text/*; do
  text_round_trip "text/$(basename "$f")" "$f"
done
for f in "$corpus"/binary/*; do
  binary_round_trip "binary/$(basename "$f")" "$f"
done
for f in "$corpus"/findings/*; do
  name="findings/$(basename "$f")"
  [ "$(basename "$f")" = README.md ] && continue
  options=()
  # A file whose name gives its code page (gbk-cp936-text.dfm) is read in it.
  if [[ "$(basename "$f")" =~ -cp([0-9]+)- ]]; then
    options=(--codepage "${BASH_REMATCH[1]}")
  fi
  verb=tobinary
  is_binary "$f" && verb=totext
  if ((${#options[@]} == 0)) && ! "$kxform" "$verb" "$f" "$work/probe" 2>"$work/err"; then
    if grep -q -- '--codepage' "$work/err"; then
      options=(--codepage 1252)
    else
      fail "$name: $(head -c 400 "$work/err")"
      continue
    fi
  fi
  if [ "$verb" = totext ]; then
    binary_round_trip "$name" "$f" "${options[@]}"
  else
    text_round_trip "$name" "$f" "${options[@]}"
  fi
  # Read in a double-byte code page, the text shows Chinese, Japanese or Korean characters.
  case "${options[1]:-}" in
  932 | 936 | 949 | 950)
    if ! LC_ALL=C.UTF-8 grep -qP '[\x{3040}-\x{9FFF}\x{AC00}-\x{D7AF}]' "$work/1.txt"; then
      fail "$name: the text written in code page ${options[1]} shows none of its characters"
    fi
    ;;
  esac
done

total=$((passed + failures))
if [ "$total" -eq 0 ]; then
  echo "kxform corpus: no forms in $corpus" >&2
  exit 1
fi
echo "kxform corpus: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
