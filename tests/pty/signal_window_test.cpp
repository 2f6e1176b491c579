// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/preloaded.hpp"

namespace ptytest {
namespace {

enum class Outcome {
  StopsThenThePauseGoesOn, // stopped, and once continued the pause takes up its mode again
  PromptShownAgain,        // the pause takes up its mode again at once
  Ends,                    // the signal ends the run
  StopsThenTheMenuComes,   // stopped after the key; once continued the menu follows
  // Ctrl-Z and a continue first: the signal comes as the pause takes up its
  // mode again; it stops the shop again, and once continued the pause goes on
  StopsAgainWhileTakenUpAgain,
};

struct Window {
  const char *name;
  int signalNumber;
  const char *at; // the change of mode, for signal_at_mode_change.cpp
  Outcome outcome;
};

using testsupport::PrintTo;

class SignalAtAModeChange : public testing::TestWithParam<Window> {};

// A pause answers a stop, a continue or an ending signal whatever instant it
// comes at, even while the terminal's mode changes (also as the pause takes
// up its mode again once continued): the pause still waits
// for its key, and the terminal is as found when the run ends and while the
// shop is stopped. A library interposed on tcsetattr raises the signal right
// at the change, where no signal sent from outside could be sure to land.
TEST_P(SignalAtAModeChange, LeavesThePauseWholeAndTheTerminalAsFound) {
  const Window &window = GetParam();
  const testsupport::Preloaded library(TORQWAY_SIGNAL_LIBRARY, window.name, testing::TempDir());
  ChildOptions launch{.underJobControl = true, .setVariables = library.environment()};
  launch.setVariables.emplace_back("TORQWAY_TEST_SIGNAL", std::to_string(window.signalNumber));
  launch.setVariables.emplace_back("TORQWAY_TEST_SIGNAL_AT", window.at);
  ShopOnPty shop(launch);
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  if (!library.loaded()) {
    GTEST_SKIP() << library.whyNotLoaded();
  }
  pid_t group = -1;
  ASSERT_TRUE(shop.waitForShopGroup(group));
  ASSERT_TRUE(play(
      shop, {{chooseCamshafts, camshaftPrompt}, {"3\n", camshaftsSoFar(3)}, {"", pausePrompt}}));
  int status = 0;
  switch (window.outcome) {
  case Outcome::Ends:
    if (std::string(window.at).starts_with("restore")) {
      ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
      shop.type("x");
    }
    ASSERT_TRUE(shop.waitForExit(status));
    EXPECT_EQ(describeStatus(status), killedBy(window.signalNumber));
    EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
    return;
  case Outcome::StopsAgainWhileTakenUpAgain:
    ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
    ASSERT_TRUE(stopBy(shop, group, StopEvent::CtrlZ));
    ASSERT_TRUE(signalGroup(group, SIGCONT));
    ASSERT_TRUE(shop.waitFor(stopReport))
        << "a stop that comes as the pause takes up its mode again must stop the shop";
    EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
        << "while the shop is stopped again";
    ASSERT_TRUE(signalGroup(group, SIGCONT));
    break;
  case Outcome::StopsThenTheMenuComes:
    ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
    shop.type("x");
    [[fallthrough]];
  case Outcome::StopsThenThePauseGoesOn:
    ASSERT_TRUE(shop.waitFor(stopReport)) << "the signal must stop the shop";
    EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
        << "while the shop is stopped";
    ASSERT_TRUE(signalGroup(group, SIGCONT));
    break;
  case Outcome::PromptShownAgain:
    break;
  }
  if (window.outcome == Outcome::StopsThenTheMenuComes) {
    ASSERT_TRUE(shop.waitFor(menuPrompt)) << "once continued the shop goes on from the key";
    EXPECT_EQ(shop.screen().find(pausePrompt, shop.screen().find(stoppedMarker)), std::string::npos)
        << "the pause had its key: it must not come again";
  } else {
    ASSERT_TRUE(shop.waitFor(pausePromptAgain)) << "the pause must show its prompt again";
    ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode, taken up again"));
    ASSERT_TRUE(shop.staysQuiet()) << "the pause must still wait for its key";
    shop.type("x");
    ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key must end the pause";
  }
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait";
  EXPECT_FALSE(inPauseMode(shop.currentSettings())) << "at the menu";
  ASSERT_TRUE(play(shop, {{chooseRims, rimPitch}, {"\x04", closingCredit}}));
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings())) << "at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalAtAModeChange,
    testing::Values(Window{"stop_just_before_the_pause_takes_its_mode", SIGTSTP, "raw-before",
                           Outcome::StopsThenThePauseGoesOn},
                    Window{"stop_just_after_the_pause_takes_its_mode", SIGTSTP, "raw-after",
                           Outcome::StopsThenThePauseGoesOn},
                    Window{"continue_just_before_the_pause_takes_its_mode", SIGCONT, "raw-before",
                           Outcome::PromptShownAgain},
                    Window{"continue_just_after_the_pause_takes_its_mode", SIGCONT, "raw-after",
                           Outcome::PromptShownAgain},
                    Window{"interrupt_just_before_the_pause_takes_its_mode", SIGINT, "raw-before",
                           Outcome::Ends},
                    Window{"hangup_just_after_the_pause_takes_its_mode", SIGHUP, "raw-after",
                           Outcome::Ends},
                    Window{"stop_just_before_the_terminal_is_restored", SIGTSTP, "restore-before",
                           Outcome::StopsThenTheMenuComes},
                    Window{"stop_just_after_the_terminal_is_restored", SIGTSTP, "restore-after",
                           Outcome::StopsThenTheMenuComes},
                    Window{"terminate_just_before_the_terminal_is_restored", SIGTERM,
                           "restore-before", Outcome::Ends},
                    Window{"stop_just_before_the_pause_takes_its_mode_again", SIGTSTP,
                           "again-before", Outcome::StopsAgainWhileTakenUpAgain},
                    Window{"stop_just_after_the_pause_takes_its_mode_again", SIGTSTP, "again-after",
                           Outcome::StopsAgainWhileTakenUpAgain}),
    testsupport::rowName);

} // namespace
} // namespace ptytest
