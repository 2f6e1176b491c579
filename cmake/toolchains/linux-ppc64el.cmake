# SPDX-License-Identifier: MIT
# 64-bit little-endian POWER Linux (Debian ppc64el),
# built with Debian's g++-powerpc64le-linux-gnu:
#   cmake --workflow --preset linux-ppc64el
# The tests run under qemu-ppc64le (qemu-user) and need GoogleTest for the
# target (libgtest-dev:ppc64el).

set(TORQWAY_CROSS_TRIPLE powerpc64le-linux-gnu)
set(TORQWAY_CROSS_MULTIARCH powerpc64le-linux-gnu)
set(TORQWAY_CROSS_QEMU qemu-ppc64le)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
