# SPDX-License-Identifier: MIT
# 64-bit x86 Linux, any distribution: a static program with musl, built with the Zig toolchain (cmake/toolchains/zig.cmake).

set(TORQWAY_ZIG_TARGET x86_64-linux-musl)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
