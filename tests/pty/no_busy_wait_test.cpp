// SPDX-License-Identifier: MIT
// Wherever the shop waits at a terminal (a prompt, a pause, a pause that
// lived through a stop or a continue, a terminal that hung up), it waits in
// the system, not in a loop: while nothing happens it uses no processor time.

#include <gtest/gtest.h>
#include <sys/types.h>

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
#include "tests/support/process_watch.hpp"

namespace ptytest::idle {
namespace {

using testsupport::processorTime;

// A shop that polls uses a large part of a processor in this time, even on
// a loaded machine; one that waits in the system uses next to nothing (the
// system counts in ticks of 10 ms or less).
constexpr Millis idleWindow{1000};
constexpr Millis mostProcessorTimeWhileIdle{50};

testing::AssertionResult signalGroup(pid_t group, int signalNumber) {
  if (::kill(-group, signalNumber) != 0) {
    return testing::AssertionFailure() << "kill: " << std::strerror(errno);
  }
  return testing::AssertionSuccess();
}

// The shop waits, with nothing typed, for the whole window: it must write
// nothing, go on running and use no processor time meanwhile.
testing::AssertionResult waitsWithoutUsingTheProcessor(ShopOnPty &shop, pid_t shopPid) {
  const std::optional<Millis> before = processorTime(shopPid);
  if (!before) {
    return testing::AssertionFailure() << "the processor time of the shop (pid " << shopPid
                                       << ") could not be read before the wait";
  }
  if (testing::AssertionResult quiet = shop.staysQuiet(idleWindow); !quiet) {
    return quiet;
  }
  const std::optional<Millis> after = processorTime(shopPid);
  if (!after) {
    return testing::AssertionFailure() << "the processor time of the shop (pid " << shopPid
                                       << ") could not be read after the wait";
  }
  const Millis used = *after - *before;
  if (used > mostProcessorTimeWhileIdle) {
    return testing::AssertionFailure()
           << "in " << idleWindow.count() << " ms of waiting with nothing happening the shop used "
           << used.count() << " ms of processor time (at most "
           << mostProcessorTimeWhileIdle.count() << " ms): it polls instead of waiting";
  }
  return testing::AssertionSuccess();
}

// Where the shop's output is a pipe its screens do not reach the terminal:
// the terminal's mode tells where it stands.
testing::AssertionResult reachAPauseWritingToAPipe(ShopOnPty &shop) {
  shop.type("1\n3\n");
  return shop.waitForSettings(inPauseMode, "the camshaft pause's mode");
}

bool notInPauseMode(const termios &settings) { return !inPauseMode(settings); }

// Stops the pause in the way given, continues it and waits until it has
// taken up its mode and shown its prompt again.
testing::AssertionResult stopAndContinue(ShopOnPty &shop, pid_t group, int stopSignal) {
  if (stopSignal != 0) {
    if (testing::AssertionResult sent = signalGroup(group, stopSignal); !sent) {
      return sent;
    }
    if (testing::AssertionResult stopped = shop.waitFor(stoppedMarker); !stopped) {
      return stopped;
    }
  }
  if (testing::AssertionResult sent = signalGroup(group, SIGCONT); !sent) {
    return sent;
  }
  if (testing::AssertionResult shown = shop.waitFor("\r\n" + std::string(pausePrompt)); !shown) {
    return shown;
  }
  return shop.waitForSettings(inPauseMode, "the pause's mode once continued");
}

struct IdleWait {
  const char *name;
  Launch launch;
  // Brings the shop to the wait and names the process that waits there.
  testing::AssertionResult (*reach)(ShopOnPty &, pid_t &);
};

void PrintTo(const IdleWait &param, std::ostream *out) { *out << param.name; }

class IdleWaits : public testing::TestWithParam<IdleWait> {};

TEST_P(IdleWaits, UseNoProcessorTimeWhileNothingHappens) {
  if (!testsupport::systemShowsProcessorTime()) {
    GTEST_SKIP() << "this system shows no process's processor time (no /proc/PID/stat)";
  }
  ShopOnPty shop(GetParam().launch);
  pid_t shopPid = shop.pid();
  ASSERT_TRUE(GetParam().reach(shop, shopPid));
  EXPECT_TRUE(waitsWithoutUsingTheProcessor(shop, shopPid)) << "waiting at: " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleWaits,
    testing::Values(
        IdleWait{"menu_prompt", {},
                 [](ShopOnPty &shop, pid_t &) { return shop.waitFor(menuPrompt); }},
        IdleWait{"pause", {}, [](ShopOnPty &shop, pid_t &) { return reachCamshaftPause(shop); }},
        // Without job control nothing can stop the shop: the pause goes on.
        IdleWait{"pause_after_a_ctrl_z_that_cannot_stop",
                 {},
                 [](ShopOnPty &shop, pid_t &) {
                   testing::AssertionResult reached = reachCamshaftPause(shop);
                   shop.type("\x1a");
                   return reached;
                 }},
        IdleWait{"pause_continued_after_ctrl_z",
                 {.underJobControl = true},
                 [](ShopOnPty &shop, pid_t &group) {
                   if (testing::AssertionResult reached = reachCamshaftPause(shop); !reached) {
                     return reached;
                   }
                   if (testing::AssertionResult taken = shop.waitForShopGroup(group); !taken) {
                     return taken;
                   }
                   shop.type("\x1a");
                   if (testing::AssertionResult stopped = shop.waitFor(stoppedMarker); !stopped) {
                     return stopped;
                   }
                   return stopAndContinue(shop, group, 0);
                 }},
        IdleWait{"pause_continued_after_sigstop",
                 {.underJobControl = true},
                 [](ShopOnPty &shop, pid_t &group) {
                   if (testing::AssertionResult reached = reachCamshaftPause(shop); !reached) {
                     return reached;
                   }
                   if (testing::AssertionResult taken = shop.waitForShopGroup(group); !taken) {
                     return taken;
                   }
                   return stopAndContinue(shop, group, SIGSTOP);
                 }},
        IdleWait{"pause_continued_with_no_stop",
                 {.underJobControl = true},
                 [](ShopOnPty &shop, pid_t &group) {
                   if (testing::AssertionResult reached = reachCamshaftPause(shop); !reached) {
                     return reached;
                   }
                   if (testing::AssertionResult taken = shop.waitForShopGroup(group); !taken) {
                     return taken;
                   }
                   return stopAndContinue(shop, group, 0);
                 }},
        IdleWait{"menu_prompt_continued_after_ctrl_z",
                 {.underJobControl = true},
                 [](ShopOnPty &shop, pid_t &group) {
                   if (testing::AssertionResult menu = shop.waitFor(menuPrompt); !menu) {
                     return menu;
                   }
                   if (testing::AssertionResult taken = shop.waitForShopGroup(group); !taken) {
                     return taken;
                   }
                   shop.type("\x1a");
                   if (testing::AssertionResult stopped = shop.waitFor(stoppedMarker); !stopped) {
                     return stopped;
                   }
                   return signalGroup(group, SIGCONT);
                 }},
        // The reader of the output pipe is there but reads nothing: the
        // shop watches the pipe for its loss while it waits.
        IdleWait{"pause_writing_to_a_pipe",
                 {.output = Output::Pipe},
                 [](ShopOnPty &shop, pid_t &) { return reachAPauseWritingToAPipe(shop); }},
        IdleWait{"menu_prompt_writing_to_a_pipe",
                 {.output = Output::Pipe},
                 [](ShopOnPty &shop, pid_t &) {
                   if (testing::AssertionResult paused = reachAPauseWritingToAPipe(shop);
                       !paused) {
                     return paused;
                   }
                   shop.type("x");
                   return shop.waitForSettings(notInPauseMode, "the menu's mode after the pause");
                 }},
        IdleWait{"menu_prompt_writing_to_a_socket",
                 {.output = Output::Socket},
                 [](ShopOnPty &shop, pid_t &) {
                   if (testing::AssertionResult paused = reachAPauseWritingToAPipe(shop);
                       !paused) {
                     return paused;
                   }
                   shop.type("x");
                   return shop.waitForSettings(notInPauseMode, "the menu's mode after the pause");
                 }},
        // A script that has not sent its next answer yet.
        IdleWait{"menu_prompt_reading_a_pipe",
                 {.input = Input::Pipe},
                 [](ShopOnPty &shop, pid_t &) { return shop.waitFor(menuPrompt); }}),
    [](const testing::TestParamInfo<IdleWait> &info) { return std::string(info.param.name); });

struct HangUp {
  const char *name;
  bool inAPause; // otherwise at the menu's prompt
  bool sighupIgnored;
  std::string status;
};

void PrintTo(const HangUp &param, std::ostream *out) { *out << param.name; }

class HangUps : public testing::TestWithParam<HangUp> {};

constexpr Millis endAfterAHangUp{10000};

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
  ShopOnPty shop({.ignoredSignals = hangUp.sighupIgnored ? std::vector<int>{SIGHUP}
                                                         : std::vector<int>{}});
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
  const auto deadline = std::chrono::steady_clock::now() + endAfterAHangUp;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<Millis> now = processorTime(shop.pid())) {
      lastSeen = *now;
    }
    ended = static_cast<bool>(shop.waitForExit(status, Millis{20}));
  }
  ASSERT_TRUE(ended) << "the shop did not end within " << endAfterAHangUp.count()
                     << " ms of the hangup; meanwhile it used " << (lastSeen - *before).count()
                     << " ms of processor time";
  EXPECT_EQ(describeStatus(status), hangUp.status);
  EXPECT_LE((lastSeen - *before).count(), mostProcessorTimeWhileIdle.count())
      << "ms of processor time between the hangup and the end";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HangUps,
    testing::Values(HangUp{"at_the_menu", false, false, killedBy(SIGHUP)},
                    HangUp{"at_the_menu_sighup_ignored", false, true, "exited with 1"},
                    HangUp{"in_a_pause", true, false, killedBy(SIGHUP)},
                    HangUp{"in_a_pause_sighup_ignored", true, true, "exited with 1"}),
    [](const testing::TestParamInfo<HangUp> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ptytest::idle
