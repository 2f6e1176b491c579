# SPDX-License-Identifier: MIT
# Cross build of the 32-bit Windows console program with Debian's mingw-w64
# i686 compiler:
#   cmake -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
#
# The program is linked statically (C runtime start-up, libgcc, libstdc++,
# winpthread), so it needs no DLL beyond those every Windows system has. Its
# money arithmetic is done with SSE2, which cmake/Compiler.cmake selects for
# every compiler that targets 32-bit x86.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TORQWAY_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TORQWAY_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TORQWAY_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${TORQWAY_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TORQWAY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A console program (not a GUI one), with no run-time DLLs of the compiler.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mconsole -static -static-libgcc -static-libstdc++")
