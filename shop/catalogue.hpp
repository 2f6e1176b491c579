// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace shop {

// A money amount in dollars, held in IEEE 754 single precision.
using Money = float;
static_assert(std::numeric_limits<Money>::is_iec559 && sizeof(Money) == 4,
              "money amounts are IEEE 754 single-precision values");

// Unit prices as stored; every computation and display starts from these
// single-precision values, not from their decimal text.
inline constexpr Money CAMSHAFT_PRICE = 120.45F;
inline constexpr Money RIM_PRICE = 199.99F;
inline constexpr Money TIRE_PRICE = 100.99F;

// Camshafts are 30% off, applied to their line total at checkout.
inline constexpr double SALE_FACTOR = 0.7;

// The largest quantity accepted in one camshaft or rim order.
inline constexpr std::uint32_t ORDER_LIMIT = 4;

static_assert(std::bit_cast<std::uint32_t>(CAMSHAFT_PRICE) == 0x42F0E666U);
static_assert(std::bit_cast<std::uint32_t>(RIM_PRICE) == 0x4347FD71U);
static_assert(std::bit_cast<std::uint32_t>(TIRE_PRICE) == 0x42C9FAE1U);
static_assert(std::bit_cast<std::uint64_t>(SALE_FACTOR) == 0x3FE6666666666666ULL);

} // namespace shop
