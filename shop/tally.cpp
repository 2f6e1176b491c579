// SPDX-License-Identifier: MIT
#include "shop/tally.hpp"

namespace shop {

ShopTally shopTally;

std::uint32_t menuChoice = 0;
std::uint32_t camshaftOrder = 0;
std::uint32_t rimOrder = 0;
std::uint32_t tireAnswer = 0;

} // namespace shop
