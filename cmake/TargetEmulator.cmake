# SPDX-License-Identifier: MIT
# Starting a program of a cross build. CTest puts the build's emulator
# (CMAKE_CROSSCOMPILING_EMULATOR, set by the toolchain files in
# cmake/toolchains/) in front of every test program itself. Tests that start
# a program of the build on their own (the shop, in the transcripts, the
# pseudo-terminal and the dialogue tests) start it by the path that
# torqway_program_path gives: the program itself, or in a cross build a small
# script beside it that runs it under the emulator (exec, so that the
# emulator becomes the process the test started: same process, same
# signals, same accounting of writes). Test code that puts the command line
# together itself finds the emulator's words in testsupport::emulator, from
# the header target_emulator.hpp of the interface library
# torqway_target_emulator.

set(TORQWAY_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
if(TORQWAY_EMULATOR)
  list(GET TORQWAY_EMULATOR 0 emulator_program)
  if(NOT IS_ABSOLUTE "${emulator_program}")
    find_program(TORQWAY_EMULATOR_PATH "${emulator_program}" REQUIRED)
    list(REMOVE_AT TORQWAY_EMULATOR 0)
    list(PREPEND TORQWAY_EMULATOR "${TORQWAY_EMULATOR_PATH}")
  endif()
endif()

# Sets `variable` to the path that starts program `target` of this build.
function(torqway_program_path variable target)
  if(NOT TORQWAY_EMULATOR)
    set(${variable} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(words "")
  foreach(word IN LISTS TORQWAY_EMULATOR)
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND words "'${word}' ")
  endforeach()
  set(script ${PROJECT_BINARY_DIR}/emulated/${target})
  file(GENERATE OUTPUT ${script}
    CONTENT "#!/bin/sh
# Written by cmake/TargetEmulator.cmake: ${target} of this cross build, under its emulator.
exec ${words}'$<TARGET_FILE:${target}>' \"$@\"
"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(${variable} ${script} PARENT_SCOPE)
endfunction()

list(LENGTH TORQWAY_EMULATOR emulator_length)
set(emulator_words "")
foreach(word IN LISTS TORQWAY_EMULATOR)
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "\"" "\\\"" word "${word}")
  list(APPEND emulator_words "\"${word}\"")
endforeach()
list(JOIN emulator_words ", " emulator_words)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/target_emulator.hpp CONTENT [[
// SPDX-License-Identifier: MIT
// Written by cmake/TargetEmulator.cmake for this build.
#pragma once

#include <array>

namespace testsupport {

// The command to put in front of a program of this build: a cross build's
// emulator and its arguments; empty where the programs run as they are.
inline constexpr std::array<const char *, @emulator_length@> emulator{@emulator_words@};

} // namespace testsupport
]] @ONLY)
add_library(torqway_target_emulator INTERFACE)
target_include_directories(torqway_target_emulator INTERFACE ${PROJECT_BINARY_DIR}/generated)
