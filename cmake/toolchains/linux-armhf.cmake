# SPDX-License-Identifier: MIT
# 32-bit ARM Linux with hardware floating point (Debian armhf),
# built with Debian's g++-arm-linux-gnueabihf:
#   cmake --workflow --preset linux-armhf
# The tests run under qemu-arm (qemu-user) and need GoogleTest for the
# target (libgtest-dev:armhf).

set(TORQWAY_CROSS_TRIPLE arm-linux-gnueabihf)
set(TORQWAY_CROSS_MULTIARCH arm-linux-gnueabihf)
set(TORQWAY_CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
