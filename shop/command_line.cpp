// SPDX-License-Identifier: MIT
#include "shop/command_line.hpp"

#include <string_view>

#include "console/console_io.hpp"

// The build names the version, its release date and the licence's copyright
// line (CMakeLists.txt, LICENSE), so that they are written down once.
#if !defined(TORQWAY_VERSION) || !defined(TORQWAY_RELEASE_DATE) || !defined(TORQWAY_COPYRIGHT)
#error "the build defines TORQWAY_VERSION, TORQWAY_RELEASE_DATE and TORQWAY_COPYRIGHT"
#endif

namespace shop {

// Words are compared whole and exactly, so "--help=1" is passed over like any unknown argument.
// The first match returns at once: "--version --help" gives ShowVersion.
CommandLineRequest readCommandLine(std::span<const char *const> arguments) {
  // Skips the program's name. With an argc of 0 the span is empty and subspan(1) would be
  // undefined behaviour, so the offset is then 0 and the loop body never runs.
  for (const char *argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
    const std::string_view word(argument);
    // Options before this word still count: "--help --" shows the help, while "-- --help" runs the
    // shop.
    if (word == "--") {
      break;
    }
    if (word == "--help") {
      return CommandLineRequest::ShowHelp;
    }
    if (word == "--version") {
      return CommandLineRequest::ShowVersion;
    }
  }
  return CommandLineRequest::RunShop;
}

void writeHelp() {
  // The statuses are plain text here, so a change to EXIT_STATUS must be repeated by hand. A POSIX
  // shell sees only the low eight bits: 256 - 48 = 208.
  console::writeText(
      "Usage: torqway-shop [--help | --version]\n"
      "\n"
      "The counter of Torqway Parts & Tuning, a car-parts store, on a text console.\n"
      "One customer orders camshafts, rims and tires through a numbered menu, then\n"
      "asks for the total: the shop asks two discount questions, prints a receipt\n"
      "and ends the run. Each answer is a whole number and Enter, read from\n"
      "standard input, so a script can drive the shop.\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and the licence and exit\n"
      "Any other argument is ignored.\n"
      "\n"
      "Exit status:\n"
      "  -48  the run has ended (a POSIX shell shows 208)\n"
      "  1    standard output could not be written (standard error says why)\n"
      "  0    --help or --version\n"
      "\n"
      "The manual page tells every rule: man torqway-shop, or man -l torqway-shop.1\n"
      "in the folder of a release archive; on Windows, README.txt beside the\n"
      "program tells them.\n");
}

void writeVersion() {
  // The three macros must expand to string literals, since the compiler joins them with their
  // neighbours into one text.
  console::writeText("torqway-shop " TORQWAY_VERSION " (" TORQWAY_RELEASE_DATE
                     ")\n" TORQWAY_COPYRIGHT "\n"
                     "MIT licence: this is free software, and it comes without any warranty.\n");
}

} // namespace shop
