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

extern ShopTally shopTally;

// The number last entered on each screen, kept between visits.
extern std::uint32_t menuChoice;
extern std::uint32_t camshaftOrder;
extern std::uint32_t rimOrder;
extern std::uint32_t tireAnswer;

} // namespace shop
