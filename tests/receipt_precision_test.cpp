// SPDX-License-Identifier: MIT
// The receipt's arithmetic to the last bit that a cent can show: each row of
// a receipt table (tests/receipt_row.hpp) printed by the real
// computeReceipt. The precision table holds receipts, found by a search over
// the tallies the shop can reach, at which one step of the arithmetic done
// otherwise prints another cent. Its amounts come from
// tests/receipt_precision_table.py, which follows the shop's rules with IEEE
// single and double values of its own, and which shows (with --check, a test
// of its own) that each way of getting one step wrong prints another cent on
// two rows at least. The ways that print the same cents on every receipt are
// named in its opening comment.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "console/money_format.hpp"
#include "shop/receipt_arithmetic.hpp"
#include "tests/receipt_precision_table.hpp"
#include "tests/receipt_row.hpp"

namespace receipt_precision {

namespace {

using Printed = std::array<std::string, 6>;

Printed printed(const shop::ReceiptAmounts &amounts) {
  Printed text;
  const std::array<shop::Money, 6> values{
      amounts.camshaftLineTotal, amounts.rimLineTotal, amounts.tireLineTotal,
      amounts.subtotal,          amounts.taxes,        amounts.grandTotal};
  for (std::size_t i = 0; i < values.size(); ++i) {
    text.at(i) = console::formatMoney(values.at(i), console::MoneyFormat::Receipt).view();
  }
  return text;
}

Printed expected(const Row &row) {
  Printed text;
  for (std::size_t i = 0; i < row.printed.size(); ++i) {
    text.at(i) = row.printed.at(i);
  }
  return text;
}

} // namespace

TEST_P(ReceiptRow, PrintsEveryAmountToTheCent) {
  const Row &row = GetParam();
  EXPECT_EQ(printed(shop::computeReceipt(row.tally, row.senior, row.employee)), expected(row));
}

INSTANTIATE_TEST_SUITE_P(PrecisionTable, ReceiptRow, testing::ValuesIn(TABLE));

} // namespace receipt_precision
