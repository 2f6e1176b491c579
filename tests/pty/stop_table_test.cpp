// SPDX-License-Identifier: MIT
// A pause stopped from the keyboard or from outside, under a shell that
// leaves the terminal as its job left it (dash), maybe with the settings
// changed while stopped (stty erase ^H ...), and then the run ends while the
// shop is stopped: the output's reader goes, or the terminal hangs up, with
// SIGPIPE and SIGHUP at their defaults or ignored. At the end the terminal
// holds the change, with the pause's own four settings as found (exactly as
// found where nothing changed), however the run ends, and the shop ends by
// itself without spinning. (A stop that is continued is a row of
// StopsDuringAPause.)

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

// A signal's state as the shop is started with it. Where the row's branch
// never meets the signal (no SIGHUP where only the output's reader goes, no
// SIGPIPE where the terminal hangs up) the row says so: the state is set
// all the same, and must change nothing.
enum class State { Default, Ignored, DefaultNoEffect, IgnoredNoEffect };

bool ignored(State state) { return state == State::Ignored || state == State::IgnoredNoEffect; }

struct Row {
  StopEvent stop;
  Meanwhile meanwhile;
  State sigpipe;
  State sighup;
  bool settingsChange = false; // stty while the shop is stopped
};

void PrintTo(const Row &row, std::ostream *out) {
  *out << nameOf(row.stop) << " " << nameOf(row.meanwhile);
}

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
      "the shop did not end after the hangup", waitLimit,
      [&] {
        return "meanwhile it used " + std::to_string(processorTimeUsed.count()) +
               " ms of processor time";
      });
}

std::string rowName(const testing::TestParamInfo<Row> &info) {
  const Row &row = info.param;
  return std::string(nameOf(row.stop)) + "_" + nameOf(row.meanwhile) +
         (ignored(row.sigpipe) ? "_sigpipe_ignored" : "_sigpipe_default") +
         (ignored(row.sighup) ? "_sighup_ignored" : "_sighup_default") +
         (row.settingsChange ? "_settings_change" : "");
}

class StopTable : public testing::TestWithParam<Row> {};

TEST_P(StopTable, PutsBackOnlyThePausesOwnSettingsHoweverTheRunEnds) {
  const Row &row = GetParam();
  const StopEvent stopper = row.stop;
  const Meanwhile meanwhile = row.meanwhile;
  const bool sigpipeIgnored = ignored(row.sigpipe);
  const bool sighupIgnored = ignored(row.sighup);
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
  std::vector<int> ignoredSignals;
  if (sigpipeIgnored) {
    ignoredSignals.push_back(SIGPIPE);
  }
  if (sighupIgnored) {
    ignoredSignals.push_back(SIGHUP);
  }
  ShopOnPty shop({.output = toAPipe ? Stream::Pipe : Stream::Terminal,
                  .underJobControl = true,
                  .ignoredSignals = ignoredSignals});
  ASSERT_TRUE(toAPipe ? reachCamshaftPauseWritingToAPipe(shop) : reachCamshaftPause(shop));
  const termios found = shop.settingsAtStart();
  ASSERT_TRUE(shop.waitForShopGroup(group));

  ASSERT_TRUE(stopBy(shop, group, stopper));
  if (stopper != StopEvent::StopFromOutside) {
    EXPECT_TRUE(sameSettings(found, shop.currentSettings()))
        << "while the shop is stopped the shell must find the terminal as it was";
  }
  // On whatever the terminal holds: after a kill -STOP, the pause's mode.
  const termios expected = row.settingsChange ? changedSettings(found) : found;
  if (row.settingsChange) {
    shop.setSettings(changedSettings(shop.currentSettings()));
  }

  if (meanwhile == Meanwhile::OutputReaderGoes) {
    shop.closeOutput();
    ASSERT_TRUE(signalGroup(group, SIGCONT));
    int status = 0;
    ASSERT_TRUE(shop.waitForExit(status)) << "no key was typed: the shop must end by itself";
    EXPECT_EQ(describeStatus(status), sigpipeIgnored ? endedByAWriteError : killedBy(SIGPIPE));
    if (sigpipeIgnored) {
      EXPECT_TRUE(shop.waitFor(brokenPipeLine));
    }
    EXPECT_TRUE(sameSettings(expected, shop.currentSettings())) << "at the end";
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

constexpr StopEvent ctrlZ = StopEvent::CtrlZ;
constexpr StopEvent tstp = StopEvent::TstpFromOutside;
constexpr StopEvent stop = StopEvent::StopFromOutside;
constexpr Meanwhile readerGoes = Meanwhile::OutputReaderGoes;
constexpr Meanwhile hangsUp = Meanwhile::TerminalHangsUp;
constexpr State dfl = State::Default;
constexpr State ign = State::Ignored;
constexpr State dflNoEffect = State::DefaultNoEffect; // a signal the branch never meets
constexpr State ignNoEffect = State::IgnoredNoEffect;

// clang-format off
const std::vector<Row> rows{
    // stop     meanwhile    SIGPIPE      SIGHUP       stty while stopped
    {ctrlZ,     readerGoes,  dfl,         dflNoEffect},
    {ctrlZ,     readerGoes,  dfl,         ignNoEffect},
    {ctrlZ,     readerGoes,  ign,         dflNoEffect},
    {ctrlZ,     readerGoes,  ign,         ignNoEffect},
    {ctrlZ,     hangsUp,     dflNoEffect, dfl},
    {ctrlZ,     hangsUp,     dflNoEffect, ign},
    {ctrlZ,     hangsUp,     ignNoEffect, dfl},
    {ctrlZ,     hangsUp,     ignNoEffect, ign},
    {tstp,      readerGoes,  dfl,         dflNoEffect},
    {tstp,      readerGoes,  dfl,         ignNoEffect},
    {tstp,      readerGoes,  ign,         dflNoEffect},
    {tstp,      readerGoes,  ign,         ignNoEffect},
    {tstp,      hangsUp,     dflNoEffect, dfl},
    {tstp,      hangsUp,     dflNoEffect, ign},
    {tstp,      hangsUp,     ignNoEffect, dfl},
    {tstp,      hangsUp,     ignNoEffect, ign},
    {stop,      readerGoes,  dfl,         dflNoEffect},
    {stop,      readerGoes,  dfl,         ignNoEffect},
    {stop,      readerGoes,  ign,         dflNoEffect},
    {stop,      readerGoes,  ign,         ignNoEffect},
    {stop,      hangsUp,     dflNoEffect, dfl},
    {stop,      hangsUp,     dflNoEffect, ign},
    {stop,      hangsUp,     ignNoEffect, dfl},
    {stop,      hangsUp,     ignNoEffect, ign},
    // A change made while stopped stays; only where the settings can still be seen.
    {ctrlZ,     readerGoes,  dfl,         dflNoEffect, true},
    {tstp,      readerGoes,  ign,         dflNoEffect, true},
    {stop,      readerGoes,  dfl,         dflNoEffect, true},
    {stop,      readerGoes,  ign,         dflNoEffect, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, StopTable, testing::ValuesIn(rows), rowName);

} // namespace
} // namespace ptytest::stop_table
