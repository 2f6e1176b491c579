// SPDX-License-Identifier: MIT
#pragma once

// The pause's mode of the terminal: echo and line mode off, so one key
// arrives at once and is not shown, and a read out of line mode returning
// each byte as it comes. Signals stay on (so it is not raw mode): Ctrl-C still
// interrupts. These four settings are all the pause ever changes on the
// terminal, and all it puts back.
//
// Whenever the pause ends (the key, an ending signal, a stop, the exit) it
// puts back just those four, as it found them, on top of the terminal's
// settings as they are then, read again: a setting changed meanwhile, from
// another terminal or at the shell while the shop was stopped (stty erase ^H),
// stays. Where the settings cannot be read then (the terminal hung up),
// nothing is written. The pause never writes while its mode is on, so a write
// that ends the program (SIGPIPE at its default action) leaves the terminal
// as found.
namespace console {

// Takes the four settings as found, then applies the pause's mode; the exit
// puts them back. False where the terminal's settings cannot be read or
// written.
bool enablePauseMode();
// The pause's mode, once off, again on top of the terminal's settings as
// they are now.
void applyPauseMode();
// The four back as found, where the pause's mode is on.
void disablePauseMode();
// After a continue, the terminal's settings as they are now are the ones
// found, but for the pause's leftovers. Returns whether the terminal still
// held the pause's mode (no shell put its own settings on it meanwhile).
bool takeFoundSettingsAgain();

} // namespace console
