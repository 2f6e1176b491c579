// SPDX-License-Identifier: MIT
#include "shop/tally.hpp"

namespace shop {

constinit ShopTally shopTally{};

} // namespace shop
