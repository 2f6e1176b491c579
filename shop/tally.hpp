// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace shop {

// What has been bought during this run. Counts only grow, and tireCount
// never exceeds rimCount. The counts have no default values on purpose: a
// tally written out with a count missing, as {2, 4, 4} once a fourth item
// has a count, does not compile (-Werror=missing-field-initializers,
// cmake/Compiler.cmake), so the compiler names every worked receipt and table
// row that needs the new count; {} still starts a tally at zero.
struct ShopTally {
  std::uint32_t camshaftCount;
  std::uint32_t rimCount;
  std::uint32_t tireCount;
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
