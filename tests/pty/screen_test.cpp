// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/process_watch.hpp"

namespace ptytest {
namespace {

const std::string &banner = bannerOnTerminal;

// The screen last shown: from the last clearing of the terminal on.
testing::AssertionResult lastScreenStartsWithBanner(const std::string &shown) {
  const std::size_t start = shown.rfind(clearSequence);
  if (start == std::string::npos) {
    return testing::AssertionFailure()
           << "the screen was never cleared with \\e[H\\e[2J; the terminal was sent ["
           << visible(shown) << "]";
  }
  if (shown.compare(start, banner.size(), banner) != 0) {
    return testing::AssertionFailure()
           << "after clearing, the screen must hold two empty lines, then the title indented "
              "by 25 blanks, then the rule line; it shows ["
           << visible(std::string_view(shown).substr(start)) << "]";
  }
  return testing::AssertionSuccess();
}

TEST(ScreenOnTerminal, EachPassOfTheMenuAndEachOrderScreenStartsOnAClearedScreen) {
  ShopOnPty shop;
  struct Step {
    std::string_view typed;
    std::string_view shown;
    const char *what;
  };
  for (const Step &step : {Step{"", menuPrompt, "the first menu"},
                           Step{chooseNothing, menuPrompt, "the menu after a choice of nothing"},
                           Step{chooseCamshafts, camshaftPrompt, "the camshaft screen"}}) {
    shop.type(step.typed);
    ASSERT_TRUE(shop.waitFor(step.shown)) << step.what;
    EXPECT_TRUE(lastScreenStartsWithBanner(shop.screen())) << step.what;
  }
  EXPECT_EQ(shop.screen().find('\f'), std::string::npos)
      << "a form feed separates screens in a file, never on a terminal";
}

// The bytes the shop wrote to make what the terminal shows: the terminal
// turns each of its line breaks into \r\n, and the shop writes no \r.
std::size_t bytesWrittenFor(std::string_view shown) {
  std::size_t lineBreaks = 0;
  for (std::size_t at = shown.find("\r\n"); at != std::string_view::npos;
       at = shown.find("\r\n", at + 2)) {
    ++lineBreaks;
  }
  return shown.size() - lineBreaks;
}

// The system counts a write call as the call returns, a moment after its
// bytes can be read at the terminal's other end: a count read as soon as a
// screen is seen may still lack the call that wrote it (a loaded machine
// stretches that moment). Once the shop is asleep again, waiting for its
// next key, every call it made is counted.
testing::AssertionResult writesCountedOnceWaiting(ShopOnPty &shop,
                                                  std::optional<ShopOnPty::Writes> &counted) {
  std::string states;
  return shop.child().waitUntil(
      [&] {
        const std::optional<testsupport::ProcessActivity> activity =
            testsupport::processActivity(shop.pid());
        if (!activity || activity->state == 'S') {
          counted = shop.writes(); // where the state cannot be seen, as it is
          return true;
        }
        if (states.empty() || states.back() != activity->state) {
          states += activity->state;
        }
        return false;
      },
      "the shop did not go back to waiting for a key", waitLimit,
      [&] { return "process states " + states; });
}

// A partial screen between the clearing and the prompt would flicker: each
// screen must be handed to the terminal in one write.
TEST(ScreenOnTerminal, EachScreenReachesTheTerminalInOneWrite) {
  ShopOnPty shop;
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  std::optional<ShopOnPty::Writes> start;
  ASSERT_TRUE(writesCountedOnceWaiting(shop, start)) << "at the first menu";
  if (!start) {
    GTEST_SKIP() << "this system does not count a process's write calls (/proc/PID/io)";
  }
  // Counting means something only if the shop's writes are all its screen's:
  // a sanitizer runtime, for one, writes on its own (into a pipe of its own,
  // to probe memory), and its calls are counted with the shop's.
  const std::size_t shown = bytesWrittenFor(shop.screen());
  if (start->bytes != shown) {
    GTEST_SKIP() << "the shop's process wrote " << start->bytes << " bytes for a first screen of "
                 << shown << ": something in it writes besides the shop (a sanitizer runtime?), "
                 << "so its write calls cannot be counted here";
  }
  EXPECT_EQ(start->calls, 1U) << "the first menu screen took " << start->calls << " writes";
  struct Step {
    std::string_view typed;
    std::string_view shown;
    const char *what;
  };
  unsigned long before = start->calls;
  for (const Step &step : {Step{chooseCamshafts, camshaftPrompt, "the camshaft screen"},
                           Step{"3\n", pausePrompt, "the confirmation with its pause"},
                           Step{"x", menuPrompt, "the end of the pause with the next menu"},
                           Step{chooseRims, rimPrompt, "the rim screen"},
                           Step{"9\n", pausePrompt, "the refusal of 9 rims with its pause"},
                           Step{" ", rimPrompt, "the end of the pause with the rim prompt"}}) {
    shop.type(step.typed);
    ASSERT_TRUE(shop.waitFor(step.shown)) << step.what;
    std::optional<ShopOnPty::Writes> now;
    ASSERT_TRUE(writesCountedOnceWaiting(shop, now)) << step.what;
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->calls - before, 1U)
        << step.what << " reached the terminal in " << now->calls - before << " writes";
    before = now->calls;
  }
}

// A script piped into a terminal session: the screens are still cleared with
// the escape sequence, and no pause waits for a key that cannot come.
TEST(ScreenOnTerminal, WithInputFromAPipeTheScreensAreClearedAndThePausesDoNotWait) {
  ShopOnPty shop({.input = Stream::Pipe});
  shop.feed(typedTogether({chooseCamshafts, "3\n", chooseCheckout, answerNo, answerNo}));
  shop.closeInput();
  ASSERT_TRUE(shop.waitFor(closingCredit)) << "the run must end without a key pressed";
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  const std::string &shown = shop.screen();
  EXPECT_EQ(shown.rfind(clearSequence, 0), 0U) << "the first screen must begin with clearing";
  EXPECT_EQ(shown.find('\f'), std::string::npos) << "the output is a terminal: no form feed";
  EXPECT_EQ(shown.find(pausePrompt), std::string::npos)
      << "with no key to press, a pause writes nothing";
  const std::string afterCamshafts = camshaftsSoFar(3) + std::string(clearSequence);
  EXPECT_NE(shown.find(afterCamshafts), std::string::npos)
      << "where the camshaft pause stands the next screen must follow at once; shown ["
      << visible(shown) << "]";
  const std::string afterReceipt =
      onTerminal(testsupport::receiptEnd) + std::string(clearSequence) + std::string(closingCredit);
  EXPECT_NE(shown.find(afterReceipt), std::string::npos)
      << "where the receipt's pause stands the closing screen must follow at once; shown ["
      << visible(shown) << "]";
}

struct TerminalType {
  const char *name;
  std::optional<std::string> term; // none: TERM unset
  bool controlSequences;
};

using testsupport::PrintTo;

class TerminalTypes : public testing::TestWithParam<TerminalType> {};

// Where TERM is unset, empty or dumb (an editor's shell buffer), the terminal
// cannot take control sequences: the shop writes none at all, and each
// screen follows the last. Every other terminal has its screen cleared.
TEST_P(TerminalTypes, DecideWhetherTheScreenIsClearedWithAControlSequence) {
  const TerminalType &type = GetParam();
  ShopOnPty shop(type.term ? ChildOptions{.setVariables = {{"TERM", *type.term}}}
                           : ChildOptions{.unsetVariables = {"TERM"}});
  ASSERT_TRUE(play(
      shop, {{"", menuPrompt}, {chooseNothing, menuPrompt}, {chooseCamshafts, camshaftPrompt}}));
  const std::string &shown = shop.screen();
  EXPECT_EQ(shown.find('\f'), std::string::npos) << "a form feed never goes to a terminal";
  if (type.controlSequences) {
    EXPECT_TRUE(lastScreenStartsWithBanner(shown));
    EXPECT_EQ(shown.rfind(clearSequence, 0), 0U) << "the first screen must begin with clearing";
    return;
  }
  EXPECT_EQ(shown.find('\x1b'), std::string::npos)
      << "TERM " << (type.term ? "[" + *type.term + "]" : "unset")
      << " takes no control sequence; the terminal was sent [" << visible(shown) << "]";
  const std::string screenAfterScreen =
      std::string(menuPrompt) + echoOf(chooseNothing) + banner.substr(clearSequence.size());
  EXPECT_NE(shown.find(screenAfterScreen), std::string::npos)
      << "the next screen must simply follow the last; the terminal was sent [" << visible(shown)
      << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalTypes,
    testing::Values(TerminalType{"xterm", "xterm", true},
                    TerminalType{"xterm_256color", "xterm-256color", true},
                    TerminalType{"linux_console", "linux", true},
                    TerminalType{"vt100", "vt100", true}, TerminalType{"screen", "screen", true},
                    TerminalType{"unset", std::nullopt, false}, TerminalType{"empty", "", false},
                    TerminalType{"dumb", "dumb", false},
                    // Only the exact word: any other spelling names a terminal
                    // that takes the sequences.
                    TerminalType{"dumb_in_capitals", "DUMB", true},
                    TerminalType{"dumb_with_a_suffix", "dumb-emacs-ansi", true},
                    TerminalType{"dumb_with_a_trailing_blank", "dumb ", true}),
    testsupport::rowName);

} // namespace
} // namespace ptytest
