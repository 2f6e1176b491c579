// SPDX-License-Identifier: MIT
// The receipt's arithmetic to the last bit that a cent can show: the table
// holds receipts, found by a search over the tallies the shop can reach, at
// which one step of the arithmetic done otherwise prints another cent. Its
// amounts come from tests/receipt_precision_table.py, which follows the
// shop's rules with IEEE single and double values of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "console/money_format.hpp"
#include "shop/catalogue.hpp"
#include "shop/receipt_arithmetic.hpp"
#include "tests/receipt_precision_table.hpp"

namespace receipt_precision {

void PrintTo(const Row &row, std::ostream *out) {
  *out << row.tally.camshaftCount << " camshafts, " << row.tally.rimCount << " rims, "
       << row.tally.tireCount << " tires, answers " << row.senior << " and " << row.employee;
}

} // namespace receipt_precision

namespace {

using receipt_precision::Row;
using receipt_precision::TABLE;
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

class PrecisionTable : public testing::TestWithParam<Row> {};

TEST_P(PrecisionTable, PrintsEveryAmountToTheCent) {
  const Row &row = GetParam();
  EXPECT_EQ(printed(shop::computeReceipt(row.tally, row.senior, row.employee)), expected(row));
}

INSTANTIATE_TEST_SUITE_P(Rows, PrecisionTable, testing::ValuesIn(TABLE));

// The ways of getting one step wrong that the table must tell apart from the
// shop's arithmetic. Others print the same cents on every receipt, so no
// table can catch them:
// - a product of two single values (the taxes, or a count below 2^24 times a
//   price) is exact in double, so working it in single precision rounds it
//   the same;
// - the total fused into one multiply-add (std::fma in double or in single),
//   or taken as subtotal * (1 + rate), is the exact subtotal * rate +
//   subtotal: 1 + rate has a 29-bit significand, so that value has at most 53
//   bits and the double sum is already exact;
// - the line totals added in another order: while every count is below 2^24
//   the line totals are multiples of 2^-17 below 2^34, so each double sum is
//   exact whatever the order; the search found no larger tally where the
//   order shows either.
enum class Variant {
  AsTheRulesSay,
  CamshaftProductInFloat, // the count and price multiplied in single precision
  SaleInFloat,            // the camshaft sale taken in single precision
  RimProductInFloat,
  TireProductInFloat,
  SaleBeforeCount, // count * (price * sale), the sale price stored
  SaleOnTheCount,  // (count * sale) * price, the first product stored
  SumInFloat,      // the line totals added in single precision
  SeniorInFloat,
  EmployeeInFloat,
  TotalInFloat, // the taxes stored before they are added
};

struct NamedVariant {
  const char *name;
  Variant variant;
};

void PrintTo(const NamedVariant &named, std::ostream *out) { *out << named.name; }

shop::Money stored(double value) { return static_cast<shop::Money>(value); }
double wide(shop::Money amount) { return static_cast<double>(amount); }
double wide(std::uint32_t count) { return static_cast<double>(count); }
shop::Money single(std::uint32_t count) { return static_cast<shop::Money>(count); }

// The receipt worked out here step by step, as the shop's rules say, except
// for the one step that the variant changes.
shop::ReceiptAmounts receiptWith(Variant variant, const Row &row) {
  using enum Variant;
  using shop::CAMSHAFT_PRICE, shop::RIM_PRICE, shop::TIRE_PRICE, shop::SALE_FACTOR;
  const auto [camshafts, rims, tires] = row.tally;
  shop::ReceiptAmounts a{};
  if (variant == SaleBeforeCount) {
    a.camshaftLineTotal =
        stored(wide(camshafts) * wide(stored(wide(CAMSHAFT_PRICE) * SALE_FACTOR)));
  } else if (variant == SaleOnTheCount) {
    a.camshaftLineTotal =
        stored(wide(stored(wide(camshafts) * SALE_FACTOR)) * wide(CAMSHAFT_PRICE));
  } else {
    a.camshaftLineTotal = variant == CamshaftProductInFloat
                              ? single(camshafts) * CAMSHAFT_PRICE
                              : stored(wide(camshafts) * wide(CAMSHAFT_PRICE));
    a.camshaftLineTotal = variant == SaleInFloat
                              ? a.camshaftLineTotal * static_cast<shop::Money>(SALE_FACTOR)
                              : stored(wide(a.camshaftLineTotal) * SALE_FACTOR);
  }
  a.rimLineTotal = variant == RimProductInFloat ? single(rims) * RIM_PRICE
                                                : stored(wide(rims) * wide(RIM_PRICE));
  a.tireLineTotal = variant == TireProductInFloat ? single(tires) * TIRE_PRICE
                                                  : stored(wide(tires) * wide(TIRE_PRICE));

  a.subtotal =
      variant == SumInFloat
          ? (a.camshaftLineTotal + a.rimLineTotal) + a.tireLineTotal
          : stored((wide(a.camshaftLineTotal) + wide(a.rimLineTotal)) + wide(a.tireLineTotal));

  if (row.senior == 1) {
    a.subtotal = variant == SeniorInFloat
                     ? a.subtotal * static_cast<shop::Money>(shop::SENIOR_FACTOR)
                     : stored(wide(a.subtotal) * shop::SENIOR_FACTOR);
  } else if (row.employee == 1) {
    a.subtotal = variant == EmployeeInFloat
                     ? a.subtotal * static_cast<shop::Money>(shop::EMPLOYEE_FACTOR)
                     : stored(wide(a.subtotal) * shop::EMPLOYEE_FACTOR);
  }
  a.taxes = stored(wide(a.subtotal) * wide(shop::TAX_RATE));
  a.grandTotal = variant == TotalInFloat
                     ? a.taxes + a.subtotal
                     : stored(wide(a.subtotal) * wide(shop::TAX_RATE) + wide(a.subtotal));
  return a;
}

TEST(PrecisionTableVariants, TheRulesWorkedOutHereGiveEveryRow) {
  for (const Row &row : TABLE) {
    EXPECT_EQ(printed(receiptWith(Variant::AsTheRulesSay, row)), expected(row))
        << testing::PrintToString(row);
  }
}

class EachVariant : public testing::TestWithParam<NamedVariant> {};

// So that the table cannot lose its power to tell a variant apart unnoticed,
// when a row is changed or dropped.
TEST_P(EachVariant, PrintsAnotherCentOnSomeRow) {
  int rowsCaught = 0;
  for (const Row &row : TABLE) {
    if (printed(receiptWith(GetParam().variant, row)) != expected(row)) {
      ++rowsCaught;
    }
  }
  EXPECT_GE(rowsCaught, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, EachVariant,
    testing::Values(NamedVariant{"CamshaftProductInFloat", Variant::CamshaftProductInFloat},
                    NamedVariant{"SaleInFloat", Variant::SaleInFloat},
                    NamedVariant{"RimProductInFloat", Variant::RimProductInFloat},
                    NamedVariant{"TireProductInFloat", Variant::TireProductInFloat},
                    NamedVariant{"SaleBeforeCount", Variant::SaleBeforeCount},
                    NamedVariant{"SaleOnTheCount", Variant::SaleOnTheCount},
                    NamedVariant{"SumInFloat", Variant::SumInFloat},
                    NamedVariant{"SeniorInFloat", Variant::SeniorInFloat},
                    NamedVariant{"EmployeeInFloat", Variant::EmployeeInFloat},
                    NamedVariant{"TotalInFloat", Variant::TotalInFloat}),
    [](const testing::TestParamInfo<NamedVariant> &info) { return std::string(info.param.name); });

} // namespace
