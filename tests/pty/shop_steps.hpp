// SPDX-License-Identifier: MIT
#pragma once

// What the tests look for on the shop's terminal, and the steps they share.
// The terminal turns every line break the shop writes into \r\n.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "tests/pty/shop_on_pty.hpp"

namespace ptytest {

inline constexpr std::string_view clearSequence = "\x1b[H\x1b[2J";
inline constexpr std::string_view menuPrompt = "4-Give me the Total!)\r\n: ";
inline constexpr std::string_view camshaftPrompt = "on sale for 30% off!\r\n : ";
inline constexpr std::string_view rimPitch = "* Rims are sold as one unit";
inline constexpr std::string_view rimPrompt = "* Price of one rim: $199.99\r\n : ";
inline constexpr std::string_view pausePrompt = "Press any key to continue . . . ";
inline constexpr std::string_view closingCredit =
    "Torqway Parts & Tuning wishes you a safe drive home!";

// One step of a dialogue: keys to type (maybe none), then the text that the
// terminal must show next.
struct Step {
  std::string_view typed;
  std::string_view shown;
};

// Plays the steps in order and stops at the first text that does not come.
inline testing::AssertionResult play(ShopOnPty &shop, std::initializer_list<Step> steps) {
  for (const Step &step : steps) {
    shop.type(step.typed);
    if (testing::AssertionResult shownNow = shop.waitFor(step.shown); !shownNow) {
      return shownNow;
    }
  }
  return testing::AssertionSuccess();
}

// From the start of a run: orders 3 camshafts and stops at the pause that
// confirms them, once the terminal is in the pause's mode.
inline testing::AssertionResult reachCamshaftPause(ShopOnPty &shop) {
  if (testing::AssertionResult played =
          play(shop, {{"", menuPrompt},
                      {"1\n", camshaftPrompt},
                      {"3\n", "So far, you've purchased 3 camshafts.\r\n\r\n"},
                      {"", pausePrompt}});
      !played) {
    return played;
  }
  return shop.waitForSettings(inPauseMode, "the pause's mode (no echo, no line editing)");
}

} // namespace ptytest
