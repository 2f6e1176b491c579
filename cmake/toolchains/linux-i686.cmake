# SPDX-License-Identifier: MIT
# Native 32-bit x86 build on a 64-bit Debian system with g++-multilib:
#   cmake -B build-linux32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i686.cmake

set(CMAKE_SYSTEM_NAME Linux)
# Matched by cmake/Compiler.cmake, which then selects SSE2 arithmetic.
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Debian's multiarch directory for 32-bit x86, where packages such as
# libgtest-dev:i386 put their libraries and CMake package files.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
