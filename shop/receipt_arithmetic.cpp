// SPDX-License-Identifier: MIT
#include "shop/receipt_arithmetic.hpp"

#include <cfloat>

#include "shop/catalogue.hpp"

// Each step below must round to its own type. Where the compiler evaluates
// floating-point expressions in a wider format (the x87 unit of 32-bit x86
// keeps 64-bit mantissas), some receipts come out a cent off (the worked
// receipt that shows a rounding tie among them): such a build must not
// compile.
static_assert(FLT_EVAL_METHOD == 0,
              "money arithmetic needs FLT_EVAL_METHOD 0: on 32-bit x86 compile with -msse2 "
              "-mfpmath=sse (cmake/Compiler.cmake adds them when the compiler targets 32-bit x86)");

namespace shop {

namespace {

// Every product and sum is formed in double precision and rounded to single
// precision exactly where the result is stored. The build turns off fused
// multiply-add and x87 excess precision, so each operation rounds on its own.
Money stored(double value) { return static_cast<Money>(value); }

double wide(Money amount) { return static_cast<double>(amount); }
double wide(std::uint32_t count) { return static_cast<double>(count); }

} // namespace

ReceiptAmounts computeReceipt(const ShopTally &tally, std::int32_t seniorAnswer,
                              std::int32_t employeeAnswer) {
  ReceiptAmounts amounts{};
  amounts.camshaftLineTotal = stored(wide(tally.camshaftCount) * wide(CAMSHAFT_PRICE));
  amounts.camshaftLineTotal = stored(wide(amounts.camshaftLineTotal) * SALE_FACTOR);
  amounts.rimLineTotal = stored(wide(tally.rimCount) * wide(RIM_PRICE));
  amounts.tireLineTotal = stored(wide(tally.tireCount) * wide(TIRE_PRICE));

  // Added in double precision and stored once.
  amounts.subtotal = stored((wide(amounts.camshaftLineTotal) + wide(amounts.rimLineTotal)) +
                            wide(amounts.tireLineTotal));
  if (seniorAnswer == 1) {
    amounts.subtotal = stored(wide(amounts.subtotal) * SENIOR_FACTOR);
  } else if (employeeAnswer == 1) {
    amounts.subtotal = stored(wide(amounts.subtotal) * EMPLOYEE_FACTOR);
  }

  // The taxes are added unrounded; only the total is stored.
  const double taxes = wide(amounts.subtotal) * wide(TAX_RATE);
  amounts.taxes = stored(taxes);
  amounts.grandTotal = stored(taxes + wide(amounts.subtotal));
  return amounts;
}

} // namespace shop
