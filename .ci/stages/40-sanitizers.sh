#!/bin/bash
# SPDX-License-Identifier: MIT
# Sanitizers: the whole test suite once more, in a build where every target
# runs under AddressSanitizer and UndefinedBehaviorSanitizer and the first
# finding ends the program with an error (TORQWAY_SANITIZE).
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

# g++ brings libasan and libubsan with it.
ci_install cmake g++ libgtest-dev

rm -rf build-asan
cmake -B build-asan -DTORQWAY_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)"
# A finding prints its stack; a leak at exit counts as one too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# One test counts every write call of the shop process (/proc/PID/io); the
# sanitizer runtime makes write calls of its own, so that count means nothing
# here. It runs in the normal build.
ctest --test-dir build-asan --output-on-failure -j 8 \
  -E '^pty\.ScreenOnTerminal\.EachScreenReachesTheTerminalInOneWrite$'
