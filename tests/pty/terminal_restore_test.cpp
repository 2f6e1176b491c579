// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest {
namespace {

// The run has come to its closing credit: it must end normally and leave the
// terminal's settings as it found them.
void expectNormalEndWithTheTerminalAsFound(ShopOnPty &shop) {
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings())) << "at the end";
}

// From the camshaft pause on to a next read at the menu.
const Step leaveThePauseForTheMenu{"x", menuPrompt};

testing::AssertionResult finishTheRun(ShopOnPty &shop) {
  if (testing::AssertionResult played = play(shop, {leaveThePauseForTheMenu,
                                                    {chooseCheckout, seniorQuestion},
                                                    {answerNo, employeeQuestion},
                                                    {answerNo, pausePrompt}});
      !played) {
    return played;
  }
  if (testing::AssertionResult raw = shop.waitForSettings(inPauseMode, "the pause's mode"); !raw) {
    return raw;
  }
  return play(shop, {{"x", closingCredit}});
}

struct Ending {
  const char *name;
  // Runs once the camshaft pause waits with the terminal in its mode.
  testing::AssertionResult (*end)(ShopOnPty &);
  std::string status;
};

void PrintTo(const Ending &param, std::ostream *out) { *out << param.name; }

class Endings : public testing::TestWithParam<Ending> {};

// However the run ends, the terminal is left exactly as it was found; a run
// ended by a signal still ends the way that signal says.
TEST_P(Endings, LeaveTheTerminalsSettingsExactlyAsBefore) {
  const Ending &ending = GetParam();
  ShopOnPty shop;
  ASSERT_TRUE(reachCamshaftPause(shop));
  ASSERT_FALSE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
      << "the pause must change the terminal's mode, or this test shows nothing";
  ASSERT_TRUE(ending.end(shop));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), ending.status);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Endings,
    testing::Values(
        Ending{"normal_end", finishTheRun, endedNormally},
        Ending{"ctrl_d_at_the_menu",
               [](ShopOnPty &shop) {
                 return play(shop, {leaveThePauseForTheMenu, {"\x04", closingCredit}});
               },
               endedNormally},
        Ending{"ctrl_c_during_a_pause",
               [](ShopOnPty &shop) {
                 shop.type("\x03");
                 return testing::AssertionSuccess();
               },
               killedBy(SIGINT)},
        Ending{"ctrl_c_during_a_read",
               [](ShopOnPty &shop) {
                 testing::AssertionResult atTheMenu = play(shop, {leaveThePauseForTheMenu});
                 if (atTheMenu) {
                   shop.type("\x03");
                 }
                 return atTheMenu;
               },
               killedBy(SIGINT)},
        Ending{"ctrl_backslash_during_a_pause",
               [](ShopOnPty &shop) {
                 shop.type("\x1c");
                 return testing::AssertionSuccess();
               },
               killedBy(SIGQUIT)},
        Ending{"sigterm_during_a_pause",
               [](ShopOnPty &shop) { return sendSignal(shop.pid(), SIGTERM); }, killedBy(SIGTERM)},
        Ending{"sighup_during_a_pause",
               [](ShopOnPty &shop) { return sendSignal(shop.pid(), SIGHUP); }, killedBy(SIGHUP)}),
    [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

struct IgnoredSignal {
  const char *name;
  int number;
};

void PrintTo(const IgnoredSignal &param, std::ostream *out) { *out << param.name; }

class IgnoredSignals : public testing::TestWithParam<IgnoredSignal> {};

// Started with a signal ignored, as nohup and some job runners start
// programs, the shop keeps it ignored: it goes on through that signal during
// a pause and during a read, and still leaves the terminal as it found it.
TEST_P(IgnoredSignals, StayIgnoredDuringAPauseAndARead) {
  const IgnoredSignal &ignored = GetParam();
  ShopOnPty shop({.ignoredSignals = {ignored.number}});
  ASSERT_TRUE(reachCamshaftPause(shop));
  ASSERT_TRUE(sendSignal(shop.pid(), ignored.number));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must go on through the ignored " << ignored.name;
  EXPECT_TRUE(inPauseMode(shop.currentSettings()));
  ASSERT_TRUE(play(shop, {leaveThePauseForTheMenu}));
  ASSERT_TRUE(sendSignal(shop.pid(), ignored.number));
  ASSERT_TRUE(shop.staysQuiet()) << "the menu's read must go on through the ignored "
                                 << ignored.name;
  ASSERT_TRUE(play(
      shop, {{chooseCamshafts, camshaftPrompt}, {"3\n", camshaftsSoFar(6)}, {"", pausePrompt}}))
      << "the read must still take its answer";
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(finishTheRun(shop));
  expectNormalEndWithTheTerminalAsFound(shop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IgnoredSignals,
    testing::Values(IgnoredSignal{"sigint", SIGINT}, IgnoredSignal{"sighup", SIGHUP},
                    IgnoredSignal{"sigterm", SIGTERM}, IgnoredSignal{"sigquit", SIGQUIT}),
    [](const testing::TestParamInfo<IgnoredSignal> &info) { return std::string(info.param.name); });

struct Stopper {
  const char *name;
  // Stops the shop, whose process group is given.
  testing::AssertionResult (*stop)(ShopOnPty &, pid_t);
  // Whether the shop can see it coming and restore the terminal itself;
  // SIGSTOP cannot be caught.
  bool catchable;
  // The signal state the shop is started with (under job control always),
  // as a shell or a job runner may hand it on.
  Launch launch{};
};

void PrintTo(const Stopper &param, std::ostream *out) { *out << param.name; }

testing::AssertionResult typeCtrlZ(ShopOnPty &shop, pid_t /*group*/) {
  shop.type("\x1a");
  return testing::AssertionSuccess();
}

class StopsDuringAPause : public testing::TestWithParam<Stopper> {};

// However a pause is stopped, from the keyboard or from outside (kill -STOP,
// a debugger, a job-control wrapper), and then continued with fg, and
// whatever the shop was started with (SIGCONT blocked or ignored): the pause
// takes up its mode again, shows its prompt again on a line of its own, and
// waits for one key, which is not echoed and needs no Enter.
TEST_P(StopsDuringAPause, AreContinuedInThePausesModeWithThePromptShownAgain) {
  const Stopper &stopper = GetParam();
  Launch launch = stopper.launch;
  launch.underJobControl = true;
  ShopOnPty shop(launch);
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  ASSERT_TRUE(stopper.stop(shop, shopGroup));
  ASSERT_TRUE(shop.waitFor(stoppedMarker)) << stopper.name << " must stop the shop";
  if (stopper.catchable) {
    EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
        << "while the shop is stopped the shell must find the terminal as it was";
  }
  // What an interactive shell does when its job stops: its own settings back.
  shop.setSettings(shop.settingsAtStart());
  ASSERT_TRUE(signalGroup(shopGroup, SIGCONT));
  EXPECT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode once continued"));
  EXPECT_TRUE(shop.waitFor("\r\n" + std::string(pausePrompt)))
      << "once continued the pause must show its prompt again, on a line of its own";
  ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must still wait for a key";
  ASSERT_TRUE(shop.screen().ends_with(pausePrompt));
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key, without Enter, must end the continued pause";
  shop.type(chooseRims);
  ASSERT_TRUE(shop.waitFor(rimPitch)) << "nothing of the key may reach the menu";
  ASSERT_TRUE(play(shop, {{"\x04", closingCredit}}));
  expectNormalEndWithTheTerminalAsFound(shop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopsDuringAPause,
    testing::Values(
        Stopper{"ctrl_z", typeCtrlZ, true},
        Stopper{"sigtstp_from_outside",
                [](ShopOnPty & /*shop*/, pid_t group) { return signalGroup(group, SIGTSTP); },
                true},
        Stopper{"sigstop_from_outside",
                [](ShopOnPty & /*shop*/, pid_t group) { return signalGroup(group, SIGSTOP); },
                false},
        Stopper{"ctrl_z_sigcont_blocked", typeCtrlZ, true, {.blockedSignals = {SIGCONT}}},
        Stopper{"ctrl_z_sigcont_ignored", typeCtrlZ, true, {.ignoredSignals = {SIGCONT}}},
        Stopper{"ctrl_z_sigcont_blocked_and_ignored",
                typeCtrlZ,
                true,
                {.ignoredSignals = {SIGCONT}, .blockedSignals = {SIGCONT}}}),
    [](const testing::TestParamInfo<Stopper> &info) { return std::string(info.param.name); });

// Started where no shell looks after its process group (no job control: a
// script, a terminal running the shop itself), Ctrl-Z cannot stop the shop.
// The pause goes on in its mode, waiting for one key that it does not show.
TEST(CtrlZWithoutJobControl, LeavesThePauseWaitingInItsMode) {
  ShopOnPty shop;
  ASSERT_TRUE(reachCamshaftPause(shop));
  shop.type("\x1a");
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must go on waiting";
  EXPECT_TRUE(inPauseMode(shop.currentSettings())) << "the pause must still be in its mode";
  const std::size_t keyAt = shop.screen().size();
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key, without Enter, must end the pause";
  EXPECT_EQ(shop.screen().substr(keyAt, 2), "\r\n") << "the key must not be echoed";
  ASSERT_TRUE(play(shop, {{chooseRims, rimPitch}, {"\x04", closingCredit}}));
  expectNormalEndWithTheTerminalAsFound(shop);
}

struct PromptPlace {
  const char *name;
  bool afterAPause; // once a pause has run, the shop handles the stop signals
};

void PrintTo(const PromptPlace &param, std::ostream *out) { *out << param.name; }

class CtrlZAtAPrompt : public testing::TestWithParam<PromptPlace> {};

// Ctrl-Z at a prompt, outside a pause: the terminal is the shell's as it
// was, and once continued the read takes its answer, with no pause prompt
// shown and no trace of the stop left for the next pause.
TEST_P(CtrlZAtAPrompt, StopsTheShopAndTheReadGoesOnOnceContinued) {
  const PromptPlace &place = GetParam();
  ShopOnPty shop({.underJobControl = true});
  if (place.afterAPause) {
    ASSERT_TRUE(reachCamshaftPause(shop));
    ASSERT_TRUE(play(shop, {leaveThePauseForTheMenu}));
  } else {
    ASSERT_TRUE(shop.waitFor(menuPrompt));
  }
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  shop.type("\x1a");
  ASSERT_TRUE(shop.waitFor(stoppedMarker)) << "Ctrl-Z must stop the shop";
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
      << "while the shop is stopped";
  const std::size_t continuedAt = shop.screen().size();
  ASSERT_TRUE(signalGroup(shopGroup, SIGCONT));
  ASSERT_TRUE(shop.staysQuiet()) << "the continued read must wait for its answer";
  EXPECT_EQ(shop.screen().find(pausePrompt, continuedAt), std::string::npos)
      << "a read is no pause: no pause prompt after it is continued";
  EXPECT_FALSE(inPauseMode(shop.currentSettings()));
  shop.type(chooseRims);
  ASSERT_TRUE(shop.waitFor(rimPrompt)) << "the continued read must take its answer";
  shop.type("4\n");
  ASSERT_TRUE(shop.waitFor(rimsSoFar(4) + std::string(pausePrompt)));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the next pause must wait for its key";
  EXPECT_TRUE(shop.screen().ends_with(rimsSoFar(4) + std::string(pausePrompt)))
      << "the next pause must show its prompt once: the earlier continue is none of its concern";
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  ASSERT_TRUE(play(shop, {{"\x04", closingCredit}}));
  expectNormalEndWithTheTerminalAsFound(shop);
}

INSTANTIATE_TEST_SUITE_P(Table, CtrlZAtAPrompt,
                         testing::Values(PromptPlace{"first_menu", false},
                                         PromptPlace{"menu_after_a_pause", true}),
                         [](const testing::TestParamInfo<PromptPlace> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace ptytest
