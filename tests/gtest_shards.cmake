# SPDX-License-Identifier: MIT
# The CTest tests of one GoogleTest program of a cross build, each running a
# shard of its cases in one process under the build's emulator
# (torqway_add_gtest_cases in tests/CMakeLists.txt). CTest includes this
# before it runs the tests, whenever the program is newer than the tests it
# last wrote: it lists the program's cases, deals them out in turn to as few
# shards as the most cases one process may run allows, and writes a test for
# each shard that runs exactly those cases by name.

function(torqway_write_gtest_shards)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
    "EXECUTABLE;WORKING_DIRECTORY;NAME;CASES_PER_PROCESS;CASE_TIMEOUT;RESULTS;TESTS_FILE"
    "EMULATOR;PROPERTIES")

  execute_process(
    COMMAND ${arg_EMULATOR} ${arg_EXECUTABLE} --gtest_list_tests
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${arg_EMULATOR} ${arg_EXECUTABLE} --gtest_list_tests failed "
                        "(${status}):\n${listing}")
  endif()

  # A suite's line ends in a dot, each of its cases follows indented; a
  # parameter's printed value comes after a #, and is no part of the name
  # (names are identifiers, with / between a prefix, a name and a row).
  string(REGEX REPLACE " +#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(cases "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
      set(case ${CMAKE_MATCH_1})
      # A disabled case runs nowhere, natively neither.
      if(NOT suite MATCHES "^(.*/)?DISABLED_" AND NOT case MATCHES "^DISABLED_")
        list(APPEND cases "${suite}.${case}")
      endif()
    endif()
  endforeach()
  list(LENGTH cases count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${arg_EXECUTABLE} lists no case:\n${listing}")
  endif()

  if(arg_CASES_PER_PROCESS STREQUAL "ALL")
    set(shards 1)
  else()
    math(EXPR shards "(${count} + ${arg_CASES_PER_PROCESS} - 1) / ${arg_CASES_PER_PROCESS}")
  endif()
  # In turn, so that each shard holds some of every suite: a suite's cases
  # take much the same time, and the shards then take much the same time.
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(shard_${shard} "")
  endforeach()
  set(index 0)
  foreach(case IN LISTS cases)
    math(EXPR shard "${index} % ${shards}")
    list(APPEND shard_${shard} "${case}")
    math(EXPR index "${index} + 1")
  endforeach()

  # Each shard's GoogleTest report, for the case counts of the CI's summary;
  # those of shards that no longer exist would be counted with them.
  file(GLOB stale_reports "${arg_RESULTS}/${arg_NAME}*.xml")
  if(stale_reports)
    file(REMOVE ${stale_reports})
  endif()

  set(emulator "")
  foreach(word IN LISTS arg_EMULATOR)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  string(LENGTH "${shards}" width)
  set(script "")
  foreach(shard RANGE ${last})
    list(LENGTH shard_${shard} size)
    if(shards EQUAL 1)
      set(name ${arg_NAME})
      set(filter "")
    else()
      math(EXPR number "${shard} + 1")
      string(LENGTH "${number}" digits)
      math(EXPR padding "${width} - ${digits}")
      string(REPEAT "0" ${padding} zeros)
      set(name "${arg_NAME}.shard-${zeros}${number}-of-${shards}")
      list(JOIN shard_${shard} ":" names)
      set(filter " [==[--gtest_filter=${names}]==]")
    endif()
    string(APPEND script
      "add_test([==[${name}]==]${emulator} [==[${arg_EXECUTABLE}]==]${filter}"
      " [==[--gtest_output=xml:${arg_RESULTS}/${name}.xml]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==] COST ${size}")
    foreach(property IN LISTS arg_PROPERTIES)
      string(APPEND script " [==[${property}]==]")
    endforeach()
    if(arg_CASE_TIMEOUT)
      math(EXPR timeout "${arg_CASE_TIMEOUT} * ${size}")
      string(APPEND script " TIMEOUT ${timeout}")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE ${arg_TESTS_FILE} "${script}")
endfunction()
