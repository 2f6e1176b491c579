// SPDX-License-Identifier: MIT
#include "shop/closing.hpp"

#include <cstdlib>

#include "console/console_io.hpp"
#include "console/screen_commands.hpp"

namespace shop {

void closeShop() {
  console::clearScreen();
  console::writeText("Torqway Parts & Tuning wishes you a safe drive home!\n\n\n");
  // The exit hands on what is still buffered (console::useStandardStreams).
  std::exit(EXIT_STATUS);
}

} // namespace shop
