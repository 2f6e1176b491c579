# SPDX-License-Identifier: MIT
# Compile options every target of the project shares.

# Money is exact IEEE 754 arithmetic: each product and sum is rounded on its
# own, so no multiply-add may be fused, and 32-bit x86 must not keep x87
# excess precision.
set(TORQWAY_FP_OPTIONS)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND TORQWAY_FP_OPTIONS -ffp-contract=off)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|X86|AMD64|amd64")
    list(APPEND TORQWAY_FP_OPTIONS -msse2 -mfpmath=sse)
  endif()
endif()

function(torqway_apply_compile_options target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic ${TORQWAY_FP_OPTIONS})
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 /fp:strict)
  endif()
endfunction()
