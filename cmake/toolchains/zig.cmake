# SPDX-License-Identifier: MIT
# What every build with the Zig toolchain shares: Zig's clang (`zig c++`)
# compiles and links for a target named by TORQWAY_ZIG_TARGET, with the C
# library and headers Zig carries for it: musl, linked statically, for Linux,
# and macOS's own headers and libraries for Mach-O programs, without an Apple
# SDK. Each cmake/toolchains/zig-<target>.cmake names its target and
# includes this:
#   TORQWAY_ZIG_TARGET       Zig's target triple (x86_64-linux-musl, aarch64-macos)
#   CMAKE_SYSTEM_NAME        Linux or Darwin
#   CMAKE_SYSTEM_PROCESSOR   the target's processor
#
# The `zig` program is the one cmake/toolchains/find-zig.cmake finds.

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TORQWAY_ZIG TORQWAY_ZIG_TARGET)

include(${CMAKE_CURRENT_LIST_DIR}/find-zig.cmake)
if(NOT TORQWAY_ZIG)
  message(FATAL_ERROR "${TORQWAY_ZIG_NOT_FOUND}\n"
                      "Run cmake/toolchains/fetch-zig.sh, or name the program with -DTORQWAY_ZIG=PATH")
endif()

set(CMAKE_C_COMPILER ${TORQWAY_ZIG})
set(CMAKE_C_COMPILER_ARG1 cc)
set(CMAKE_C_COMPILER_TARGET ${TORQWAY_ZIG_TARGET})
set(CMAKE_CXX_COMPILER ${TORQWAY_ZIG})
set(CMAKE_CXX_COMPILER_ARG1 c++)
set(CMAKE_CXX_COMPILER_TARGET ${TORQWAY_ZIG_TARGET})

if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/zig-darwin-rules.cmake)
endif()

# Archives with Zig's own archiver, which writes the symbol table each target
# expects, so the build needs no other binary tools.
set(CMAKE_AR ${TORQWAY_ZIG})
set(CMAKE_RANLIB ${TORQWAY_ZIG})
foreach(language C CXX)
  set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_FINISH "<CMAKE_RANLIB> ranlib <TARGET>")
endforeach()

# CMake's checks of the compiler and of the system only compile: a C++
# program that Zig links gets Zig's libc++, which Zig would first build from
# its source, minutes of work on a fresh cache, for checks whose programs
# never run, and once more for the build's own flags.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# A static musl program loads no shared library, so a shared module built
# for Linux (the libraries the tests preload into a dynamic shop) is never
# loaded; linked without Zig's libc++, whose symbols it may leave undefined,
# it spares Zig a second, position-independent build of libc++.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " -nostdlib++")
endif()

# Nothing of the host's is a library of the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
