# SPDX-License-Identifier: MIT
# Sets TORQWAY_ZIG to the `zig` program of the builds that use Zig (the
# toolchain files, through zig.cmake, and the release, cmake/dist/Dist.cmake),
# or leaves it empty where there is none: the CMake variable TORQWAY_ZIG when
# given, else what cmake/toolchains/fetch-zig.sh finds without fetching (the
# environment variable TORQWAY_ZIG, its cache folder, PATH), which holds the
# one lookup, Zig's version and the cache folder's path.
if(NOT TORQWAY_ZIG)
  execute_process(
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/fetch-zig.sh" --find
    OUTPUT_VARIABLE TORQWAY_ZIG OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE TORQWAY_ZIG_NOT_FOUND ERROR_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE find_failed)
  if(find_failed)
    set(TORQWAY_ZIG "")
  endif()
endif()
