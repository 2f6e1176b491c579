# SPDX-License-Identifier: MIT
# Installing the shop. On POSIX systems `cmake --install` puts the program in
# bin/ and its manual page in share/man/man1/; the Debian package (debian/)
# is built through these same rules, and debhelper compresses the page. A
# Windows build has no manual page: it installs the .exe with the licence and
# a short README beside it, both with CR LF line ends as Notepad expects, the
# files of the Windows release archive (cmake/dist/).

include(GNUInstallDirs)

install(TARGETS torqway-shop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  # LICENSE has nothing for configure_file to fill in: it comes out as it
  # is, its line ends made CR LF.
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(cmake/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
          DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The version resource that Explorer shows under the file's properties:
  # the version is the project's, the copyright line the licence's own
  # (read in CMakeLists.txt).
  enable_language(RC)
  configure_file(cmake/windows/version.rc.in version.rc @ONLY)
  target_sources(torqway-shop PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
else()
  # The manual page's version and date are the project's own (CMakeLists.txt),
  # its prices the catalogue's (cmake/Catalogue.cmake), written in when the
  # build is configured, so they are never set by hand.
  configure_file(doc/torqway-shop.1 torqway-shop.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/torqway-shop.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
