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
expect 1 'is a text form, not a binary form; to convert it to binary use: kxform tobinary' \
  "$kxform" totext "$form" "$work/out.txt"
printf 'hello\n' >"$work/junk"
expect 1 'junk is not a binary form \(it begins neither with TPF0 nor with a resource header' \
  "$kxform" totext "$work/junk" "$work/out.txt"
expect 1 'is already a binary form \(it begins with TPF0\); to convert it to text use: kxform totext' \
  "$kxform" tobinary "$work/form.bin" "$work/out.bin"
printf '\377\376o\000b\000' >"$work/utf16.txt"
for verb in totext tobinary; do
  expect 1 'utf16.txt is UTF-16 text \(it begins with a UTF-16 byte-order mark\)' \
    "$kxform" "$verb" "$work/utf16.txt" "$work/out"
done
printf 'object A: TB\n  P = (1 2\nend\n' >"$work/bad.txt"
expect 1 "bad.txt: Expected a value or ')' but found the end of the text at byte offset 28 \(line 4\)" \
  "$kxform" tobinary "$work/bad.txt" "$work/out.bin"
if [ -e "$work/out.bin" ]; then
  echo "FAIL: a failed conversion left an output file" >&2
  failures=$((failures + 1))
fi
head -c 40 "$work/form.bin" >"$work/truncated.bin"
expect 1 'truncated.bin: .* at byte offset [0-9]+' "$kxform" totext "$work/truncated.bin" "$work/out.txt"

# Binary form files with a resource header: written on request, read by totext and print, which
# name the options that write the same header again.
expect 0 '' "$kxform" tobinary --resource TFORM1 "$form" "$work/headed.dfm"
check '[ "$(head -c 3 "$work/headed.dfm" | od -An -tx1 | tr -d " ")" = ff0a00 ]' \
  'tobinary --resource wrote no resource header'
expect 0 'has a resource header \(name TFORM1, flags 0x1030\) .*kxform tobinary --resource TFORM1 writes' \
  "$kxform" totext "$work/headed.dfm" "$work/headed.txt"
check 'cmp -s "$form" "$work/headed.txt"' 'totext of a headed form changed the text'
expect 0 '' "$kxform" tobinary --resource TFORM1 "$work/headed.txt" "$work/headed2.dfm"
check 'cmp -s "$work/headed.dfm" "$work/headed2.dfm"' 'headed binary -> text -> binary changed the bytes'
expect 0 "--resource '#7' --resource-flags 0x1C30 writes" \
  bash -c '"$0" tobinary --resource "#7" --resource-flags "\$1C30" "$1" "$2" && "$0" print "$2"' \
  "$kxform" "$form" "$work/numbered.dfm"
expect 1 'headed.dfm is already a binary form \(it begins with a resource header\); to convert it to text use: kxform totext' \
  "$kxform" tobinary "$work/headed.dfm" "$work/out.bin"
head -c 20 "$work/headed.dfm" >"$work/headed-truncated.dfm"
expect 1 'headed-truncated.dfm: The resource header gives the form [0-9]+ bytes but only 4 follow it at byte offset 12' \
  "$kxform" totext "$work/headed-truncated.dfm" "$work/out.txt"
expect 2 'totext does not take --resource' "$kxform" totext --resource A "$work/headed.dfm" "$work/out.txt"
expect 2 '--resource-flags goes with --resource NAME' \
  "$kxform" tobinary --resource-flags 0x1030 "$form" "$work/out.bin"
expect 2 '--resource: A resource number is at most 65535' \
  "$kxform" tobinary --resource '#70000' "$form" "$work/out.bin"
# tocpp embeds the form without its header.
"$kxform" tocpp "$work/headed.dfm" "$work/headed.cpp" 2>/dev/null
"$kxform" tocpp "$form" "$work/plain.cpp"
check 'diff -q <(tail -n +2 "$work/headed.cpp") <(tail -n +2 "$work/plain.cpp") >/dev/null' \
  'tocpp of a headed form embeds other bytes than tocpp of its text'

# 8-bit text of older tools, in a Windows code page.
printf "object Form1: TForm1\n  Caption = 'Copyright \251 2007'\nend\n" >"$work/legacy.txt"
expect 1 'legacy.txt: Invalid UTF-8 at byte offset 44 \(line 2\); .*--codepage 1252' \
  "$kxform" tobinary "$work/legacy.txt" "$work/out.bin"
expect 0 '' "$kxform" tobinary --codepage 1252 "$work/legacy.txt" "$work/legacy.bin"
expect 1 'legacy.bin: Invalid UTF-8 in a string at byte offset 37; .*--codepage' \
  "$kxform" totext "$work/legacy.bin" "$work/out.txt"
expect 0 "Caption = 'Copyright © 2007'" "$kxform" print --codepage 1252 "$work/legacy.bin"
expect 0 '' "$kxform" totext --codepage 1252 "$work/legacy.bin" "$work/legacy-utf8.txt"
expect 0 '' "$kxform" tobinary --codepage 1252 "$work/legacy-utf8.txt" "$work/legacy2.bin"
check 'cmp -s "$work/legacy.bin" "$work/legacy2.bin"' \
  '8-bit binary -> text -> binary with --codepage changed the bytes'
expect 0 "0xC2, 0xA9" \
  "$kxform" tocpp --codepage 1252 "$work/legacy.bin" -
expect 2 '--codepage takes one of 874, 1250 to 1258' \
  "$kxform" totext --codepage 437 "$work/legacy.bin" "$work/out.txt"

# check and dot read the stored pin graph. The demonstration form is whole, text and binary.
demo="$root/demo/Unit1.txt"
"$kxform" tobinary "$demo" "$work/demo.bin"
"$kxform" tobinary --resource TFORM1 "$demo" "$work/demo.dfm"
expect 0 'kxform check: no problems \(9 pins' "$kxform" check "$demo"
expect 0 'kxform check: no problems \(9 pins' "$kxform" check "$work/demo.bin"
expect 0 'kxform check: no problems' "$kxform" check "$work/demo.dfm"
# A misspelt reference, an after pin of another form and an unknown binding class: each named
# with its place, on the line of the text and at the byte offset of the binary.
sed -e 's/Form1\.Label2\.TextInputPin))/Form1.Labl2.TextInputPin))/' \
  -e '0,/TKXClockSinkPinBinding/s//TKXClockSinkPinBindng/' "$demo" >"$work/misspelt.txt"
misspelt_line=$(grep -n 'Labl2' "$work/misspelt.txt" | cut -d: -f1)
class_line=$(grep -n 'Bindng' "$work/misspelt.txt" | cut -d: -f1)
"$kxform" tobinary "$work/misspelt.txt" "$work/misspelt.bin"
for where in "misspelt.txt: line $misspelt_line" 'misspelt.bin: byte offset [0-9]+'; do
  file=${where%%:*}
  expect 1 "$where: component KXPinBindingManager1, property Bindings \(binding NumberBox1.Value\): the reference Form1.Labl2.TextInputPin names no pin of the given forms \(Form1 has no component Labl2; did you mean Form1.Label2.TextInputPin\?\)" \
    "$kxform" check "$work/$file"
  expect 1 'binding ColorKeyAnimation1.Start\): the binding class TKXClockSinkPinBindng is not registered' \
    "$kxform" check "$work/$file"
  expect 1 'kxform check: 2 problems$' "$kxform" check "$work/$file"
done
expect 1 "misspelt.txt: line $class_line: " "$kxform" check "$work/misspelt.txt"
# References across forms: fine only when the other form is given too; a stored form name is
# replaced by the root's name; a pin list's positions are pins.
cat >"$work/a.txt" <<'FORM'
object FormA: TForm1
  object Edit1: TEdit
    OutPin.Form = Saved
    OutPin.SinkPins = (
      FormB.Label1.InPin
      (Saved.Label2.Items._Pin1, FormB.Label1.InPin, 'Second'))
    Typo.SourcePin = ((FormA.Edit1.OutPn, FormA.Edit1.OutPin))
  end
  object Label2: TLabel
    Items.Pins = (
      nil
      FormA.Edit1.OutPin)
  end
end
FORM
cat >"$work/b.txt" <<'FORM'
object FormB: TForm1
  object Label1: TLabel
    InPin.SourcePin = FormA.Edit1.OutPin
    Mode.State = 'LinkAB'
  end
end
FORM
expect 1 'a.txt: line 5: component Edit1, property OutPin.SinkPins: the reference FormB.Label1.InPin names no pin of the given forms \(no given form is named FormB\)' \
  "$kxform" check "$work/a.txt"
expect 1 'a.txt: line 7: component Edit1, property Typo.SourcePin: the reference FormA.Edit1.OutPn names no pin .*FormA.Edit1 stores no pin OutPn; did you mean FormA.Edit1.OutPin' \
  "$kxform" check "$work/a.txt" "$work/b.txt"
expect 1 'kxform check: 1 problem$' "$kxform" check "$work/a.txt" "$work/b.txt"
expect 1 'both hold a form named FormA' "$kxform" check "$work/a.txt" "$work/a.txt"

# dot: clusters, edges once though both ends store them, a converter where the kinds of data
# differ, the state link shared, unresolved names apart; the same picture from text and binary.
"$kxform" dot "$demo" >"$work/demo.dot"
check 'grep -q "subgraph \"cluster_Form1.NumberBox1\"" "$work/demo.dot"' 'dot drew no component cluster'
check '[ "$(grep -c "\"Form1.NumberBox1.ValueOutputPin\" -> \"Form1.FloatAnimation1.StopValueInputPin\"" "$work/demo.dot")" = 1 ]' \
  'dot drew a connection not exactly once'
check 'grep -q "label=\"Float\\\\nto String\"" "$work/demo.dot"' 'dot drew no converter between Float and String'
check '[ "$(grep -c "^  \"link:Form1Link1\" \[" "$work/demo.dot")" = 1 ] && [ "$(grep -c -- "-> \"link:Form1Link1\"" "$work/demo.dot")" = 2 ]' \
  'dot drew the state link not as one node with two members'
check '! grep -q cluster_unresolved "$work/demo.dot"' 'dot drew unresolved names for the demonstration form'
check 'diff <(tail -n +2 "$work/demo.dot") <("$kxform" dot "$work/demo.bin" | tail -n +2) >/dev/null' \
  'dot drew another picture from the binary form'
check 'diff <(tail -n +2 "$work/demo.dot") <(tail -n +2 "$root/docs/demo-pins.dot") >/dev/null' \
  'docs/demo-pins.dot is not what kxform dot draws of the demonstration form now'
"$kxform" dot "$work/misspelt.txt" -o "$work/misspelt.dot"
check 'grep -q "\"Form1.Labl2.TextInputPin\" \[style=\"rounded,dashed\", color=red" "$work/misspelt.dot"' \
  'dot did not draw the misspelt reference apart'
expect 2 'check does not take -o' "$kxform" check "$demo" -o "$work/x.dot"
expect 2 'dot takes one or more form files' "$kxform" dot

# Malformed pin data is an error with its place, not a crash or a silent pass.
printf 'object F: T\n  Bindings = (X (P TKXSingleSinkPinBinding 12 F.A.B))\nend\n' >"$work/badpins.txt"
head -c 2400 "$work/demo.bin" >"$work/cut.bin"
for bad in badpins.txt cut.bin junk; do
  expect 1 "$bad(: .*at byte offset [0-9]+| holds no form)" "$kxform" check "$work/$bad"
  expect 1 "$bad(: .*at byte offset [0-9]+| holds no form)" "$kxform" dot "$work/$bad"
done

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
