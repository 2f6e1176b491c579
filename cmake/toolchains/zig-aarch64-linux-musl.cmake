# SPDX-License-Identifier: MIT
# 64-bit ARM Linux, any distribution: a static program with musl, built with the Zig toolchain (cmake/toolchains/zig.cmake).

set(TORQWAY_ZIG_TARGET aarch64-linux-musl)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

# A static program needs no library root: qemu-aarch64 runs it as it is.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TORQWAY_QEMU_AARCH64 qemu-aarch64)
  if(TORQWAY_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TORQWAY_QEMU_AARCH64})
  endif()
endif()
