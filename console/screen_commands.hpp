// SPDX-License-Identifier: MIT
#pragma once

// The two screen commands. Their implementation depends on the platform and
// lives in console/screen_commands_*.cpp, above console_io.
namespace console {

// Blanks the console; the next text starts at its top-left corner.
void clearScreen();

// Waits until the user presses a key. Returns at once when no key can be
// pressed (standard input is not a terminal).
void pauseForKey();

} // namespace console
