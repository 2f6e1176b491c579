# SPDX-License-Identifier: MIT
# macOS on Apple processors, built with the Zig toolchain (cmake/toolchains/zig.cmake).

set(TORQWAY_ZIG_TARGET aarch64-macos)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
