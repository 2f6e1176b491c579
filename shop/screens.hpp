// SPDX-License-Identifier: MIT
#pragma once

// The shop's screens: plain procedures over the program-wide tally.
namespace shop {

// Clears the console and writes the title and the rule line.
void showBanner();
// Writes the purchase question and the key of choices.
void showMenu();

// One pass of the main loop: banner, menu, choice, at most one screen.
void menuRound();

void buyCamshafts();
void buyRims();
void buyTires();
[[noreturn]] void checkout();

} // namespace shop
