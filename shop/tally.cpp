// SPDX-License-Identifier: MIT
#include "shop/tally.hpp"

namespace shop {

constinit ShopTally shopTally;

constinit std::uint32_t menuChoice = 0;
constinit std::uint32_t camshaftOrder = 0;
constinit std::uint32_t rimOrder = 0;
constinit std::uint32_t tireAnswer = 0;

} // namespace shop
