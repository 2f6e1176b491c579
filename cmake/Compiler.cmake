# SPDX-License-Identifier: MIT
# Compile options every target of the project shares.

# Money is exact IEEE 754 arithmetic: each product and sum is rounded on its
# own, so no multiply-add may be fused, and 32-bit x86 must not keep x87
# excess precision: there the arithmetic is done with SSE2. Whether the
# compiler targets 32-bit x86 is asked of the compiler itself, with the flags
# of this build: a toolchain file may leave CMAKE_SYSTEM_PROCESSOR empty or
# name the host's processor, and -m32 can come in any flags variable. Should
# the flags still be missing, shop/receipt_arithmetic.cpp refuses to compile.
include(CheckCXXSourceCompiles)

set(TORQWAY_FP_OPTIONS)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND TORQWAY_FP_OPTIONS -ffp-contract=off)
  check_cxx_source_compiles([[
#if !defined(__i386__)
#error the compiler does not target 32-bit x86
#endif
int main() { return 0; }
]] TORQWAY_TARGET_X86_32)
  if(TORQWAY_TARGET_X86_32)
    list(APPEND TORQWAY_FP_OPTIONS -msse2 -mfpmath=sse)
  endif()
endif()

set(TORQWAY_WARNING_OPTIONS -Wall -Wextra -Wpedantic)
# A struct written out with a field missing does not compile, in every build
# and not only in those that make every warning an error: a tally without the
# count of a new item (shop/tally.hpp) is an error that the compiler finds.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND TORQWAY_WARNING_OPTIONS -Werror=missing-field-initializers)
endif()
# g++ 12 optimising for a 32-bit target (-O3) reports overlapping copies
# inside libstdc++'s own std::string code, where there are none (GCC bugs
# 105329 and 105651); the project makes no such copies of its own.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND TORQWAY_WARNING_OPTIONS -Wno-restrict)
endif()

# torqway_apply_compile_options(target [UNSANITIZED]): the warnings and the
# floating-point options, and the sanitizers of a sanitizing build
# (cmake/Sanitizers.cmake) unless UNSANITIZED is given.
function(torqway_apply_compile_options target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNSANITIZED" "" "")
  if(NOT arg_UNSANITIZED)
    torqway_apply_sanitizers(${target})
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE ${TORQWAY_WARNING_OPTIONS} ${TORQWAY_FP_OPTIONS})
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 /fp:strict)
  endif()
  # The sources that a unity build generates include the target's .cpp files
  # by design; clang-tidy checks those sources in the lint stage, and this
  # tells it so (each included file is checked as the project's own code).
  set_property(TARGET ${target} PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE
               "// NOLINTNEXTLINE(bugprone-suspicious-include)")
endfunction()
