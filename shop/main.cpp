// SPDX-License-Identifier: MIT
#include "console/console_io.hpp"
#include "shop/screens.hpp"

// Command-line arguments are ignored. The run ends only through closeShop.
int main() {
  console::useStandardStreams();
  for (;;) {
    shop::menuRound();
  }
}
