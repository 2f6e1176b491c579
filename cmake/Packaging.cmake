# SPDX-License-Identifier: MIT
# Installing the shop and packing it: `cmake --install` puts the program in
# bin/ and its manual page in share/man/man1/; `cpack -G DEB` builds a Debian
# package from the same install rules.

include(GNUInstallDirs)

install(TARGETS torqway-shop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages gzip-compressed (-n: no name or time stamp, so the
# package is the same from one build to the next); man reads either form.
set(TORQWAY_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/doc/torqway-shop.1)
find_program(TORQWAY_GZIP gzip)
if(TORQWAY_GZIP AND NOT WIN32)
  set(compressed_man_page ${CMAKE_CURRENT_BINARY_DIR}/torqway-shop.1.gz)
  add_custom_command(
    OUTPUT ${compressed_man_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${TORQWAY_MAN_PAGE} ${CMAKE_CURRENT_BINARY_DIR}/torqway-shop.1
    COMMAND ${TORQWAY_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/torqway-shop.1
    DEPENDS ${TORQWAY_MAN_PAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(torqway-man-page ALL DEPENDS ${compressed_man_page})
  install(FILES ${compressed_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${TORQWAY_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME torqway-shop)
set(CPACK_PACKAGE_VENDOR "Torqway Parts & Tuning")
set(CPACK_PACKAGE_CONTACT "Torqway Parts & Tuning developers <shop@torqway.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console shop for camshafts, rims and tires")
set(CPACK_PACKAGE_DESCRIPTION
    "torqway-shop is the counter of a car-parts store on a text console.
Through a numbered menu one customer orders camshafts, rims and tires (one
tire for every rim), then asks for the total: the shop asks two discount
questions and prints a receipt with exact single-precision money arithmetic.
.
It reads whole numbers from standard input and writes to standard output, so
a script can drive it through pipes; every run ends with exit status 208.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies (the shared C library alone) are read off the
# binary by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A 32-bit x86 build is an i386 package, whatever the build machine is.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()

include(CPack)
