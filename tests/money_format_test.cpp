// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "console/console_io.hpp"
#include "console/money_format.hpp"
#include "shop/catalogue.hpp"
#include "tests/support/memory_console.hpp"

namespace {

using console::MoneyFormat;

struct MoneyCase {
  shop::Money amount;
  std::string price;   // general notation, 6 significant digits
  std::string receipt; // fixed notation, two decimals
};

// Copies the viewed characters into a string within one expression, while the object formatMoney
// returned still exists, so the result can be compared later.
std::string written(shop::Money amount, MoneyFormat format) {
  return std::string(console::formatMoney(amount, format).view());
}

class MoneyFormats : public testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyFormats, WriteTheExactSinglePrecisionValue) {
  const MoneyCase &c = GetParam();
  EXPECT_EQ(written(c.amount, MoneyFormat::Price), c.price);
  EXPECT_EQ(written(c.amount, MoneyFormat::Receipt), c.receipt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoneyFormats,
    testing::Values(MoneyCase{123.45F, "123.45", "123.45"}, MoneyCase{249.99F, "249.99", "249.99"},
                    MoneyCase{101.01F, "101.01", "101.01"}, MoneyCase{120.0F, "120", "120.00"},
                    MoneyCase{100.0F, "100", "100.00"}, MoneyCase{0.0F, "0", "0.00"},
                    MoneyCase{0.5F, "0.5", "0.50"},
                    // exact halves go to the even digit
                    MoneyCase{0.125F, "0.125", "0.12"}, MoneyCase{0.375F, "0.375", "0.38"},
                    MoneyCase{2993.125F, "2993.12", "2993.12"},
                    MoneyCase{410.875F, "410.875", "410.88"},
                    // 2.675 is stored as 2.6749999523..., which rounds down
                    MoneyCase{2.675F, "2.675", "2.67"},
                    // just below half a cent, as a sale price stored can be: rounds down
                    MoneyCase{84.31499481201171875F, "84.315", "84.31"},
                    MoneyCase{0.0001F, "0.0001", "0.00"}, MoneyCase{0.00001F, "1e-05", "0.00"},
                    MoneyCase{1000000.0F, "1e+06", "1000000.00"},
                    MoneyCase{1234567.0F, "1.23457e+06", "1234567.00"},
                    MoneyCase{999999.0F, "999999", "999999.00"},
                    MoneyCase{4294967296.0F, "4.29497e+09", "4294967296.00"}));

// The console starts in price format; checkout's switch changes how money is
// shown and nothing else, and binding the console anew starts over.
TEST(MoneyFormats, SwitchingToReceiptFormatLeavesCountsPlain) {
  memoryconsole::TextOutput out;
  memoryconsole::TextInput in("");
  console::useStreams(in.buffer(), out.buffer());
  console::writeMoney(120.0F);
  console::writeText(" ");
  console::writeCount(4);
  console::writeText(" ");
  // The switch lasts beyond one call: the same 120 now comes out as 120.00, while the count 4 is
  // written as before.
  console::useReceiptFormat();
  console::writeMoney(120.0F);
  console::writeText(" ");
  console::writeCount(4);
  console::writeText(" ");
  // The largest 32-bit count must show all ten digits, neither as -1 nor with the exponent a price
  // of that size gets.
  console::writeCount(4294967295U);
  console::writeText(" ");
  console::writeCount(0);
  EXPECT_EQ(out.text(), "120 4 120.00 4 4294967295 0");

  memoryconsole::TextOutput again;
  // Only the binding changes here, so "120" instead of "120.00" shows that it brought the price
  // format back.
  console::useStreams(in.buffer(), again.buffer());
  console::writeMoney(120.0F);
  EXPECT_EQ(again.text(), "120");
}

// The largest amounts still come out whole.
TEST(MoneyFormats, TheLargestAmountFitsEitherFormat) {
  EXPECT_EQ(written(-3.4028234663852886e38F, MoneyFormat::Price), "-3.40282e+38");
  // The longest receipt text a finite float can need: a sign, 39 digits, a point and two decimals,
  // 43 characters in all.
  EXPECT_EQ(written(-3.4028234663852886e38F, MoneyFormat::Receipt),
            "-340282346638528859811704183484516925440.00");
}

} // namespace
