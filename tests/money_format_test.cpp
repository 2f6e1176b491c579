// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/money_format.hpp"
#include "shop/catalogue.hpp"

namespace {

struct MoneyCase {
  console::Money amount;
  std::string price;   // general notation, 6 significant digits
  std::string receipt; // fixed notation, two decimals
};

std::string written(console::Money amount, void (*format)(std::ostream &)) {
  std::ostringstream out;
  format(out);
  console::writeMoney(out, amount);
  return out.str();
}

class MoneyFormats : public testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyFormats, WriteTheExactSinglePrecisionValue) {
  const MoneyCase &c = GetParam();
  EXPECT_EQ(written(c.amount, console::setPriceFormat), c.price);
  EXPECT_EQ(written(c.amount, console::setReceiptFormat), c.receipt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoneyFormats,
    testing::Values(MoneyCase{shop::CAMSHAFT_PRICE, "120.45", "120.45"},
                    MoneyCase{shop::RIM_PRICE, "199.99", "199.99"},
                    MoneyCase{shop::TIRE_PRICE, "100.99", "100.99"},
                    MoneyCase{120.0F, "120", "120.00"}, MoneyCase{100.0F, "100", "100.00"},
                    MoneyCase{0.0F, "0", "0.00"}, MoneyCase{0.5F, "0.5", "0.50"},
                    // exact halves go to the even digit
                    MoneyCase{0.125F, "0.125", "0.12"}, MoneyCase{0.375F, "0.375", "0.38"},
                    MoneyCase{2993.125F, "2993.12", "2993.12"},
                    MoneyCase{410.875F, "410.875", "410.88"},
                    // 2.675 is stored as 2.6749999523..., which rounds down
                    MoneyCase{2.675F, "2.675", "2.67"},
                    // 120.45 * 0.7 stored is 84.3149948..., not 84.315
                    MoneyCase{84.31499481201171875F, "84.315", "84.31"},
                    MoneyCase{0.0001F, "0.0001", "0.00"}, MoneyCase{0.00001F, "1e-05", "0.00"},
                    MoneyCase{1000000.0F, "1e+06", "1000000.00"},
                    MoneyCase{1234567.0F, "1.23457e+06", "1234567.00"},
                    MoneyCase{999999.0F, "999999", "999999.00"},
                    MoneyCase{4294967296.0F, "4.29497e+09", "4294967296.00"}));

TEST(MoneyFormats, SwitchingToReceiptFormatLeavesCountsPlain) {
  std::ostringstream out;
  console::setPriceFormat(out);
  console::writeMoney(out, 120.0F);
  out << ' ' << 4U << ' ';
  console::setReceiptFormat(out);
  console::writeMoney(out, 120.0F);
  out << ' ' << 4U << ' ' << 4294967295U;
  EXPECT_EQ(out.str(), "120 4 120.00 4 4294967295");
}

} // namespace
