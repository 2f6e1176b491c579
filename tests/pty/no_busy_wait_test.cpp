// SPDX-License-Identifier: MIT
// Wherever the shop waits at a terminal (a prompt, a pause, a pause that
// lived through a stop or a continue, a terminal that hung up), it waits in
// the system, not in a loop: while nothing happens it uses no processor time.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/idle_processor.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/process_watch.hpp"

namespace ptytest::idle {
namespace {

using testsupport::mostProcessorTimeWhileIdle;
using testsupport::processorTime;

// Where the shop waits.
enum class At { Menu, Pause, MenuAfterAPause };

struct IdleWait {
  const char *name;
  ChildOptions launch;
  At at;
  // What happened there before the wait, and then a continue; Ctrl-Z
  // without job control is a key that cannot stop the shop.
  std::optional<StopEvent> event{};
};

using testsupport::PrintTo;

bool notInPauseMode(const termios &settings) { return !inPauseMode(settings); }

testing::AssertionResult reach(ShopOnPty &shop, const IdleWait &wait) {
  // Where the shop's output is no terminal its screens do not reach the
  // terminal: the terminal's mode tells where it stands.
  const bool shownOnTheTerminal = onATerminal(wait.launch).output == Stream::Terminal;
  if (wait.at == At::Menu) {
    return shop.waitFor(menuPrompt);
  }
  testing::AssertionResult paused =
      shownOnTheTerminal ? reachCamshaftPause(shop) : reachCamshaftPauseWritingToAPipe(shop);
  if (!paused || wait.at == At::Pause) {
    return paused;
  }
  shop.type("x");
  return shownOnTheTerminal
             ? shop.waitFor(menuPrompt)
             : shop.waitForSettings(notInPauseMode, "the menu's mode after the pause");
}

// Stops and continues the shop as the row says; a continued pause must have
// taken up its mode and shown its prompt again. Names the process that then
// waits.
testing::AssertionResult stopAndContinue(ShopOnPty &shop, const IdleWait &wait, pid_t &waiting) {
  waiting = shop.pid();
  if (!wait.event) {
    return testing::AssertionSuccess();
  }
  if (!wait.launch.underJobControl) {
    shop.type("\x1a"); // without job control nothing can stop the shop
    return testing::AssertionSuccess();
  }
  if (testing::AssertionResult taken = shop.waitForShopGroup(waiting); !taken) {
    return taken;
  }
  if (testing::AssertionResult stopped = stopBy(shop, waiting, *wait.event); !stopped) {
    return stopped;
  }
  if (testing::AssertionResult sent = signalGroup(waiting, SIGCONT); !sent) {
    return sent;
  }
  return wait.at == At::Pause ? pauseTakenUpAgain(shop) : testing::AssertionSuccess();
}

class IdleWaits : public testing::TestWithParam<IdleWait> {};

// The shop waits, with nothing typed, for the whole window: it must write
// nothing, go on running and use no processor time meanwhile.
TEST_P(IdleWaits, UseNoProcessorTimeWhileNothingHappens) {
  if (!testsupport::systemShowsProcessorTime()) {
    GTEST_SKIP() << "this system shows no process's processor time (no /proc/PID/stat)";
  }
  const IdleWait &wait = GetParam();
  ShopOnPty shop(wait.launch);
  ASSERT_TRUE(reach(shop, wait));
  pid_t waiting = -1;
  ASSERT_TRUE(stopAndContinue(shop, wait, waiting));
  EXPECT_TRUE(testsupport::usesNoProcessorTimeWhile(
      waiting, [&shop] { return shop.staysQuiet(quietPeriod); }))
      << "waiting at: " << wait.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleWaits,
    testing::Values(
        IdleWait{"menu_prompt", {}, At::Menu}, IdleWait{"pause", {}, At::Pause},
        IdleWait{"pause_after_a_ctrl_z_that_cannot_stop", {}, At::Pause, StopEvent::CtrlZ},
        IdleWait{
            "pause_continued_after_ctrl_z", {.underJobControl = true}, At::Pause, StopEvent::CtrlZ},
        IdleWait{"pause_continued_after_sigstop",
                 {.underJobControl = true},
                 At::Pause,
                 StopEvent::StopFromOutside},
        IdleWait{"pause_continued_with_no_stop",
                 {.underJobControl = true},
                 At::Pause,
                 StopEvent::ContinueAlone},
        IdleWait{"menu_prompt_continued_after_ctrl_z",
                 {.underJobControl = true},
                 At::Menu,
                 StopEvent::CtrlZ},
        // The reader of the output is there but reads nothing: the shop
        // watches the output for its loss while it waits.
        IdleWait{"pause_writing_to_a_pipe", {.output = Stream::Pipe}, At::Pause},
        IdleWait{"menu_prompt_writing_to_a_pipe", {.output = Stream::Pipe}, At::MenuAfterAPause},
        IdleWait{
            "menu_prompt_writing_to_a_socket", {.output = Stream::Socket}, At::MenuAfterAPause},
        // A script that has not sent its next answer yet.
        IdleWait{"menu_prompt_reading_a_pipe", {.input = Stream::Pipe}, At::Menu}),
    testsupport::rowName);

struct HangUp {
  const char *name;
  bool inAPause; // otherwise at the menu's prompt
  bool sighupIgnored;
  std::string status;
};

class HangUps : public testing::TestWithParam<HangUp> {};

// The terminal hangs up (its window is closed, the line drops) while the
// shop waits at it, with no job-control shell to look after the shop: the
// system sends it SIGHUP, which ends it; where SIGHUP is ignored (nohup),
// the terminal still reads as ended and takes no more writes, so the run
// ends all the same, as any lost output ends it. Either way it ends soon,
// and without spinning on a terminal that reports ready for ever.
TEST_P(HangUps, EndTheRunWithoutSpinning) {
  if (!testsupport::systemShowsProcessorTime()) {
    GTEST_SKIP() << "this system shows no process's processor time (no /proc/PID/stat)";
  }
  const HangUp &hangUp = GetParam();
  ShopOnPty shop(
      {.ignoredSignals = hangUp.sighupIgnored ? std::vector<int>{SIGHUP} : std::vector<int>{}});
  if (hangUp.inAPause) {
    ASSERT_TRUE(reachCamshaftPause(shop));
  } else {
    ASSERT_TRUE(shop.waitFor(menuPrompt));
  }
  const std::optional<Millis> before = processorTime(shop.pid());
  ASSERT_TRUE(before) << "the shop's processor time could not be read";
  shop.hangUp();
  Millis lastSeen = *before;
  int status = 0;
  ASSERT_TRUE(shop.child().waitUntil(
      [&] {
        if (const std::optional<Millis> now = processorTime(shop.pid())) {
          lastSeen = *now;
        }
        return shop.child().exited();
      },
      "the shop did not end after the hangup", waitLimit,
      [&] {
        return "meanwhile it used " + std::to_string((lastSeen - *before).count()) +
               " ms of processor time";
      }));
  status = *shop.child().exitStatus();
  EXPECT_EQ(describeStatus(status), hangUp.status);
  EXPECT_LE((lastSeen - *before).count(), mostProcessorTimeWhileIdle.count())
      << "ms of processor time between the hangup and the end";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HangUps,
    testing::Values(HangUp{"at_the_menu", false, false, killedBy(SIGHUP)},
                    HangUp{"at_the_menu_sighup_ignored", false, true, endedByAWriteError},
                    HangUp{"in_a_pause", true, false, killedBy(SIGHUP)},
                    HangUp{"in_a_pause_sighup_ignored", true, true, endedByAWriteError}),
    testsupport::rowName);

} // namespace
} // namespace ptytest::idle
