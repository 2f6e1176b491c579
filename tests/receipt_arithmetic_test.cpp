// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "console/money_format.hpp"
#include "shop/catalogue.hpp"
#include "shop/receipt_arithmetic.hpp"
#include "tests/receipt_row.hpp"

namespace receipt_precision {

// Receipts worked out from the shop's rules, the amounts as receipt format
// prints them, each row checked against computeReceipt like the precision
// table's. A comment that says "shows:" names an effect of the arithmetic
// that the row is there for; tests/receipt_precision_table.py --check (the
// test receipt-precision-table) confirms that the row still shows it with
// the catalogue's prices, and fails naming the row when it no longer does.
// clang-format off
inline constexpr std::array<Row, 11> WORKED{{
    // the typical run: 4 rims, their 4 tires and 2 camshafts
    {{2, 4, 4}, 0, 0, {"168.63", "799.96", "403.96", "1372.55", "68.63", "1441.18"}},
    // both answers yes: the senior discount alone, once
    {{2, 4, 4}, 1, 1, {"168.63", "799.96", "403.96", "274.51", "13.73", "288.24"}},
    // the employee discount
    {{2, 4, 4}, 0, 1, {"168.63", "799.96", "403.96", "137.26", "6.86", "144.12"}},
    // a senior answer of 2 is a no: the employee discount
    {{1, 0, 0}, 2, 1, {"84.31", "0.00", "0.00", "8.43", "0.42", "8.85"}},
    // shows: the single-precision product
    {{3, 0, 0}, 0, 0, {"252.94", "0.00", "0.00", "252.94", "12.65", "265.59"}},
    // shows: a rounding tie, the total from the stored amounts
    {{33, 0, 0}, 0, 0, {"2782.40", "0.00", "0.00", "2782.40", "139.12", "2921.51"}},
    // shows: an exact half
    {{1, 10, 9}, 0, 0, {"84.31", "1999.90", "908.91", "2993.12", "149.66", "3142.78"}},
    // shows: an exact half
    {{1, 10, 9}, 1, 0, {"84.31", "1999.90", "908.91", "598.62", "29.93", "628.56"}},
    // shows: an exact half
    {{0, 16, 9}, 0, 1, {"0.00", "3199.84", "908.91", "410.88", "20.54", "431.42"}},
    // shows: one rounding of the sum
    {{1, 6, 1}, 0, 0, {"84.31", "1199.94", "100.99", "1385.25", "69.26", "1454.51"}},
    // shows: one rounding of the total
    {{0, 17, 13}, 0, 0, {"0.00", "3399.83", "1312.87", "4712.70", "235.64", "4948.34"}},
}};
// clang-format on

INSTANTIATE_TEST_SUITE_P(WorkedReceipts, ReceiptRow, testing::ValuesIn(WORKED));

} // namespace receipt_precision

namespace {

// A price reads the same on its order screen (price format) as on the
// receipt (receipt format), as the manual page and README quote it once.
TEST(Catalogue, EveryPriceShowsTheSameOnItsScreenAndOnTheReceipt) {
  for (const shop::Money price : {shop::CAMSHAFT_PRICE, shop::RIM_PRICE, shop::TIRE_PRICE}) {
    EXPECT_EQ(console::formatMoney(price, console::MoneyFormat::Price).view(),
              console::formatMoney(price, console::MoneyFormat::Receipt).view());
  }
}

TEST(ReceiptArithmetic, OnlyExactlyOneIsAYes) {
  const shop::ShopTally tally{2, 4, 4};
  const auto none = shop::computeReceipt(tally, 0, 0);
  // Near misses of 1: 2 and -1 are nonzero, 11 begins with the digit 1, and 0x10001 would become 1
  // if cut to 16 bits.
  for (const std::int32_t no : {0, 2, 11, -1, 0x10001}) {
    EXPECT_EQ(shop::computeReceipt(tally, no, no).subtotal, none.subtotal) << no;
  }
}

} // namespace
