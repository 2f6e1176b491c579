#!/bin/sh
# Runs the shop on one scripted input and checks the whole run: standard
# output byte for byte, nothing on standard error, exit status 208.
# usage: run_transcript.sh SHOP INPUT EXPECTED_OUTPUT
set -u
shop=$1 input=$2 expected=$3
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

"$shop" <"$input" >"$work/out" 2>"$work/err"
status=$?
failed=0
if ! cmp -s "$expected" "$work/out"; then
  echo "standard output differs from $expected (cat -A view, expected first):"
  cat -A "$expected" >"$work/expected.view"
  cat -A "$work/out" >"$work/actual.view"
  diff -u "$work/expected.view" "$work/actual.view" | head -60
  failed=1
fi
if [ -s "$work/err" ]; then
  echo "standard error is not empty:"
  head -c 2000 "$work/err"
  failed=1
fi
if [ "$status" -ne 208 ]; then
  echo "exit status $status, expected 208"
  failed=1
fi
exit $failed
