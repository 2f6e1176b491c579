# SPDX-License-Identifier: MIT
# macOS on Intel processors, built with the Zig toolchain (cmake/toolchains/zig.cmake).

set(TORQWAY_ZIG_TARGET x86_64-macos)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
