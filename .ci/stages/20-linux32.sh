#!/bin/bash
# SPDX-License-Identifier: MIT
# The 32-bit x86 Linux build (g++ -m32, GoogleTest for i386) runs the whole
# test suite, the worked receipts included. A 32-bit x86 compiler does its
# floating point on the x87 unit unless told otherwise, and some receipts then
# come out a cent off; this shows that the build keeps them exact.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_enable_i386
ci_install cmake g++-multilib libgtest-dev:i386

rm -rf build-linux32
cmake -B build-linux32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i686.cmake \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-linux32 -j "$(nproc)"

for binary in build-linux32/torqway-shop build-linux32/tests/torqway-unit-tests; do
  if [ "$(od -An -tx1 -j4 -N1 "$binary" | tr -d ' ')" != 01 ]; then
    echo "$binary is not a 32-bit program"
    exit 1
  fi
done
ci_require_sse2_money build-linux32 32-bit

ctest --test-dir build-linux32 --output-on-failure -j 8
