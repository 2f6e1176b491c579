# SPDX-License-Identifier: MIT
# Fails, naming them, if any test of the build has no label: a maintainer
# runs one tier with `ctest -L LABEL` (unit, property, transcript,
# write-errors, pty, dialogue, bench, build, suite), and a test without a
# label would be left out of every tier.
#   cmake -DCTEST=... -DBUILD_DIR=... -P every_test_labelled.cmake
execute_process(
  COMMAND ${CTEST} --test-dir ${BUILD_DIR} --show-only=json-v1
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE problems
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests (status ${status}):\n${problems}")
endif()
string(JSON count LENGTH "${listing}" tests)
if(count EQUAL 0)
  message(FATAL_ERROR "ctest listed no tests in ${BUILD_DIR}")
endif()
set(unlabelled "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${listing}" tests ${index} name)
  set(labelled FALSE)
  string(JSON properties ERROR_VARIABLE none GET "${listing}" tests ${index} properties)
  if(NOT none)
    string(JSON property_count LENGTH "${properties}")
    if(property_count GREATER 0)
      math(EXPR last_property "${property_count} - 1")
      foreach(property RANGE ${last_property})
        string(JSON property_name GET "${properties}" ${property} name)
        if(property_name STREQUAL "LABELS")
          string(JSON label_count LENGTH "${properties}" ${property} value)
          if(label_count GREATER 0)
            set(labelled TRUE)
          endif()
        endif()
      endforeach()
    endif()
  endif()
  if(NOT labelled)
    string(APPEND unlabelled "\n  ${name}")
  endif()
endforeach()
if(unlabelled)
  message(FATAL_ERROR "tests without a label (give each a tier's LABELS where it is added):"
                      "${unlabelled}")
endif()
message(STATUS "all ${count} tests have a label")
