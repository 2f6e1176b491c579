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

# The debug preset: TORQWAY_SANITIZE=ON, and its test preset sets
# ASAN_OPTIONS (leaks at exit count as findings) and UBSAN_OPTIONS (stacks).
rm -rf build-preset-debug
cmake --workflow --preset debug
