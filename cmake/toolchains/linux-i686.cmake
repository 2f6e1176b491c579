# SPDX-License-Identifier: MIT
# 32-bit x86 Linux (Debian i386), built with Debian's g++-i686-linux-gnu:
#   cmake --workflow --preset linux-i686
# The tests need GoogleTest for the target (libgtest-dev:i386). An x86-64
# host runs the programs itself, with the cross compiler's libraries; any
# other host runs them under qemu-i386 (qemu-user).
#
# The money arithmetic needs SSE2 on this target: cmake/Compiler.cmake sees
# that the compiler targets 32-bit x86 and adds -msse2 -mfpmath=sse.

set(TORQWAY_CROSS_TRIPLE i686-linux-gnu)
set(TORQWAY_CROSS_MULTIARCH i386-linux-gnu)
set(TORQWAY_CROSS_QEMU qemu-i386)
set(CMAKE_SYSTEM_PROCESSOR i686)
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(TORQWAY_CROSS_NATIVE_LOADER ld-linux.so.2)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
