# SPDX-License-Identifier: MIT
# debian/changelog's latest entry is this release: the version and the
# release date of CMakeLists.txt. A new version is a new entry, written on the
# release day; the test says which of the two differs. The release stages
# check the same with the packaging tools (.ci/stages/70-package.sh,
# cmake/dist/Dist.cmake); this test shows it in every build's unit tier.
# usage: cmake -DCHANGELOG=debian/changelog -DVERSION=1.0.0 -DRELEASE_DATE=2026-12-22 -P changelog_release.cmake
file(STRINGS ${CHANGELOG} head LIMIT_COUNT 1)
if(NOT head MATCHES "^torqway-shop \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog starts with no entry of torqway-shop: ${head}")
endif()
set(entry_version ${CMAKE_MATCH_1})
file(STRINGS ${CHANGELOG} signoff REGEX "^ -- .*>  " LIMIT_COUNT 1)
if(NOT signoff MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog's latest entry has no date that reads like "
                      "\"Tue, 22 Dec 2026 00:00:00 +0000\": ${signoff}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
  message(FATAL_ERROR "debian/changelog: no such month: ${CMAKE_MATCH_2}")
endif()
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
math(EXPR day "${day}") # "02" and "2" alike
if(day LESS 10)
  set(day 0${day})
endif()
set(entry_date ${year}-${month}-${day})
set(failed OFF)
if(NOT entry_version STREQUAL VERSION)
  message(SEND_ERROR "debian/changelog's latest entry is version ${entry_version}; "
                     "CMakeLists.txt says ${VERSION}: add an entry for ${VERSION}")
  set(failed ON)
endif()
if(NOT entry_date STREQUAL RELEASE_DATE)
  message(SEND_ERROR "debian/changelog's latest entry is dated ${entry_date}; CMakeLists.txt "
                     "says ${VERSION} was released on ${RELEASE_DATE} (TORQWAY_RELEASE_DATE)")
  set(failed ON)
endif()
if(NOT failed)
  message(STATUS "debian/changelog: ${entry_version} of ${entry_date}, as CMakeLists.txt says")
endif()
