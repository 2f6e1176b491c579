# SPDX-License-Identifier: MIT
# Installing the shop: `cmake --install` puts the program in bin/ and its
# manual page in share/man/man1/. The Debian package (debian/) is built
# through these same rules; debhelper compresses the page.

include(GNUInstallDirs)

install(TARGETS torqway-shop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page's version and date are the project's own (CMakeLists.txt),
# written in when the build is configured, so they are never set by hand.
configure_file(doc/torqway-shop.1 torqway-shop.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/torqway-shop.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
