// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstdint>

#include "shop/catalogue.hpp"
#include "shop/tally.hpp"

namespace shop {

// A senior's subtotal is multiplied by 0.2 and an employee's by 0.1: these
// are the shop's factors as they stand, not 0.8 and 0.9.
inline constexpr double SENIOR_FACTOR = 0.2;
inline constexpr double EMPLOYEE_FACTOR = 0.1;
inline constexpr Money TAX_RATE = 0.05F;

static_assert(std::bit_cast<std::uint64_t>(SENIOR_FACTOR) == 0x3FC999999999999AULL);
static_assert(std::bit_cast<std::uint64_t>(EMPLOYEE_FACTOR) == 0x3FB999999999999AULL);
static_assert(std::bit_cast<std::uint32_t>(TAX_RATE) == 0x3D4CCCCDU);

// The amounts of one receipt, each as stored in single precision.
struct ReceiptAmounts {
  Money camshaftLineTotal;
  Money rimLineTotal;
  Money tireLineTotal;
  Money subtotal;
  Money taxes;
  Money grandTotal;
};

// Works out the receipt for the tally and the two discount answers; only an
// answer of exactly 1 is a yes, and the senior discount goes first.
ReceiptAmounts computeReceipt(const ShopTally &tally, std::int32_t seniorAnswer,
                              std::int32_t employeeAnswer);

} // namespace shop
