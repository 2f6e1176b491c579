// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/named_rows.hpp"

namespace ptytest {
namespace {

// Runs the shop on a pseudo-terminal once per table row and checks whether the screen reached
// there ends in a pause. Each row is a place: the steps leading to it, the input that shows it and
// the text expected next. The single parameterised test walks those steps, types the input and
// then takes one of two branches, chosen by the row's pause flag. The step lists above the table
// are shared between rows, and each run starts its own shop, so no row depends on another.
const std::string closingScreen = std::string(clearSequence) + std::string(closingCredit);

// One screen of the shop, reached by `before` from the start, then shown by
// typing `typed`. Where it pauses, the pause prompt follows `shownLast`, the
// end of its text, at once, and a key then leads to `next`; where it does not
// pause, `next` comes at once and waits for an answer.
struct Place {
  const char *name;
  // Played once the first menu prompt is up; when empty, `typed` answers that menu itself.
  std::vector<Step> before;
  // Only a view, so a row must give it text that outlives the table, such as a literal.
  std::string_view typed;
  // Read only where `pauses` is true; the rows that do not pause leave it empty.
  std::string shownLast;
  bool pauses;
  std::string next;
};

using testsupport::PrintTo;

class PausePlaces : public testing::TestWithParam<Place> {};

TEST_P(PausePlaces, APausePromptAppearsAndWaitsExactlyWhereOneStands) {
  const Place &place = GetParam();
  ShopOnPty shop;
  ASSERT_TRUE(play(shop, {{"", menuPrompt}}));
  // A failed step ends the test here, so later input is never typed at the wrong screen.
  for (const Step &step : place.before) {
    ASSERT_TRUE(play(shop, {step})) << "on the way to " << place.name;
  }
  // The way here may have passed through pauses of its own: `senior_question_answered` has already
  // shown the camshaft one. Searching from this offset keeps those earlier prompts out of the
  // check.
  const std::size_t typedAt = shop.screen().size();
  shop.type(place.typed);
  if (!place.pauses) {
    ASSERT_TRUE(shop.waitFor(place.next)) << place.name << " must go on without a pause";
    // Checked only after `next` has come, so the text searched covers everything shown between the
    // input and the next screen.
    EXPECT_EQ(shop.screen().find(pausePrompt, typedAt), std::string::npos)
        << place.name << " must not pause; the terminal showed ["
        << visible(std::string_view(shop.screen()).substr(typedAt)) << "]";
    EXPECT_FALSE(inPauseMode(shop.currentSettings()))
        << "after " << place.name << " the shop must wait for an answer, not for a key";
    EXPECT_TRUE(shop.staysQuiet()) << "after " << place.name << " the shop must wait";
    return;
  }
  // Text and prompt are awaited as one string, so anything printed between them fails the row.
  ASSERT_TRUE(shop.waitFor(place.shownLast + std::string(pausePrompt)))
      << place.name << " must end with the pause prompt right after its text";
  // Seeing the prompt does not prove that the mode is set, so the mode is waited for separately
  // before the key is typed.
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause of " << place.name << " must wait for a key";
  // Catches output that arrived along with the prompt, before the quiet check began. It also makes
  // the screen's size the exact end of the prompt, which the line break check below relies on.
  ASSERT_TRUE(shop.screen().ends_with(pausePrompt))
      << "nothing may follow the pause prompt before the key";
  const std::size_t promptEnd = shop.screen().size();
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(place.next)) << "a key must end the pause of " << place.name;
  // The key is not echoed; the shop's own line break is the first thing
  // after the prompt, so the next text starts on a line of its own.
  EXPECT_EQ(shop.screen().substr(promptEnd, lineBreakAfterTheKey.size()), lineBreakAfterTheKey)
      << "after the key of " << place.name << " the next text must start on a new line; after "
      << "the prompt came [" << visible(std::string_view(shop.screen()).substr(promptEnd)) << "]";
}

const std::vector<Step> toCamshafts{{chooseCamshafts, camshaftPrompt}};
const std::vector<Step> toRims{{chooseRims, rimPrompt}};
// Stops at the unanswered tire question, so one row can accept the lot and another decline it.
const std::vector<Step> fourRims{
    {chooseRims, rimPrompt}, {"4\n", pausePrompt}, {"x", menuPrompt}, {chooseTires, tireQuestion}};
// Buys the tires for all four rims, so choosing tires once more meets the limit.
const std::vector<Step> rimsWithTheirTires{{chooseRims, rimPrompt},  {"4\n", pausePrompt},
                                           {"x", menuPrompt},        {chooseTires, tireQuestion},
                                           {answerYes, pausePrompt}, {"x", menuPrompt}};
const std::vector<Step> oneCamshaftToTheQuestions{{chooseCamshafts, camshaftPrompt},
                                                  {"1\n", pausePrompt},
                                                  {"x", menuPrompt},
                                                  {chooseCheckout, seniorQuestion}};
// Answers the first question and stops at the second, whose answer brings the receipt.
const std::vector<Step> oneCamshaftAndBothQuestions{{chooseCamshafts, camshaftPrompt},
                                                    {"1\n", pausePrompt},
                                                    {"x", menuPrompt},
                                                    {chooseCheckout, seniorQuestion},
                                                    {answerNo, employeeQuestion}};

// The same input can differ by screen: 9 camshafts are refused and asked for again at once, while
// 9 rims show an error that pauses before the prompt returns. An order of 0 camshafts is still
// confirmed with a pause, but `abc` is not.
INSTANTIATE_TEST_SUITE_P(
    Table, PausePlaces,
    testing::Values(
        Place{"farewell_with_nothing_bought",
              {},
              chooseCheckout,
              onTerminal(testsupport::farewellText),
              true,
              closingScreen},
        Place{"camshaft_confirmation", toCamshafts, "3\n", camshaftsSoFar(3), true,
              bannerOnTerminal},
        Place{"camshaft_order_of_none", toCamshafts, "0\n", camshaftsSoFar(0), true,
              bannerOnTerminal},
        Place{"refused_camshaft_order", toCamshafts, "9\n", "", false, std::string(camshaftPrompt)},
        Place{"camshaft_entry_that_is_no_number", toCamshafts, "abc\n", "", false,
              std::string(camshaftPrompt)},
        Place{"rim_confirmation", toRims, "4\n", rimsSoFar(4), true, bannerOnTerminal},
        Place{"refused_rim_order", toRims, "9\n", onTerminal(testsupport::rimError), true,
              std::string(rimPrompt)},
        Place{"tire_screen_without_rims",
              {},
              chooseTires,
              onTerminal(testsupport::tiresWithoutRims),
              true,
              bannerOnTerminal},
        Place{"tire_lot_bought", fourRims, answerYes, onTerminal(testsupport::tiresBought(4)), true,
              bannerOnTerminal},
        Place{"tire_lot_declined", fourRims, answerNo,
              echoOf(answerNo) + onTerminal(testsupport::tireLotDeclined), true, bannerOnTerminal},
        Place{"tire_screen_with_every_rim_matched", rimsWithTheirTires, chooseTires,
              onTerminal(testsupport::tireLimitReached), true, bannerOnTerminal},
        Place{"menu_choice_of_nothing", {}, chooseNothing, "", false, std::string(menuPrompt)},
        Place{"senior_question_answered", oneCamshaftToTheQuestions, answerYes, "", false,
              std::string(employeeQuestion)},
        Place{"receipt", oneCamshaftAndBothQuestions, answerNo, onTerminal(testsupport::receiptEnd),
              true, closingScreen}),
    testsupport::rowName);

} // namespace
} // namespace ptytest
