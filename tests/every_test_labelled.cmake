# SPDX-License-Identifier: MIT
# Fails, naming them, if any test of the build has no label: a maintainer
# runs one tier with `ctest -L LABEL` (unit, property, transcript,
# write-errors, pty, dialogue, bench, build, suite), and a test without a
# label would be left out of every tier. The tests that no label excludes
# (-LE with a pattern that every label matches) are those without one.
#   cmake -DCTEST=... -DBUILD_DIR=... -P every_test_labelled.cmake
execute_process(
  COMMAND ${CTEST} --test-dir ${BUILD_DIR} --show-only -LE .
  OUTPUT_VARIABLE unlabelled
  ERROR_VARIABLE problems
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests (status ${status}):\n${problems}")
endif()
if(NOT unlabelled MATCHES "Total Tests: 0\n")
  message(FATAL_ERROR "tests without a label (give each its tier's LABELS where it is added):\n"
                      "${unlabelled}")
endif()
execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} --show-only OUTPUT_VARIABLE all)
string(REGEX MATCH "Total Tests: [0-9]+" total "${all}")
message(STATUS "every test has a label (${total})")
