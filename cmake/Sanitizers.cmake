# SPDX-License-Identifier: MIT
# TORQWAY_SANITIZE builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer. Nothing recovers: the first finding ends the
# program with an error, so every test that meets one fails.
option(TORQWAY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(TORQWAY_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "TORQWAY_SANITIZE needs g++ or clang++")
  endif()
  set(TORQWAY_SANITIZER_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${TORQWAY_SANITIZER_OPTIONS} -fno-omit-frame-pointer)
  add_link_options(${TORQWAY_SANITIZER_OPTIONS})
endif()
