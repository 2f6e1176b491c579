# SPDX-License-Identifier: MIT
# Starting a program of a cross build. CTest puts the build's emulator
# (CMAKE_CROSSCOMPILING_EMULATOR, set by the toolchain files in
# cmake/toolchains/) in front of every test program itself. Tests that start
# a program of the build on their own (the shop, in the transcripts, the
# pseudo-terminal and the dialogue tests) start it by the path that
# torqway_program_path gives: the program itself, or in a cross build a small
# script beside it that runs it under the emulator (exec, so that the
# emulator becomes the process the test started: same process, same
# signals, same accounting of writes).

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
