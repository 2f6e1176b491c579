#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the shop on one scripted input and checks the whole run with
# check_run.sh: standard output byte for byte, nothing on standard error,
# exit status 208.
# usage: run_transcript.sh SHOP INPUT EXPECTED_OUTPUT
set -u
shop=$1 input=$2 expected=$3
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

"$shop" <"$input" >"$work/out" 2>"$work/err"
status=$?
"$(dirname "$0")/check_run.sh" "$expected" "$work/out" "$work/err" "$status"
