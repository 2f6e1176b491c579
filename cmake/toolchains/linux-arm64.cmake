# SPDX-License-Identifier: MIT
# 64-bit ARM Linux (Debian arm64), built with Debian's g++-aarch64-linux-gnu:
#   cmake --workflow --preset linux-arm64
# The tests run under qemu-aarch64 (qemu-user) and need GoogleTest for the
# target (libgtest-dev:arm64).

set(TORQWAY_CROSS_TRIPLE aarch64-linux-gnu)
set(TORQWAY_CROSS_MULTIARCH aarch64-linux-gnu)
set(TORQWAY_CROSS_QEMU qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
