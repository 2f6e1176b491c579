// SPDX-License-Identifier: MIT
#pragma once

// The shop's menu as the tests type it: each menu line's number once, so a
// change to the menu changes these lines and the transcripts, not every test
// that walks through the shop.

#include <string_view>

namespace testsupport {

inline constexpr std::string_view chooseCamshafts = "1\n";
inline constexpr std::string_view chooseRims = "2\n";
inline constexpr std::string_view chooseTires = "3\n";
inline constexpr std::string_view chooseCheckout = "4\n";
// A number that is no menu line: the menu is shown again, and nothing else.
inline constexpr std::string_view chooseNothing = "0\n";

// The answers to a yes-or-no question of the shop (the tire offer, the two
// discount questions).
inline constexpr std::string_view answerYes = "1\n";
inline constexpr std::string_view answerNo = "0\n";

} // namespace testsupport
