// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/process_watch.hpp"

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

struct InheritedSignal {
  const char *name;
  int number;
  bool blocked; // otherwise ignored
};

void PrintTo(const InheritedSignal &param, std::ostream *out) { *out << param.name; }

class InheritedSignals : public testing::TestWithParam<InheritedSignal> {};

// Started with a signal ignored, as nohup and some job runners start
// programs, or blocked, as other job runners do, the shop keeps it so: it
// goes on through that signal during a pause and during a read, neither
// ended nor stopped, and still leaves the terminal as it found it. A blocked
// signal is still pending as the shop exits: it never ends it. Blocked
// signals are tried under job control, where a stop signal could stop it.
TEST_P(InheritedSignals, StayAsInheritedDuringAPauseAndARead) {
  const InheritedSignal &inherited = GetParam();
  Launch launch;
  (inherited.blocked ? launch.blockedSignals : launch.ignoredSignals) = {inherited.number};
  launch.underJobControl = inherited.blocked;
  ShopOnPty shop(launch);
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t theShop = shop.pid();
  if (launch.underJobControl) {
    ASSERT_TRUE(shop.waitForShopGroup(theShop));
  }
  ASSERT_TRUE(sendSignal(theShop, inherited.number));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must go on through the " << inherited.name;
  EXPECT_FALSE(testsupport::processStopped(theShop))
      << "the " << inherited.name << " must not stop the shop";
  EXPECT_TRUE(inPauseMode(shop.currentSettings()));
  ASSERT_TRUE(play(shop, {leaveThePauseForTheMenu})) << "one key must still end the pause";
  ASSERT_TRUE(sendSignal(theShop, inherited.number));
  ASSERT_TRUE(shop.staysQuiet()) << "the menu's read must go on through the " << inherited.name;
  EXPECT_FALSE(testsupport::processStopped(theShop))
      << "the " << inherited.name << " must not stop the shop";
  ASSERT_TRUE(play(
      shop, {{chooseCamshafts, camshaftPrompt}, {"3\n", camshaftsSoFar(6)}, {"", pausePrompt}}))
      << "the read must still take its answer";
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(finishTheRun(shop));
  expectNormalEndWithTheTerminalAsFound(shop);
}

INSTANTIATE_TEST_SUITE_P(Table, InheritedSignals,
                         testing::Values(InheritedSignal{"sigint_ignored", SIGINT, false},
                                         InheritedSignal{"sighup_ignored", SIGHUP, false},
                                         InheritedSignal{"sigterm_ignored", SIGTERM, false},
                                         InheritedSignal{"sigquit_ignored", SIGQUIT, false},
                                         InheritedSignal{"sigint_blocked", SIGINT, true},
                                         InheritedSignal{"sigquit_blocked", SIGQUIT, true},
                                         InheritedSignal{"sigterm_blocked", SIGTERM, true},
                                         InheritedSignal{"sighup_blocked", SIGHUP, true},
                                         InheritedSignal{"sigtstp_blocked", SIGTSTP, true}),
                         [](const testing::TestParamInfo<InheritedSignal> &info) {
                           return std::string(info.param.name);
                         });

// What becomes of the terminal's settings while the shop is stopped: an
// interactive shell that puts its own back (bash), one that leaves the
// terminal as its job left it (dash), or stty in another shell.
enum class WhileStopped { ShellPutsItsSettingsBack, ShellLeavesTheTerminal, SettingsChange };

struct StopRow {
  std::string name;
  std::vector<StopEvent> events;
  WhileStopped whileStopped = WhileStopped::ShellPutsItsSettingsBack;
  // The signal state the shop is started with (under job control always),
  // as a shell or a job runner may hand it on.
  Launch launch{};
};

void PrintTo(const StopRow &param, std::ostream *out) { *out << param.name; }

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

class StopsDuringAPause : public testing::TestWithParam<StopRow> {};

// However a pause is stopped, from the keyboard or from outside, again and
// again, and then continued with fg (or continued with no stop), whatever
// becomes of the terminal's settings meanwhile and whatever the shop was
// started with: each stop leaves the terminal as found while the shop is
// stopped (where the shop can see it coming); each continue brings the
// pause's mode back and shows the prompt again exactly once, on a line of its
// own; the pause still waits for one key, which is not echoed, needs no
// Enter and leaves nothing for the menu; the terminal is as found at the end.
TEST_P(StopsDuringAPause, AreContinuedInThePausesModeWithThePromptShownAgain) {
  const StopRow &row = GetParam();
  Launch launch = row.launch;
  launch.underJobControl = true;
  ShopOnPty shop(launch);
  ASSERT_TRUE(reachCamshaftPause(shop));
  const termios found = shop.settingsAtStart();
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  int step = 0;
  for (const StopEvent event : row.events) {
    ++step;
    SCOPED_TRACE(testing::Message() << "event " << step << ", " << nameOf(event));
    const std::size_t eventAt = shop.screen().size();
    if (event != StopEvent::ContinueAlone) {
      if (event == StopEvent::CtrlZ) {
        shop.type("\x1a");
      } else {
        ASSERT_TRUE(
            signalGroup(shopGroup, event == StopEvent::TstpFromOutside ? SIGTSTP : SIGSTOP));
      }
      ASSERT_TRUE(shop.waitFor(stoppedMarker)) << "the shop must stop";
      if (event != StopEvent::StopFromOutside) {
        EXPECT_TRUE(sameSettings(found, shop.currentSettings()))
            << "while the shop is stopped the shell must find the terminal as it was";
      }
      switch (row.whileStopped) {
      case WhileStopped::ShellPutsItsSettingsBack:
        shop.setSettings(found);
        break;
      case WhileStopped::ShellLeavesTheTerminal:
        break;
      case WhileStopped::SettingsChange:
        shop.setSettings(changedSettings(found));
        break;
      }
    }
    ASSERT_TRUE(signalGroup(shopGroup, SIGCONT));
    ASSERT_TRUE(pauseTakenUpAgain(shop))
        << "once continued the pause must show its prompt again, on a line of its own";
    ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must still wait for its key";
    ASSERT_TRUE(shop.screen().ends_with(pausePrompt));
    EXPECT_EQ(occurrences(std::string_view(shop.screen()).substr(eventAt), pausePrompt), 1U)
        << "one prompt per continue; the terminal was sent ["
        << visible(std::string_view(shop.screen()).substr(eventAt)) << "]";
  }
  const std::size_t keyAt = shop.screen().size();
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key, without Enter, must end the continued pause";
  EXPECT_EQ(shop.screen().substr(keyAt, 2), "\r\n") << "the key must not be echoed";
  shop.type(chooseRims);
  ASSERT_TRUE(shop.waitFor(rimPitch)) << "nothing of the key may reach the menu";
  ASSERT_TRUE(play(shop, {{"\x04", closingCredit}}));
  // The pause puts back what it found when it began, also over a change
  // made while it was stopped.
  expectNormalEndWithTheTerminalAsFound(shop);
}

const std::vector<StopEvent> eachStop{StopEvent::CtrlZ, StopEvent::TstpFromOutside,
                                      StopEvent::StopFromOutside};

// Under a shell that puts its settings back, with the signal states that a
// shell or job runner may hand on.
void addSingleStops(std::vector<StopRow> &rows) {
  for (const StopEvent stop : eachStop) {
    rows.push_back({nameOf(stop), {stop}});
  }
  rows.push_back({"ctrl_z_sigcont_blocked", {StopEvent::CtrlZ}, {}, {.blockedSignals = {SIGCONT}}});
  rows.push_back({"ctrl_z_sigcont_ignored", {StopEvent::CtrlZ}, {}, {.ignoredSignals = {SIGCONT}}});
  rows.push_back({"ctrl_z_sigcont_blocked_and_ignored",
                  {StopEvent::CtrlZ},
                  {},
                  {.ignoredSignals = {SIGCONT}, .blockedSignals = {SIGCONT}}});
}

// Every event again in the same pause, under either kind of shell.
void addRepeatedEvents(std::vector<StopRow> &rows) {
  const std::vector<std::pair<std::string, std::vector<StopEvent>>> repeated{
      {"ctrl_z_three_times", {StopEvent::CtrlZ, StopEvent::CtrlZ, StopEvent::CtrlZ}},
      {"sigtstp_twice", {StopEvent::TstpFromOutside, StopEvent::TstpFromOutside}},
      {"sigstop_twice", {StopEvent::StopFromOutside, StopEvent::StopFromOutside}},
      {"continue_alone_twice", {StopEvent::ContinueAlone, StopEvent::ContinueAlone}},
      {"all_kinds_in_turn",
       {StopEvent::ContinueAlone, StopEvent::CtrlZ, StopEvent::StopFromOutside,
        StopEvent::TstpFromOutside, StopEvent::ContinueAlone, StopEvent::CtrlZ}}};
  for (const auto &[name, events] : repeated) {
    rows.push_back({name + "_shell_puts_its_settings_back", events});
    rows.push_back(
        {name + "_shell_leaves_the_terminal", events, WhileStopped::ShellLeavesTheTerminal});
  }
}

// Each stop under a shell that leaves the terminal as its job left it, or
// with the settings changed from elsewhere while stopped, and SIGPIPE and
// SIGHUP at their defaults or ignored.
StopRow stopWithSignalStates(StopEvent stop, WhileStopped whileStopped, bool sigpipeIgnored,
                             bool sighupIgnored) {
  std::string name = nameOf(stop);
  name += whileStopped == WhileStopped::SettingsChange ? "_settings_change"
                                                       : "_shell_leaves_the_terminal";
  name += sigpipeIgnored ? "_sigpipe_ignored" : "_sigpipe_default";
  name += sighupIgnored ? "_sighup_ignored" : "_sighup_default";
  return {name,
          {stop},
          whileStopped,
          {.ignoreSigpipe = sigpipeIgnored,
           .ignoredSignals = sighupIgnored ? std::vector<int>{SIGHUP} : std::vector<int>{}}};
}

void addStopsWithSignalStates(std::vector<StopRow> &rows) {
  for (const StopEvent stop : eachStop) {
    for (const WhileStopped whileStopped :
         {WhileStopped::ShellLeavesTheTerminal, WhileStopped::SettingsChange}) {
      for (const bool sigpipeIgnored : {false, true}) {
        for (const bool sighupIgnored : {false, true}) {
          rows.push_back(stopWithSignalStates(stop, whileStopped, sigpipeIgnored, sighupIgnored));
        }
      }
    }
  }
}

std::vector<StopRow> stopRows() {
  std::vector<StopRow> rows;
  addSingleStops(rows);
  addRepeatedEvents(rows);
  addStopsWithSignalStates(rows);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, StopsDuringAPause, testing::ValuesIn(stopRows()),
                         [](const testing::TestParamInfo<StopRow> &info) {
                           return info.param.name;
                         });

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
