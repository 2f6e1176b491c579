# SPDX-License-Identifier: MIT
# TORQWAY_FUZZ builds the libFuzzer targets in tests/fuzz. They need clang's
# libFuzzer, and they always run under AddressSanitizer and
# UndefinedBehaviorSanitizer, so this option turns TORQWAY_SANITIZE on too and
# must be read before cmake/Sanitizers.cmake, which also adds the coverage
# feedback to every target.
option(TORQWAY_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(TORQWAY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TORQWAY_FUZZ needs clang++ (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(TORQWAY_SANITIZE ON)
endif()
