# SPDX-License-Identifier: MIT
# TORQWAY_SANITIZE builds the project's targets with AddressSanitizer and
# UndefinedBehaviorSanitizer. Nothing recovers: the first finding ends the
# program with an error, so every test that meets one fails. The flags belong
# to each target that torqway_apply_compile_options sets up
# (cmake/Compiler.cmake), so a target that must run without them (a helper
# that measures the shop's memory) just does not take them.
option(TORQWAY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(TORQWAY_SANITIZER_COMPILE_OPTIONS)
set(TORQWAY_SANITIZER_LINK_OPTIONS)
if(TORQWAY_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "TORQWAY_SANITIZE needs g++ or clang++")
  endif()
  set(TORQWAY_SANITIZER_LINK_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=all)
  set(TORQWAY_SANITIZER_COMPILE_OPTIONS ${TORQWAY_SANITIZER_LINK_OPTIONS} -fno-omit-frame-pointer)
  # A fuzzing build (cmake/Fuzzing.cmake) compiles with coverage feedback
  # too, so the fuzzer sees into the code under test as well.
  if(TORQWAY_FUZZ)
    list(APPEND TORQWAY_SANITIZER_COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
  endif()
endif()

function(torqway_apply_sanitizers target)
  target_compile_options(${target} PRIVATE ${TORQWAY_SANITIZER_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${TORQWAY_SANITIZER_LINK_OPTIONS})
endfunction()
