// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <span>

#include "console/console_io.hpp"
#include "shop/command_line.hpp"
#include "shop/screens.hpp"

// Apart from --help and --version, command-line arguments are ignored. The
// run ends only through closeShop.
int main(int argc, char *argv[]) {
  console::useStandardStreams();
  switch (
      shop::readCommandLine(std::span<const char *const>(argv, static_cast<std::size_t>(argc)))) {
  case shop::CommandLineRequest::ShowHelp:
    shop::writeHelp();
    return EXIT_SUCCESS;
  case shop::CommandLineRequest::ShowVersion:
    shop::writeVersion();
    return EXIT_SUCCESS;
  case shop::CommandLineRequest::RunShop:
    break;
  }
  for (;;) {
    shop::menuRound();
  }
}
