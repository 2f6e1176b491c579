// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "console/money_format.hpp"
#include "shop/receipt_arithmetic.hpp"

namespace {

// Runs shop::computeReceipt on fixed tallies and checks the amounts in two ways. WorkedReceipts
// passes each amount through this helper and compares the printed text, so rounding to cents is
// tested together with the arithmetic. StoredValues compares unprinted amounts exactly, which
// catches differences that printing to the cent could hide. The last test checks which answers
// leave the subtotal undiscounted.
std::string onReceipt(shop::Money amount) {
  return std::string(console::formatMoney(amount, console::MoneyFormat::Receipt).view());
}

// One receipt: the tally in the order camshafts, rims, tires, the two raw answers, then the six
// amounts as text. In {2, 4, 4} the 4 rims give 799.96 and the 4 tires 403.96.
struct ReceiptCase {
  shop::ShopTally tally;
  std::int32_t senior;
  std::int32_t employee;
  const char *camshafts;
  const char *rims;
  const char *tires;
  const char *subtotal;
  const char *taxes;
  const char *total;
};

class WorkedReceipts : public testing::TestWithParam<ReceiptCase> {};

TEST_P(WorkedReceipts, ComeOutToTheCent) {
  const ReceiptCase &c = GetParam();
  const shop::ReceiptAmounts amounts = shop::computeReceipt(c.tally, c.senior, c.employee);
  EXPECT_EQ(onReceipt(amounts.camshaftLineTotal), c.camshafts);
  EXPECT_EQ(onReceipt(amounts.rimLineTotal), c.rims);
  EXPECT_EQ(onReceipt(amounts.tireLineTotal), c.tires);
  EXPECT_EQ(onReceipt(amounts.subtotal), c.subtotal);
  EXPECT_EQ(onReceipt(amounts.taxes), c.taxes);
  EXPECT_EQ(onReceipt(amounts.grandTotal), c.total);
}

// A senior answer of 1 leaves 20% of the sum and an employee answer of 1 leaves 10%; with both,
// the senior rate holds: 1372.55 becomes 274.51, not 137.26. Taxes are 5% of the reduced subtotal.
// Printed amounts need not add up, since each is rounded separately: 598.62 + 29.93 would be
// 628.55, yet the total prints 628.56.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedReceipts,
    testing::Values(
        ReceiptCase{{2, 4, 4}, 0, 0, "168.63", "799.96", "403.96", "1372.55", "68.63", "1441.18"},
        ReceiptCase{{2, 4, 4}, 1, 1, "168.63", "799.96", "403.96", "274.51", "13.73", "288.24"},
        ReceiptCase{{2, 4, 4}, 0, 1, "168.63", "799.96", "403.96", "137.26", "6.86", "144.12"},
        ReceiptCase{{1, 0, 0}, 2, 1, "84.31", "0.00", "0.00", "8.43", "0.42", "8.85"},
        ReceiptCase{{3, 0, 0}, 0, 0, "252.94", "0.00", "0.00", "252.94", "12.65", "265.59"},
        ReceiptCase{{33, 0, 0}, 0, 0, "2782.40", "0.00", "0.00", "2782.40", "139.12", "2921.51"},
        ReceiptCase{{1, 10, 9}, 0, 0, "84.31", "1999.90", "908.91", "2993.12", "149.66", "3142.78"},
        ReceiptCase{{1, 10, 9}, 1, 0, "84.31", "1999.90", "908.91", "598.62", "29.93", "628.56"},
        ReceiptCase{{0, 16, 9}, 0, 1, "0.00", "3199.84", "908.91", "410.88", "20.54", "431.42"},
        ReceiptCase{{1, 6, 1}, 0, 0, "84.31", "1199.94", "100.99", "1385.25", "69.26", "1454.51"},
        ReceiptCase{
            {0, 17, 13}, 0, 0, "0.00", "3399.83", "1312.87", "4712.70", "235.64", "4948.34"}));

// The stored values behind the cases that a plain float or double
// computation gets wrong.
struct StoredCase {
  const char *name;
  shop::ShopTally tally;
  // A pointer to member, so that each row picks the one amount it checks.
  shop::Money shop::ReceiptAmounts::*amount;
  shop::Money stored;
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the object's
// raw bytes.
void PrintTo(const StoredCase &c, std::ostream *out) { *out << c.name; }

class StoredValues : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredValues, AreExactlyTheSinglePrecisionResults) {
  const StoredCase &c = GetParam();
  // Exact equality on purpose: a tolerance would accept the neighbouring float that these rows
  // exist to rule out.
  EXPECT_EQ(shop::computeReceipt(c.tally, 0, 0).*c.amount, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredValues,
                         testing::Values(
                             // 3974.849853515625 * 0.7 is a tie between two floats: to the even one
                             StoredCase{"thirty_three_camshafts_round_twice_to_the_even_neighbour",
                                        {33, 0, 0},
                                        &shop::ReceiptAmounts::camshaftLineTotal,
                                        2782.39501953125F},
                             StoredCase{"line_totals_are_added_in_double_and_stored_once",
                                        {1, 6, 1},
                                        &shop::ReceiptAmounts::subtotal,
                                        1385.2451171875F},
                             StoredCase{"taxes_are_added_unrounded_into_the_total",
                                        {0, 17, 13},
                                        &shop::ReceiptAmounts::grandTotal,
                                        4948.33544921875F},
                             StoredCase{"three_camshafts_store_the_single_precision_product",
                                        {3, 0, 0},
                                        &shop::ReceiptAmounts::camshaftLineTotal,
                                        252.944976806640625F}),
                         [](const testing::TestParamInfo<StoredCase> &info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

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
