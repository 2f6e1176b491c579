// SPDX-License-Identifier: MIT
// The two screen commands on Windows, handed to the command processor, as
// the Windows console expects. What the shop has written so far goes out
// through console_io first, so that it comes before what the command shows.

#include <cstdlib>

#include "console/console_io.hpp"
#include "console/screen_commands.hpp"

namespace console {

void clearScreen() {
  flushOutput();
  (void)std::system("cls");
}

void pauseForKey() {
  flushOutput();
  (void)std::system("PAUSE");
}

} // namespace console
