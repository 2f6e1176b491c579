#!/bin/bash
# SPDX-License-Identifier: MIT
# 32-bit x86 Linux: built with Debian's i686 cross compiler (g++-i686-linux-gnu,
# which installs beside the other cross compilers, unlike g++-multilib) and
# GoogleTest for i386, the whole test suite runs on this machine's own
# processor (preset linux-i686). A 32-bit x86 compiler does its floating point
# on the x87 unit unless told otherwise, and some receipts then come out a
# cent off; this shows that the build keeps them exact with SSE2, also when a
# toolchain file names no processor, and that the receipt arithmetic refuses
# to compile for the x87 unit.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_enable_architectures i386
ci_install cmake g++-i686-linux-gnu libgtest-dev:i386

build=build-preset-linux-i686
rm -rf "$build"
cmake --workflow --preset linux-i686

for binary in "$build/torqway-shop" "$build/tests/torqway-unit-tests"; do
  if ! readelf --file-header "$binary" | grep -q 'Machine:[[:space:]]*Intel 80386'; then
    echo "$binary is not a 32-bit x86 program"
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A toolchain file may leave the processor out: the SSE2 flags follow from
# what the compiler targets. The receipt arithmetic does not compile without
# them (below), so the shop's build shows that they are there, and its whole
# runs that the receipts stay exact.
cat >"$work/i686-no-processor.cmake" <<TOOLCHAIN
set(TORQWAY_CROSS_TRIPLE i686-linux-gnu)
set(TORQWAY_CROSS_MULTIARCH i386-linux-gnu)
set(TORQWAY_CROSS_NATIVE_LOADER ld-linux.so.2)
include($PWD/cmake/toolchains/linux-cross.cmake)
TOOLCHAIN
unnamed=build-i686-no-processor
rm -rf "$unnamed"
cmake --preset linux-i686 -B "$unnamed" -DCMAKE_TOOLCHAIN_FILE="$work/i686-no-processor.cmake" >/dev/null
cmake --build "$unnamed" -j 8 --target torqway-shop
ctest --test-dir "$unnamed" --output-on-failure -j 8 --no-tests=error -R '^transcript\.'

# Without SSE2 the receipt arithmetic does not compile, and says which flags
# it needs.
if i686-linux-gnu-g++ -std=c++20 -I. -c shop/receipt_arithmetic.cpp -o "$work/x87.o" \
  2>"$work/x87.err"; then
  echo "shop/receipt_arithmetic.cpp compiles for the x87 unit"
  exit 1
fi
if ! grep -q -- 'FLT_EVAL_METHOD 0: on 32-bit x86 compile with -msse2 -mfpmath=sse' "$work/x87.err"; then
  echo "shop/receipt_arithmetic.cpp fails to compile for the x87 unit, but not with its message:"
  cat "$work/x87.err"
  exit 1
fi
echo "for the x87 unit: $(grep -m1 'static assertion failed' "$work/x87.err")"
