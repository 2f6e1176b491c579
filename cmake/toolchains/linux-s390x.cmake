# SPDX-License-Identifier: MIT
# 64-bit IBM Z Linux, big-endian (Debian s390x),
# built with Debian's g++-s390x-linux-gnu:
#   cmake --workflow --preset linux-s390x
# The tests run under qemu-s390x (qemu-user) and need GoogleTest for the
# target (libgtest-dev:s390x).

set(TORQWAY_CROSS_TRIPLE s390x-linux-gnu)
set(TORQWAY_CROSS_MULTIARCH s390x-linux-gnu)
set(TORQWAY_CROSS_QEMU qemu-s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
