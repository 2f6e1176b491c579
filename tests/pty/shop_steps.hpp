#pragma once

// What the tests look for on the shop's terminal, and the steps they share.
// The terminal turns every line break the shop writes into \r\n.

#include <gtest/gtest.h>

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

// From the start of a run: orders 3 camshafts and stops at the pause that
// confirms them, once the terminal is in the pause's mode.
inline testing::AssertionResult reachCamshaftPause(ShopOnPty &shop) {
  for (const auto &[typed, shown] : {std::pair<std::string_view, std::string_view>{"", menuPrompt},
                                     {"1\n", camshaftPrompt},
                                     {"3\n", "So far, you've purchased 3 camshafts.\r\n\r\n"},
                                     {"", pausePrompt}}) {
    shop.type(typed);
    if (testing::AssertionResult shownNow = shop.waitFor(shown); !shownNow) {
      return shownNow;
    }
  }
  return shop.waitForSettings(inPauseMode, "the pause's mode (no echo, no line editing)");
}

} // namespace ptytest
