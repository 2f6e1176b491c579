#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes every transcript's expected output (tests/transcripts/NAME.out) again
# by running the given shop on NAME.in, and prints the name of each that
# changed. Run it through the build, which first brings the shop up to date:
#   cmake --build --preset dev --target write-transcripts
# The transcripts stay expectations, not snapshots: read every changed byte
# (git diff tests/transcripts) against the shop's rules before committing.
# usage: write_transcripts.sh SHOP
set -u
shop=$1
folder=$(dirname "$0")/transcripts
changed=0 total=0
for input in "$folder"/*.in; do
  name=$(basename "$input" .in)
  expected=$folder/$name.out
  written=$(mktemp) || exit 2
  "$shop" <"$input" >"$written" 2>/dev/null
  status=$?
  if [ "$status" -ne 208 ]; then
    echo "$name: exit status $status, not 208; $name.out left as it was"
    rm -f "$written"
    exit 1
  fi
  total=$((total + 1))
  if cmp -s "$written" "$expected"; then
    rm -f "$written"
  else
    mv "$written" "$expected"
    echo "changed: $name"
    changed=$((changed + 1))
  fi
done
echo "$changed of the $total transcripts changed; read each change against the rules: git diff $folder"
