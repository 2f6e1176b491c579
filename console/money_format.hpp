// SPDX-License-Identifier: MIT
#pragma once

#include <limits>
#include <ostream>

namespace console {

// A money amount in dollars, held in IEEE 754 single precision.
using Money = float;
static_assert(std::numeric_limits<Money>::is_iec559 && sizeof(Money) == 4,
              "money amounts are IEEE 754 single-precision values");

// General notation with 6 significant digits: the stream's start state.
void setPriceFormat(std::ostream &out);
// Fixed notation with two decimals, decimal point always shown.
void setReceiptFormat(std::ostream &out);

// Writes the exact value of the amount (widened to double without change) in
// the stream's current money format.
void writeMoney(std::ostream &out, Money amount);

} // namespace console
