# SPDX-License-Identifier: MIT
# A cross build's programs run under its emulator (CMAKE_CROSSCOMPILING_EMULATOR,
# set by the toolchain files in cmake/toolchains/). CTest puts it in front of
# every test program itself; the transcripts and the tests that start the
# shop (or another program of the build) on their own put TORQWAY_EMULATOR in
# front of it: the same command, its program found on the PATH. The tests'
# C++ code gets it from the header target_emulator.hpp of the interface
# library torqway_target_emulator.

set(TORQWAY_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
if(TORQWAY_EMULATOR)
  list(GET TORQWAY_EMULATOR 0 emulator_program)
  if(NOT IS_ABSOLUTE "${emulator_program}")
    find_program(TORQWAY_EMULATOR_PATH "${emulator_program}" REQUIRED)
    list(REMOVE_AT TORQWAY_EMULATOR 0)
    list(PREPEND TORQWAY_EMULATOR "${TORQWAY_EMULATOR_PATH}")
  endif()
endif()

list(LENGTH TORQWAY_EMULATOR emulator_length)
set(emulator_words "")
foreach(word IN LISTS TORQWAY_EMULATOR)
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "\"" "\\\"" word "${word}")
  list(APPEND emulator_words "\"${word}\"")
endforeach()
list(JOIN emulator_words ", " emulator_words)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/target_emulator.hpp CONTENT [[
// SPDX-License-Identifier: MIT
// Written by cmake/TargetEmulator.cmake for this build.
#pragma once

#include <array>

namespace testsupport {

// The command that a test puts in front of a program of this build that it
// starts: a cross build's emulator and its arguments; empty where the
// programs run as they are.
inline constexpr std::array<const char *, @emulator_length@> emulator{@emulator_words@};

} // namespace testsupport
]] @ONLY)

add_library(torqway_target_emulator INTERFACE)
target_include_directories(torqway_target_emulator INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/generated)
