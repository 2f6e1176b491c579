// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "console/console_io.hpp"
#include "shop/screens.hpp"
#include "shop/tally.hpp"
#include "tests/support/memory_console.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/shop_texts.hpp"

namespace {

// Drives the order screens with scripted input and checks both the exact text they write and the
// count they leave in the global shop::shopTally. The screens take no arguments and return
// nothing, so the installed streams and that tally are the only ways in and out. The fixture
// clears the tally around each test, while orders within one test add up.
const std::string banner(testsupport::banner);
const std::string camshaftPrompt(testsupport::camshaftPrompt);
const std::string camshaftError(testsupport::camshaftError);
const std::string rimPrompt(testsupport::rimPrompt);
const std::string rimError(testsupport::rimError);

// Runs one screen on in-memory streams, as a script would drive it.
class OrderScreens : public testing::Test {
protected:
  void SetUp() override { shop::shopTally = {}; }
  void TearDown() override { shop::shopTally = {}; }

  static std::string run(void (*screen)(), const std::string &typed) {
    memoryconsole::TextOutput out;
    // The input is given the output's buffer, so `out` must be built first and outlive `in`.
    memoryconsole::TextInput in(typed, &out.buffer());
    console::useStreams(in.buffer(), out.buffer());
    screen();
    return out.text();
  }
};

// A count at or next to its top: an order that would take it past
// 4294967295 is refused like one above 4, and the next one is accepted.
struct TopCase {
  const char *name;
  void (*screen)();
  // A pointer to member lets one test body set and check either count.
  std::uint32_t shop::ShopTally::*count;
  std::uint32_t before;
  std::string typed;
  std::string expected;
};

using testsupport::PrintTo;

class CountsAtTheirTop : public OrderScreens, public testing::WithParamInterface<TopCase> {};

TEST_P(CountsAtTheirTop, NeverWrapAround) {
  const TopCase &c = GetParam();
  // Set directly: at 4 an order, getting here would take over a billion orders.
  shop::shopTally.*c.count = c.before;
  EXPECT_EQ(run(c.screen, c.typed), c.expected);
  EXPECT_EQ(shop::shopTally.*c.count, 4294967295U);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountsAtTheirTop,
    testing::Values(TopCase{"camshafts_one_below_the_top", shop::buyCamshafts,
                            &shop::ShopTally::camshaftCount, 4294967294U, "2\n1\n",
                            banner + camshaftPrompt + banner + camshaftError + camshaftPrompt +
                                "\n\nSo far, you've purchased 4294967295 camshafts.\n\n"},
                    TopCase{"rims_at_the_top_still_accept_zero", shop::buyRims,
                            &shop::ShopTally::rimCount, 4294967295U, "1\n0\n",
                            banner + rimPrompt + banner + rimError + rimPrompt +
                                "\n\nSo far, you've purchased 4294967295 rims.\n\n"}),
    testsupport::rowName);

TEST_F(OrderScreens, TheLimitHoldsForEachOrderNotTheTotal) {
  // Eleven orders of 4 make 44, far above what one order may hold.
  for (int order = 0; order < 11; ++order) {
    run(shop::buyCamshafts, "4\n");
  }
  EXPECT_EQ(shop::shopTally.camshaftCount, 44U);
}

TEST_F(OrderScreens, TextThatIsNotANumberNeverRepeatsTheLastOrder) {
  run(shop::buyRims, "3\n");
  // Were the earlier 3 used again for "many", the total would read 6; only the 1 counts, giving 3
  // + 1 = 4.
  const std::string screen = run(shop::buyRims, "many\n1\n");
  EXPECT_EQ(screen,
            banner + rimPrompt + banner + rimPrompt + "\n\nSo far, you've purchased 4 rims.\n\n");
  EXPECT_EQ(shop::shopTally.rimCount, 4U);
}

} // namespace
