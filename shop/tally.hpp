// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace shop {

// What has been bought during this run. Counts only grow, and tireCount
// never exceeds rimCount.
struct ShopTally {
  std::uint32_t camshaftCount = 0;
  std::uint32_t rimCount = 0;
  std::uint32_t tireCount = 0;
};

// Declarations only: the definitions in tally.cpp are initialised before the
// program runs, so no unguarded dynamic initialisation can happen, which is
// what the check warns of in a build without thread-safe statics.
// NOLINTBEGIN(bugprone-dynamic-static-initializers)
// The shop's one shared state; each screen keeps the number it reads to
// itself, since a read that finds no number discards the earlier entry.
extern ShopTally shopTally;
// NOLINTEND(bugprone-dynamic-static-initializers)

} // namespace shop
