# SPDX-License-Identifier: MIT
# The release: `cmake --workflow --preset dist` configures and builds this,
# and leaves in build-dist/, for version VERSION:
#   torqway-shop-VERSION-x86_64-linux-musl.tar.gz   static programs with musl,
#   torqway-shop-VERSION-aarch64-linux-musl.tar.gz  each with its manual page,
#                                                   LICENSE and a README
#                                                   (cmake/dist/README.in)
#   torqway-shop-VERSION-i686-windows.zip           the console .exe, LICENSE.txt
#                                                   and README.txt
#   torqway-shop-VERSION.tar.gz                     the source (git archive HEAD)
#   SHA256SUMS
# Each program is a Release build of its own (ExternalProject), in
# build-dist/TARGET/, installed by cmake/Packaging.cmake's rules into
# build-dist/stage/TARGET/; cmake/dist/make-archives.sh packs what is there.
# The archives are the same bytes wherever and by whomever they are made:
# every time in them is SOURCE_DATE_EPOCH if set, else the date of
# debian/changelog's entry for this version.
include(ExternalProject)

# Everything the release needs, each thing missing named at once.
set(missing "")
include(${PROJECT_SOURCE_DIR}/cmake/toolchains/find-zig.cmake)
if(NOT TORQWAY_ZIG)
  list(APPEND missing "zig (for the musl programs): run cmake/toolchains/fetch-zig.sh (${TORQWAY_ZIG_NOT_FOUND})")
endif()
find_program(TORQWAY_MINGW_CXX i686-w64-mingw32-g++)
find_program(TORQWAY_MINGW_WINDRES i686-w64-mingw32-windres)
if(NOT TORQWAY_MINGW_CXX OR NOT TORQWAY_MINGW_WINDRES)
  list(APPEND missing "mingw-w64 for 32-bit Windows: apt-get install g++-mingw-w64-i686")
endif()
find_package(Git QUIET)
if(NOT GIT_FOUND)
  list(APPEND missing "git (the source archive is git archive HEAD): apt-get install git")
elseif(NOT EXISTS "${PROJECT_SOURCE_DIR}/.git")
  list(APPEND missing "a git checkout: the source archive is made from HEAD")
endif()
foreach(tool gzip zip sha256sum)
  find_program(TORQWAY_${tool} ${tool})
  if(NOT TORQWAY_${tool})
    list(APPEND missing "${tool}: apt-get install ${tool}")
  endif()
endforeach()
execute_process(COMMAND tar --version OUTPUT_VARIABLE tar_version ERROR_QUIET)
if(NOT tar_version MATCHES "GNU tar")
  list(APPEND missing "GNU tar (for sorted entries and fixed owners): apt-get install tar")
endif()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "The release cannot be made; missing:\n  ${missing}")
endif()

# The time written into every archive.
file(STRINGS debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^torqway-shop \\(${PROJECT_VERSION}\\)")
  message(FATAL_ERROR "debian/changelog's latest entry is not version ${PROJECT_VERSION}: "
                      "${changelog_head}")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TORQWAY_DIST_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  file(STRINGS debian/changelog signoffs REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${signoffs}")
  execute_process(COMMAND date -u -d "${changelog_date}" +%s
                  OUTPUT_VARIABLE TORQWAY_DIST_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE date_failed)
  if(date_failed)
    message(FATAL_ERROR "cannot read the date of debian/changelog's entry: ${changelog_date}")
  endif()
endif()
if(NOT TORQWAY_DIST_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${TORQWAY_DIST_EPOCH}")
endif()
message(STATUS "Release ${PROJECT_VERSION}, archive times ${TORQWAY_DIST_EPOCH}")

# One Release build of the shop for TARGET with TOOLCHAIN (cmake/toolchains/),
# stripped as it is linked and without the tests, installed into
# build-dist/stage/TARGET.
# Each step's output goes to a log in build-dist/TARGET-prefix/src/
# TARGET-stamp/, shown in full only when the step fails. A warning in the
# shop's own code fails its build (warnings are errors), so what the logs
# keep from a build that passed is the tools' own: on its first use Zig 0.11
# builds musl's start-up code from its own copy, with its own flags that no
# option of a build reaches, and clang warns there about a declaration
# without a prototype (ldso/dlstart.c). That is musl's code as Zig ships it
# and harms nothing, but it would read as a fault of the release.
function(torqway_dist_program target toolchain)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${target}
    INSTALL_DIR ${CMAKE_BINARY_DIR}/stage/${target}
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_INSTALL ON
    LOG_OUTPUT_ON_FAILURE ON
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${toolchain}
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
      -DBUILD_TESTING=OFF
      -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
      ${ARGN}
    BUILD_ALWAYS ON)
endfunction()

# The musl programs are linked stripped (-s: the host's strip knows no arm64
# programs). The Zig toolchain file keeps CMake's checks of the compiler from
# building Zig's libc++, which the shop never uses.
foreach(target x86_64-linux-musl aarch64-linux-musl)
  torqway_dist_program(${target} zig-${target}.cmake
    -DTORQWAY_ZIG=${TORQWAY_ZIG} -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s)
endforeach()
# The linker writes no time of its own into the .exe's header, so the program
# is the same bytes from one build to the next.
torqway_dist_program(i686-windows mingw-w64-i686.cmake
  "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -Wl,--no-insert-timestamp")

add_custom_target(archives ALL
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/dist/make-archives.sh
          ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${TORQWAY_DIST_EPOCH}
  DEPENDS x86_64-linux-musl aarch64-linux-musl i686-windows
  COMMENT "Packing the release archives and SHA256SUMS"
  VERBATIM)
