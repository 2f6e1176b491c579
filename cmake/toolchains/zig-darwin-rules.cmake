# SPDX-License-Identifier: MIT
# Loaded after CMake's own rules for Darwin: Zig's linker takes no -v, which
# those rules pass when they ask the compiler for its defaults.
set(CMAKE_CXX_VERBOSE_FLAG "-v")
