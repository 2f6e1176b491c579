// SPDX-License-Identifier: MIT
#pragma once

// One receipt as a row of a table: a tally, the two discount answers, and
// the amounts the receipt prints. The worked receipts
// (receipt_arithmetic_test.cpp) and the precision table
// (receipt_precision_table.hpp) are tables of these rows, and every row is
// checked the same way against the real computeReceipt: the test
// ReceiptRow.PrintsEveryAmountToTheCent, instantiated once for each table.
// tests/receipt_precision_table.py --check reads both tables too, and shows
// that each row's amounts follow from the shop's rules and prices and that a
// row named for an effect of the arithmetic still shows it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>

#include "shop/tally.hpp"

namespace receipt_precision {

// The amounts in the receipt's order: camshafts, rims, tires, subtotal,
// taxes, total.
struct Row {
  shop::ShopTally tally;
  std::int32_t senior;
  std::int32_t employee;
  std::array<const char *, 6> printed;
};

inline void PrintTo(const Row &row, std::ostream *out) {
  *out << row.tally.camshaftCount << " camshafts, " << row.tally.rimCount << " rims, "
       << row.tally.tireCount << " tires, answers " << row.senior << " and " << row.employee;
}

class ReceiptRow : public testing::TestWithParam<Row> {};

} // namespace receipt_precision
