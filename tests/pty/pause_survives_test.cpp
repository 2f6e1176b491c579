// SPDX-License-Identifier: MIT
// What a pause lives through: a lost output, a stop with the output lost
// meanwhile, the signal state a shell or job runner starts the shop with,
// keys whose bytes come slowly, characters of every length.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest {
namespace {

// With standard output a pipe the screens go there, not to the terminal:
// the answers are typed ahead and the terminal's mode shows the pause.
testing::AssertionResult reachCamshaftPauseWritingToAPipe(ShopOnPty &shop) {
  shop.type(typedTogether({chooseCamshafts, "3\n"}));
  return shop.waitForSettings(inPauseMode, "the camshaft pause's mode");
}

struct LostWhilePaused {
  const char *name;
  Output output;
  bool ignoreSigpipe;
  bool stoppedMeanwhile; // the reader goes while the pause is stopped
  std::string status;
  std::string errorLine;
};

void PrintTo(const LostWhilePaused &param, std::ostream *out) { *out << param.name; }

class OutputLostDuringAPause : public testing::TestWithParam<LostWhilePaused> {};

// Standard output is a pipe whose reader goes while a pause waits, or while
// it is stopped (then continued; or a socket, whose loss the shop meets only
// when it shows its prompt again): the shop ends at once, as it does at a
// prompt, with no key typed, by SIGPIPE or, with SIGPIPE ignored, with status
// 1 and its line; and the terminal is as it was found, also when SIGPIPE's
// default action ends the run.
TEST_P(OutputLostDuringAPause, EndsTheShopAtOnceWithTheTerminalAsFound) {
  const LostWhilePaused &lost = GetParam();
  ShopOnPty shop({.output = lost.output,
                  .ignoreSigpipe = lost.ignoreSigpipe,
                  .underJobControl = lost.stoppedMeanwhile});
  ASSERT_TRUE(reachCamshaftPauseWritingToAPipe(shop));
  pid_t group = -1;
  if (lost.stoppedMeanwhile) {
    ASSERT_TRUE(shop.waitForShopGroup(group));
    shop.type("\x1a");
    ASSERT_TRUE(shop.waitFor(stoppedMarker)) << "Ctrl-Z must stop the shop";
  }
  shop.closeOutput();
  if (lost.stoppedMeanwhile) {
    shop.setSettings(shop.settingsAtStart());
    ASSERT_TRUE(signalGroup(group, SIGCONT));
  }
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status)) << "no key was typed: the shop must end by itself";
  EXPECT_EQ(describeStatus(status), lost.status);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
  if (!lost.errorLine.empty()) {
    EXPECT_TRUE(shop.waitFor(lost.errorLine + "\r\n"));
  }
  EXPECT_FALSE(shop.waitFor("torqway-shop:", quietPeriod))
      << (lost.errorLine.empty() ? "a message where none belongs" : "more than one line");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputLostDuringAPause,
    testing::Values(LostWhilePaused{"waiting", Output::Pipe, false, false, killedBy(SIGPIPE), ""},
                    LostWhilePaused{"waiting_sigpipe_ignored", Output::Pipe, true, false,
                                    endedByAWriteError, brokenPipeLine},
                    LostWhilePaused{"stopped", Output::Pipe, false, true, killedBy(SIGPIPE), ""},
                    LostWhilePaused{"stopped_sigpipe_ignored", Output::Pipe, true, true,
                                    endedByAWriteError, brokenPipeLine},
                    // A socket's lost reader shows only when the shop writes: the prompt
                    // shown again once continued meets it.
                    LostWhilePaused{"stopped_socket", Output::Socket, false, true,
                                    killedBy(SIGPIPE), ""},
                    LostWhilePaused{"stopped_socket_sigpipe_ignored", Output::Socket, true, true,
                                    endedByAWriteError, brokenPipeLine}),
    [](const testing::TestParamInfo<LostWhilePaused> &info) {
      return std::string(info.param.name);
    });

struct StartingState {
  const char *name;
  Launch launch;
};

void PrintTo(const StartingState &param, std::ostream *out) { *out << param.name; }

class InheritedSignalState : public testing::TestWithParam<StartingState> {};

// Whatever the shop was started with, SIGCONT blocked or ignored, a pause
// stopped with Ctrl-Z and continued takes up its mode again and shows its
// prompt again, and the terminal is as found at the end.
TEST_P(InheritedSignalState, StillLetsAStoppedPauseGoOn) {
  ShopOnPty shop(GetParam().launch);
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t group = -1;
  ASSERT_TRUE(shop.waitForShopGroup(group));
  shop.type("\x1a");
  ASSERT_TRUE(shop.waitFor(stoppedMarker)) << "Ctrl-Z must stop the shop";
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings())) << "while stopped";
  ASSERT_TRUE(signalGroup(group, SIGCONT));
  EXPECT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode once continued"));
  EXPECT_TRUE(shop.waitFor("\r\n" + std::string(pausePrompt)))
      << "once continued the pause must show its prompt again";
  ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must wait for its key";
  ASSERT_TRUE(play(shop, {{"x", menuPrompt}, {chooseRims, rimPitch}, {"\x04", closingCredit}}));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InheritedSignalState,
    testing::Values(
        StartingState{"sigcont_blocked", {.underJobControl = true, .blockedSignals = {SIGCONT}}},
        StartingState{"sigcont_ignored", {.underJobControl = true, .ignoredSignals = {SIGCONT}}},
        StartingState{
            "sigcont_blocked_and_ignored",
            {.underJobControl = true, .ignoredSignals = {SIGCONT}, .blockedSignals = {SIGCONT}}}),
    [](const testing::TestParamInfo<StartingState> &info) { return std::string(info.param.name); });

using Clock = std::chrono::steady_clock;

// The shop takes bytes up to 60 ms apart as one key, each after the last.
// The test sends them about 40 ms apart; a gap it measures above 50 ms
// leaves it unsure that they came within the limit (a busy machine), and
// the run is tried again.
constexpr Millis slowGap{40};
constexpr Millis longestUsefulGap{50};
constexpr int attempts = 5;

// Over a slow link the five bytes of a function key take longer than the
// 60 ms one gap may take: the limit applies to each byte, not to the whole
// key. Nothing of the key reaches the menu: the 2 sent with its last byte
// chooses rims.
TEST(SlowKeys, AFunctionKeyWhoseBytesComeSlowlyIsStillOneKey) {
  const std::vector<std::string> pieces{"\x1b", "[", "1", "5", "~" + std::string(chooseRims)};
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    ShopOnPty shop;
    ASSERT_TRUE(reachCamshaftPause(shop));
    // A byte reaches the terminal while its write runs: the gap between two
    // bytes is at most the time from the start of the one write to the end
    // of the next.
    const auto start = Clock::now();
    auto previousWriteBegan = start;
    Clock::duration longestGap{0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        std::this_thread::sleep_until(previousWriteBegan + slowGap);
      }
      const auto writeBegan = Clock::now();
      shop.type(pieces[i]);
      if (i > 0) {
        longestGap = std::max(longestGap, Clock::now() - previousWriteBegan);
      }
      previousWriteBegan = writeBegan;
    }
    if (longestGap > longestUsefulGap) {
      continue;
    }
    ASSERT_GE(Clock::now() - start, Millis{4 * slowGap.count()})
        << "the key must take longer than one gap, or the test shows nothing";
    ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the slow function key must end the pause";
    EXPECT_TRUE(shop.waitFor(rimPitch))
        << "every byte of the slow key must belong to it, so the 2 chooses rims";
    return;
  }
  GTEST_SKIP() << "in " << attempts << " attempts the test could not send the bytes within "
               << longestUsefulGap.count() << " ms of each other: the machine is too busy";
}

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
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

} // namespace
} // namespace ptytest
