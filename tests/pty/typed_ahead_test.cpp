// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <termios.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_sequence.hpp"
#include "shop/receipt_arithmetic.hpp"
#include "tests/pty/recorded_waits.hpp"
#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/shop_texts.hpp"

namespace ptytest {
namespace {

// An item's price line on the receipt, and the receipt's total line without
// a discount, as the terminal shows them; the amounts come from the
// catalogue and the receipt's arithmetic.
std::string pricedAt(shop::Money price, int count) {
  return onTerminal(testsupport::receiptPriceLine(price, count));
}
std::string totalOf(const shop::ShopTally &tally) {
  return onTerminal(testsupport::receiptTotalLine(shop::computeReceipt(tally, 0, 0).grandTotal));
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

using testsupport::PrintTo;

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

// Types a whole run as the delivery says: each write waits for the screen
// that its first piece answers, and a key's write for the pause's mode too.
testing::AssertionResult typeAsDelivered(ShopOnPty &shop, const Delivery &delivery) {
  const std::vector<Piece> run = wholeRun(*delivery.keys);
  if (delivery.allAtTheStart) {
    std::string everything;
    for (const Piece &piece : run) {
      everything += piece.typed;
    }
    shop.type(everything);
  }
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (testing::AssertionResult shown = shop.waitFor(run[i].shown); !shown) {
      return shown << " (before piece " << i << " of " << delivery.name << ")";
    }
    if (delivery.allAtTheStart || !delivery.writesStartAt.contains(i)) {
      continue; // typed already
    }
    if (run[i].isKey) {
      if (testing::AssertionResult pausing = shop.waitForSettings(inPauseMode, "the pause's mode");
          !pausing) {
        return pausing;
      }
    }
    std::string write;
    for (std::size_t j = i; j < run.size() && (j == i || !delivery.writesStartAt.contains(j));
         ++j) {
      write += run[j].typed;
    }
    shop.type(write);
  }
  if (testing::AssertionResult ended = shop.waitFor(closingCredit); !ended) {
    return ended << " (the last key must end the receipt's pause)";
  }
  return testing::AssertionSuccess();
}

class TypedAhead : public testing::TestWithParam<Delivery> {};

// The same answers and keys give the same run, whenever they are typed: one
// at a time as each screen waits, all before the first prompt, pasted during
// any kind of pause, with keys that send several bytes. Each pause takes its
// key from what was typed after the line the shop is reading, at the
// terminal or already read and held by the shop.
TEST_P(TypedAhead, GiveTheSameReceiptWhenTheyAreTyped) {
  const Delivery &delivery = GetParam();
  ShopOnPty shop;
  ASSERT_TRUE(typeAsDelivered(shop, delivery));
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

// Each pause's key with the answers after it, up to the next pause.
const std::set<std::size_t> eachPauseWithWhatFollowsIt{
    0, 1, camshaftPause, rimRefusalPause, rimPause, tirePause, receiptPause};

// clang-format off
const std::vector<Delivery> deliveries{
    {"one_at_a_time",                              &letters,   false, everyPiece()},
    {"all_before_the_first_prompt",                &letters,   true,  {}},
    {"pasted_at_the_camshaft_pause",               &letters,   false, upToThenAtOnce(camshaftPause)},
    {"pasted_at_the_rim_refusal_pause",            &letters,   false, upToThenAtOnce(rimRefusalPause)},
    {"pasted_at_the_rim_pause",                    &letters,   false, upToThenAtOnce(rimPause)},
    {"pasted_at_the_tire_pause",                   &letters,   false, upToThenAtOnce(tirePause)},
    {"several_lines_in_one_write_at_each_pause",   &letters,   false, eachPauseWithWhatFollowsIt},
    {"key_sequences_one_at_a_time",                &sequences, false, everyPiece()},
    {"key_sequences_all_before_the_first_prompt",  &sequences, true,  {}},
    {"key_sequences_pasted_at_the_camshaft_pause", &sequences, false, upToThenAtOnce(camshaftPause)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, TypedAhead, testing::ValuesIn(deliveries), testsupport::rowName);

// Every byte the shop sent the terminal in a whole run typed as the delivery
// says. The terminal echoes nothing (as after `stty -echo`): a key typed
// while a pause has echo off is never echoed, the same key typed at a prompt
// is, so what the terminal shows of the typing depends on when it came; what
// the shop shows must not.
testing::AssertionResult screensOf(const Delivery &delivery, std::string &screens) {
  ShopOnPty shop;
  termios noEcho = shop.settingsAtStart();
  noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  shop.setSettings(noEcho);
  if (testing::AssertionResult typed = typeAsDelivered(shop, delivery); !typed) {
    return typed;
  }
  int status = 0;
  if (testing::AssertionResult exited = shop.waitForExit(status); !exited) {
    return exited;
  }
  screens = shop.screen();
  return testing::AssertionSuccess();
}

// Where two runs' screens part, with what each showed around it.
testing::AssertionResult sameScreens(const std::string &oneByOne, const std::string &delivered,
                                     const char *deliveredSo) {
  std::size_t at = 0;
  while (at < oneByOne.size() && at < delivered.size() && oneByOne[at] == delivered[at]) {
    ++at;
  }
  if (at == oneByOne.size() && at == delivered.size()) {
    return testing::AssertionSuccess();
  }
  constexpr std::size_t before = 80;
  constexpr std::size_t after = 120;
  const std::size_t from = at > before ? at - before : 0;
  return testing::AssertionFailure()
         << "the screens part after " << at << " bytes (" << oneByOne.size()
         << " typed one by one, " << delivered.size() << " " << deliveredSo << ")"
         << "\n  one by one: " << visible(oneByOne.substr(from, before + after)) << "\n  "
         << deliveredSo << ": " << visible(delivered.substr(from, before + after));
}

class TypedAheadScreens : public testing::TestWithParam<Delivery> {};

// Typed ahead, the keys leave the very screens that the same keys typed one
// by one leave: each pause's prompt and the line break that ends it, each
// screen where it stands, nothing twice and nothing left out; not only the
// same receipt.
TEST_P(TypedAheadScreens, AreTheScreensOfTheSameKeysTypedOneByOne) {
  const Delivery &delivery = GetParam();
  std::string delivered;
  ASSERT_TRUE(screensOf(delivery, delivered));
  std::string oneByOne;
  ASSERT_TRUE(screensOf(Delivery{"one_by_one", delivery.keys, false, everyPiece()}, oneByOne));
  EXPECT_TRUE(sameScreens(oneByOne, delivered, delivery.name));
}

// Every delivery but one key at a time, which is what they are measured by.
std::vector<Delivery> typedAhead() {
  std::vector<Delivery> ahead;
  for (const Delivery &delivery : deliveries) {
    if (delivery.allAtTheStart || delivery.writesStartAt != everyPiece()) {
      ahead.push_back(delivery);
    }
  }
  return ahead;
}

INSTANTIATE_TEST_SUITE_P(Table, TypedAheadScreens, testing::ValuesIn(typedAhead()),
                         testsupport::rowName);

struct OneLine {
  const char *name;
  std::string_view afterTheChoice; // typed on the menu's line after the camshafts' number
  int menusAfterTheKey;            // the menu, and again for each answer left on the line
};

class TypedAheadOnOneLine : public testing::TestWithParam<OneLine> {};

// A line at the menu answers the camshaft screen too: the line `1 3` buys 3
// camshafts without a new entry. The rest of that line is no key: the pause
// after it waits for a key typed after the line, and the menu then meets
// the rest (` x 2 1` is no choice, and the menu is shown again).
TEST_P(TypedAheadOnOneLine, AnswersTheCamshaftScreenButThePauseStillWaits) {
  const OneLine &row = GetParam();
  ShopOnPty shop;
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  shop.type(onOneLine({chooseCamshafts, row.afterTheChoice}));
  ASSERT_TRUE(shop.waitFor(camshaftPrompt));
  ASSERT_TRUE(shop.waitFor(camshaftsSoFar(3) + std::string(pausePrompt)))
      << "the 3 typed ahead must answer the camshaft screen without a new entry";
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for a key typed after the line";
  shop.type("x");
  // The terminal may hand on a menu shown again apart from the first, so
  // the test waits for each before it listens for quiet.
  for (int menu = 1; menu <= row.menusAfterTheKey; ++menu) {
    ASSERT_TRUE(shop.waitFor(menuPrompt)) << "menu " << menu << " after the key";
  }
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait once the rest of the line is read";
  ASSERT_TRUE(play(
      shop,
      {{chooseCheckout, seniorQuestion}, {answerNo, employeeQuestion}, {answerNo, pausePrompt}}));
  const std::string receipt = receiptOf(shop.screen());
  EXPECT_NE(receipt.find(pricedAt(shop::CAMSHAFT_PRICE, 3)), std::string::npos) << visible(receipt);
  EXPECT_NE(receipt.find(pricedAt(shop::RIM_PRICE, 0)), std::string::npos) << visible(receipt);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, TypedAheadOnOneLine, testing::Values(
    OneLine{"the_line_answers_the_camshaft_screen", "3",       1},
    OneLine{"the_rest_of_the_line_is_no_key",       "3 x 2 1", 2}),
    testsupport::rowName);
// clang-format on

// A paste that ends inside a key: the shop holds only the Escape of it when
// the rim pause begins. The pause finishes the key at the terminal, where
// nothing more comes, so the Escape alone is the key once its time from the
// pause's start is over (checked on the waits the shop asks for, where it
// can load the library that records them); nothing of it is left for the
// menu.
TEST(TypedAheadCutShort, AHeldEscapeWithNothingAfterItIsTheEscapeKey) {
  const RecordedWaits waits("held-escape");
  ShopOnPty shop({.setVariables = waits.environment()});
  ASSERT_TRUE(
      play(shop, {{"", menuPrompt}, {chooseCamshafts, camshaftPrompt}, {"2\n", pausePrompt}}));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  shop.type(typedTogether({"x", chooseRims, "2\n", "\x1b"}));
  ASSERT_TRUE(shop.waitFor(rimsSoFar(2) + std::string(pausePrompt)));
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the held Escape must end the rim pause by itself";
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait: nothing of the Escape is left for it";
  if (waits.loaded()) {
    const std::vector<Recorded> events = waits.events();
    const std::optional<std::size_t> heldEscape = readOf(events, "\x1b");
    ASSERT_TRUE(heldEscape) << "the record shows no read that ended with the Escape";
    EXPECT_TRUE(restOfAKeyWaitedForExactly(
        events, *heldEscape, Millis{console::KeySequence::CONTINUATION_WAIT_MILLIS}, 0));
  }
  shop.type(chooseCamshafts);
  EXPECT_TRUE(shop.waitFor(camshaftPrompt)) << "the menu's read must take the camshafts' number";
}

} // namespace
} // namespace ptytest
