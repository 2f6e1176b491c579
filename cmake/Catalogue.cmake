# SPDX-License-Identifier: MIT
# The catalogue's prices as text, read from shop/catalogue.hpp when the build
# is configured, for the pages that quote them (the manual page's MENU): a
# price is written in the catalogue alone. The catalogue writes each as a
# float literal with two decimals, which is also how both of the shop's money
# formats show it (the test Catalogue.EveryPriceShowsTheSameOnItsScreenAndOnTheReceipt).
# Changing the catalogue configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/shop/catalogue.hpp)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/shop/catalogue.hpp torqway_catalogue)
foreach(item CAMSHAFT RIM TIRE)
  if(NOT torqway_catalogue MATCHES "inline constexpr Money ${item}_PRICE = ([0-9]+\\.[0-9][0-9])F;")
    message(FATAL_ERROR "shop/catalogue.hpp: no ${item}_PRICE written as a float literal with "
                        "two decimals, such as 12.34F")
  endif()
  set(TORQWAY_${item}_PRICE ${CMAKE_MATCH_1})
endforeach()
unset(torqway_catalogue)
