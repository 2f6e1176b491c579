# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux (Debian riscv64),
# built with Debian's g++-riscv64-linux-gnu:
#   cmake --workflow --preset linux-riscv64
# The tests run under qemu-riscv64 (qemu-user). Debian 12 has no GoogleTest
# for riscv64, so the preset builds it from the source of Debian's googletest
# package (TORQWAY_GOOGLETEST_SOURCE=/usr/src/googletest).

set(TORQWAY_CROSS_TRIPLE riscv64-linux-gnu)
set(TORQWAY_CROSS_MULTIARCH riscv64-linux-gnu)
set(TORQWAY_CROSS_QEMU qemu-riscv64)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
