// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shop/receipt_arithmetic.hpp"
#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/shop_texts.hpp"

namespace ptytest {
namespace {

// An item's price line on the receipt, and the receipt's total line without
// a discount, as the terminal shows them; the amounts come from the
// catalogue and the receipt's arithmetic.
std::string pricedAt(shop::Money price, int count) {
  return "Price: $" + testsupport::shownOnReceipt(price) + "; Qty: " + std::to_string(count) +
         "\r\n";
}
std::string totalOf(const shop::ShopTally &tally) {
  return "Total        : $" +
         testsupport::shownOnReceipt(shop::computeReceipt(tally, 0, 0).grandTotal) + "\r\n";
}

// One answer or key of a whole run, and what the shop shows when it waits
// for it.
struct Piece {
  std::string_view typed;
  std::string_view shown;
  bool isKey;
};

// A whole run with every kind of pause: 2 camshafts, a refused order of 5
// rims, 2 rims, their tires, checkout without discount. `keys` are the five
// keys that end the five pauses, in order.
std::vector<Piece> wholeRun(const std::vector<std::string> &keys) {
  return {{chooseCamshafts, menuPrompt, false},
          {"2\n", camshaftPrompt, false},
          {keys[0], pausePrompt, true},
          {chooseRims, menuPrompt, false},
          {"5\n", rimPrompt, false},
          {keys[1], pausePrompt, true},
          {"2\n", rimPrompt, false},
          {keys[2], pausePrompt, true},
          {chooseTires, menuPrompt, false},
          {answerYes, tireQuestion, false},
          {keys[3], pausePrompt, true},
          {chooseCheckout, menuPrompt, false},
          {answerNo, seniorQuestion, false},
          {answerNo, employeeQuestion, false},
          {keys[4], pausePrompt, true}};
}

const std::vector<std::string> letters{"a", "b", "c", "d", "e"};
// An arrow, a three-byte character, two function keys, a four-byte character.
const std::vector<std::string> sequences{"\x1b[A", "\xe2\x82\xac", "\x1bOP", "\x1b[15~",
                                         "\xf0\x9f\x98\x80"};

constexpr std::size_t camshaftPause = 2;
constexpr std::size_t rimRefusalPause = 5;
constexpr std::size_t rimPause = 7;
constexpr std::size_t tirePause = 10;
constexpr std::size_t receiptPause = 14;
constexpr std::size_t pieceCount = 15;

struct Delivery {
  const char *name;
  const std::vector<std::string> *keys;
  // Everything is typed at once, before the shop has shown anything.
  bool allAtTheStart;
  // The pieces at which the test waits for the shop and starts a new write,
  // which holds that piece and every piece up to the next such one.
  std::set<std::size_t> writesStartAt;
};

void PrintTo(const Delivery &param, std::ostream *out) { *out << param.name; }

std::set<std::size_t> everyPiece() {
  std::set<std::size_t> all;
  for (std::size_t i = 0; i < pieceCount; ++i) {
    all.insert(i);
  }
  return all;
}

// The receipt as the terminal showed it: the screen that the last pause
// stands on.
std::string receiptOf(const std::string &screen) {
  const std::size_t end = screen.rfind(pausePrompt);
  const std::size_t start = screen.rfind(clearSequence, end);
  if (end == std::string::npos || start == std::string::npos) {
    return "";
  }
  return screen.substr(start, end - start);
}

class TypedAhead : public testing::TestWithParam<Delivery> {};

// The same answers and keys give the same run, whenever they are typed: one
// at a time as each screen waits, all before the first prompt, pasted during
// any kind of pause, with keys that send several bytes. Each pause takes its
// key from what was typed after the line the shop is reading, at the
// terminal or already read and held by the shop.
TEST_P(TypedAhead, GiveTheSameReceiptWhenTheyAreTyped) {
  const Delivery &delivery = GetParam();
  const std::vector<Piece> run = wholeRun(*delivery.keys);
  ShopOnPty shop;
  if (delivery.allAtTheStart) {
    std::string everything;
    for (const Piece &piece : run) {
      everything += piece.typed;
    }
    shop.type(everything);
  }
  for (std::size_t i = 0; i < run.size(); ++i) {
    ASSERT_TRUE(shop.waitFor(run[i].shown)) << "before piece " << i << " of " << delivery.name;
    if (delivery.allAtTheStart || !delivery.writesStartAt.contains(i)) {
      continue; // typed already
    }
    if (run[i].isKey) {
      ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
    }
    std::string write;
    for (std::size_t j = i; j < run.size() && (j == i || !delivery.writesStartAt.contains(j));
         ++j) {
      write += run[j].typed;
    }
    shop.type(write);
  }
  ASSERT_TRUE(shop.waitFor(closingCredit)) << "the last key must end the receipt's pause";
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
  const std::string receipt = receiptOf(shop.screen());
  EXPECT_NE(receipt.find(pricedAt(shop::CAMSHAFT_PRICE, 2)), std::string::npos) << visible(receipt);
  EXPECT_NE(receipt.find(pricedAt(shop::RIM_PRICE, 2)), std::string::npos) << visible(receipt);
  EXPECT_NE(receipt.find(pricedAt(shop::TIRE_PRICE, 2)), std::string::npos) << visible(receipt);
  EXPECT_NE(receipt.find(totalOf({2, 2, 2})), std::string::npos) << visible(receipt);
}

// Where the rest is typed in one write after a given piece.
std::set<std::size_t> upToThenAtOnce(std::size_t piece) {
  std::set<std::size_t> starts;
  for (std::size_t i = 0; i <= piece; ++i) {
    starts.insert(i);
  }
  return starts;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypedAhead,
    testing::Values(
        Delivery{"one_at_a_time", &letters, false, everyPiece()},
        Delivery{"all_before_the_first_prompt", &letters, true, {}},
        Delivery{"pasted_at_the_camshaft_pause", &letters, false, upToThenAtOnce(camshaftPause)},
        Delivery{"pasted_at_the_rim_refusal_pause", &letters, false,
                 upToThenAtOnce(rimRefusalPause)},
        Delivery{"pasted_at_the_rim_pause", &letters, false, upToThenAtOnce(rimPause)},
        Delivery{"pasted_at_the_tire_pause", &letters, false, upToThenAtOnce(tirePause)},
        // Each pause's key with the answers after it, up to the next pause.
        Delivery{"several_lines_in_one_write_at_each_pause",
                 &letters,
                 false,
                 {0, 1, camshaftPause, rimRefusalPause, rimPause, tirePause, receiptPause}},
        Delivery{"key_sequences_one_at_a_time", &sequences, false, everyPiece()},
        Delivery{"key_sequences_all_before_the_first_prompt", &sequences, true, {}},
        Delivery{"key_sequences_pasted_at_the_camshaft_pause", &sequences, false,
                 upToThenAtOnce(camshaftPause)}),
    [](const testing::TestParamInfo<Delivery> &info) { return std::string(info.param.name); });

// The rest of the line being read is no key: the line `1 3 x 2 1` at the
// menu buys 3 camshafts, the pause after it waits for a key typed after that
// line, and the menu then meets ` x 2 1`, which is no choice.
TEST(TypedAheadOnOneLine, TheRestOfTheLineIsNoKey) {
  ShopOnPty shop;
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  shop.type(onOneLine({chooseCamshafts, "3 x 2 1"}));
  ASSERT_TRUE(shop.waitFor(camshaftsSoFar(3) + std::string(pausePrompt)));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for a key typed after the line";
  shop.type("y");
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  // The terminal may hand on the menu shown again for ` x 2 1` apart from
  // the first, so the test waits for both before it listens for quiet.
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "` x 2 1` is no choice: the menu is shown again";
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait once the rest of the line is dropped";
  ASSERT_TRUE(play(
      shop,
      {{chooseCheckout, seniorQuestion}, {answerNo, employeeQuestion}, {answerNo, pausePrompt}}));
  const std::string receipt = receiptOf(shop.screen());
  EXPECT_NE(receipt.find(pricedAt(shop::CAMSHAFT_PRICE, 3)), std::string::npos) << visible(receipt);
  EXPECT_NE(receipt.find(pricedAt(shop::RIM_PRICE, 0)), std::string::npos) << visible(receipt);
}

// A paste that ends inside a key: the shop holds only the Escape of it when
// the rim pause begins. The pause finishes the key at the terminal, where
// nothing more comes, so the Escape alone is the key; nothing of it is left
// for the menu.
TEST(TypedAheadCutShort, AHeldEscapeWithNothingAfterItIsTheEscapeKey) {
  ShopOnPty shop;
  ASSERT_TRUE(
      play(shop, {{"", menuPrompt}, {chooseCamshafts, camshaftPrompt}, {"2\n", pausePrompt}}));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  shop.type(typedTogether({"x", chooseRims, "2\n", "\x1b"}));
  ASSERT_TRUE(shop.waitFor(rimsSoFar(2) + std::string(pausePrompt)));
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the held Escape must end the rim pause by itself";
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait: nothing of the Escape is left for it";
  shop.type(chooseCamshafts);
  EXPECT_TRUE(shop.waitFor(camshaftPrompt)) << "the menu's read must take the camshafts' number";
}

} // namespace
} // namespace ptytest
