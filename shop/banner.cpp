// SPDX-License-Identifier: MIT
#include "console/console_io.hpp"
#include "console/screen_commands.hpp"
#include "shop/screens.hpp"

namespace shop {

// Writes the shop's banner and its menu. The banner clears the console, so it has to come before
// the text of the screen it heads.
void showBanner() {
  console::clearScreen();
  console::writeText("\n\n                         Torqway Parts & Tuning\n");
  console::writeText("<><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><>\n");
}

void showMenu() {
  console::writeText("What would you like to purchase?");
  console::writeText("\n (key:\n         1-camshafts, 2-rims, 3-tires, 4-Give me the Total!)\n: ");
}

} // namespace shop
