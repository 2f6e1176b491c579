// SPDX-License-Identifier: MIT
#pragma once

namespace shop {

inline constexpr int EXIT_STATUS = -48;

// Ends the run: clears the console, writes the closing credit line and ends
// the process with EXIT_STATUS. Checkout comes here after its pause; any
// other screen comes here at once when the input has ended.
[[noreturn]] void closeShop();

} // namespace shop
