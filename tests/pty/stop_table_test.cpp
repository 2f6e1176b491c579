// SPDX-License-Identifier: MIT
// A pause stopped from the keyboard or from outside, under a shell that
// leaves the terminal as its job left it (dash), and then the run ends while
// the shop is stopped: the output's reader goes, or the terminal hangs up,
// with SIGPIPE and SIGHUP at their defaults or ignored. The terminal is as
// found at the end, however the run ends, and the shop ends by itself
// without spinning. (A stop that is continued, with the settings changed
// meanwhile or not, is a row of StopsDuringAPause.)

#include <gtest/gtest.h>
#include <sys/types.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/idle_processor.hpp"
#include "tests/support/process_watch.hpp"

namespace ptytest::stop_table {
namespace {

enum class Meanwhile { OutputReaderGoes, TerminalHangsUp };

const char *nameOf(Meanwhile meanwhile) {
  switch (meanwhile) {
  case Meanwhile::OutputReaderGoes:
    return "output_reader_goes";
  case Meanwhile::TerminalHangsUp:
    return "terminal_hangs_up";
  }
  return "?";
}

using Row = std::tuple<StopEvent, Meanwhile, bool /*sigpipeIgnored*/, bool /*sighupIgnored*/>;

constexpr Millis endWithin{10000};

// After the terminal hung up: waits for the shop's end and tells how it
// ended (testsupport::ShopChild::shopEnded), and the processor time it used
// meanwhile.
testing::AssertionResult waitForTheShopsEnd(ShopOnPty &shell, pid_t group, int &status,
                                            Millis &processorTimeUsed) {
  const std::optional<Millis> before = testsupport::processorTime(group);
  Millis lastSeen = before.value_or(Millis{0});
  return shell.child().waitUntil(
      [&] {
        if (const std::optional<Millis> now = testsupport::processorTime(group)) {
          lastSeen = *now;
        }
        processorTimeUsed = lastSeen - before.value_or(lastSeen);
        return shell.child().shopEnded(status);
      },
      "the shop did not end after the hangup", endWithin,
      [&] {
        return "meanwhile it used " + std::to_string(processorTimeUsed.count()) +
               " ms of processor time";
      });
}

std::string rowName(const testing::TestParamInfo<Row> &info) {
  const auto &[stopper, meanwhile, sigpipeIgnored, sighupIgnored] = info.param;
  return std::string(nameOf(stopper)) + "_" + nameOf(meanwhile) +
         (sigpipeIgnored ? "_sigpipe_ignored" : "_sigpipe_default") +
         (sighupIgnored ? "_sighup_ignored" : "_sighup_default");
}

class StopTable : public testing::TestWithParam<Row> {};

TEST_P(StopTable, LeavesTheTerminalAsFoundHoweverTheRunEnds) {
  const auto &[stopper, meanwhile, sigpipeIgnored, sighupIgnored] = GetParam();
  const bool hangsUp = meanwhile == Meanwhile::TerminalHangsUp;
#ifdef __linux__
  // The shop outlives a shell that the hangup ends: then it is this
  // process's to reap, and its end can be seen.
  if (hangsUp && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    GTEST_SKIP() << "this process cannot take in orphans: " << std::strerror(errno);
  }
#else
  if (hangsUp) {
    GTEST_SKIP() << "a shop outliving its shell cannot be waited for here";
  }
#endif
  const bool toAPipe = meanwhile == Meanwhile::OutputReaderGoes;
  pid_t group = -1;
  ShopOnPty shop({.output = toAPipe ? Output::Pipe : Output::Terminal,
                  .ignoreSigpipe = sigpipeIgnored,
                  .underJobControl = true,
                  .ignoredSignals = sighupIgnored ? std::vector<int>{SIGHUP} : std::vector<int>{}});
  ASSERT_TRUE(toAPipe ? reachCamshaftPauseWritingToAPipe(shop) : reachCamshaftPause(shop));
  const termios found = shop.settingsAtStart();
  ASSERT_TRUE(shop.waitForShopGroup(group));

  ASSERT_TRUE(stopBy(shop, group, stopper));
  if (stopper != StopEvent::StopFromOutside) {
    EXPECT_TRUE(sameSettings(found, shop.currentSettings()))
        << "while the shop is stopped the shell must find the terminal as it was";
  }

  if (meanwhile == Meanwhile::OutputReaderGoes) {
    shop.closeOutput();
    ASSERT_TRUE(signalGroup(group, SIGCONT));
    int status = 0;
    ASSERT_TRUE(shop.waitForExit(status)) << "no key was typed: the shop must end by itself";
    EXPECT_EQ(describeStatus(status), sigpipeIgnored ? endedByAWriteError : killedBy(SIGPIPE));
    if (sigpipeIgnored) {
      EXPECT_TRUE(shop.waitFor(brokenPipeLine + "\r\n"));
    }
    EXPECT_TRUE(sameSettings(found, shop.currentSettings())) << "at the end";
    return;
  }
  shop.hangUp();
  // What a job-control shell does when its terminal hangs up: SIGHUP to its
  // jobs, and SIGCONT to those stopped.
  ASSERT_TRUE(signalGroup(group, SIGHUP));
  ASSERT_TRUE(signalGroup(group, SIGCONT));
  int status = 0;
  Millis used{0};
  ASSERT_TRUE(waitForTheShopsEnd(shop, group, status, used));
  // The terminal is gone with its settings; the shop must end, as SIGHUP
  // says or, ignored, because it can write no more.
  EXPECT_EQ(describeStatus(status), sighupIgnored ? endedByAWriteError : killedBy(SIGHUP));
  EXPECT_LE(used.count(), testsupport::mostProcessorTimeWhileIdle.count())
      << "ms of processor time between the hangup and the end";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopTable,
    testing::Combine(testing::Values(StopEvent::CtrlZ, StopEvent::TstpFromOutside,
                                     StopEvent::StopFromOutside),
                     testing::Values(Meanwhile::OutputReaderGoes, Meanwhile::TerminalHangsUp),
                     testing::Bool(), testing::Bool()),
    rowName);

} // namespace
} // namespace ptytest::stop_table
