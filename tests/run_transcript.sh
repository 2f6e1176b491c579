#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the shop on one scripted input and checks the whole run with
# check_run.sh: standard output byte for byte, nothing on standard error,
# exit status 208. A cross build's shop runs under the emulator command given
# after the three (the build's CMAKE_CROSSCOMPILING_EMULATOR).
# usage: run_transcript.sh SHOP INPUT EXPECTED_OUTPUT [EMULATOR [ARGUMENT...]]
set -u
shop=$1 input=$2 expected=$3
shift 3
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

"$@" "$shop" <"$input" >"$work/out" 2>"$work/err"
status=$?
"$(dirname "$0")/check_run.sh" "$expected" "$work/out" "$work/err" "$status"
