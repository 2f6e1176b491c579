#!/bin/sh
# SPDX-License-Identifier: MIT
# The verdict on one whole run of the shop: standard output equal to the
# expected bytes, nothing on standard error, exit status 208. Prints what
# differs and exits non-zero when anything does.
# usage: check_run.sh EXPECTED_OUTPUT ACTUAL_OUTPUT ACTUAL_ERRORS STATUS
set -u
expected=$1 actual=$2 errors=$3 status=$4
failed=0
if ! cmp -s "$expected" "$actual"; then
  echo "standard output differs from $expected (cat -A view, expected first):"
  views=$(mktemp -d) || exit 2
  cat -A "$expected" >"$views/expected"
  cat -A "$actual" >"$views/actual"
  diff -u "$views/expected" "$views/actual" | head -60
  rm -rf "$views"
  failed=1
fi
if [ -s "$errors" ]; then
  echo "standard error is not empty:"
  head -c 2000 "$errors"
  failed=1
fi
if [ "$status" -ne 208 ]; then
  echo "exit status $status, expected 208"
  failed=1
fi
exit $failed
