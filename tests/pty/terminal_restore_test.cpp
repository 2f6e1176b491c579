// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest {
namespace {

std::string exitedWith(int code) { return "exited with " + std::to_string(code); }

std::string killedBy(int signalNumber) {
  return "killed by signal " + std::to_string(signalNumber) + " (" + strsignal(signalNumber) + ")";
}

testing::AssertionResult signal(ShopOnPty &shop, int signalNumber) {
  if (::kill(shop.pid(), signalNumber) != 0) {
    return testing::AssertionFailure() << "kill: " << std::strerror(errno);
  }
  return testing::AssertionSuccess();
}

// From the camshaft pause on to a next read at the menu.
constexpr Step leaveThePauseForTheMenu{"x", menuPrompt};

testing::AssertionResult finishTheRun(ShopOnPty &shop) {
  if (testing::AssertionResult played =
          play(shop, {leaveThePauseForTheMenu,
                      {"4\n", "(enter 1 for yes)\r\n: "},
                      {"0\n", "Are you an employee? (enter 1 for yes)\r\n: "},
                      {"0\n", pausePrompt}});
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
    testing::Values(Ending{"normal_end", finishTheRun, exitedWith(208)},
                    Ending{"ctrl_d_at_the_menu",
                           [](ShopOnPty &shop) {
                             return play(shop, {leaveThePauseForTheMenu, {"\x04", closingCredit}});
                           },
                           exitedWith(208)},
                    Ending{"ctrl_c_during_a_pause",
                           [](ShopOnPty &shop) {
                             shop.type("\x03");
                             return testing::AssertionSuccess();
                           },
                           killedBy(SIGINT)},
                    Ending{"ctrl_c_during_a_read",
                           [](ShopOnPty &shop) {
                             testing::AssertionResult atTheMenu =
                                 play(shop, {leaveThePauseForTheMenu});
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
                           [](ShopOnPty &shop) { return signal(shop, SIGTERM); },
                           killedBy(SIGTERM)},
                    Ending{"sighup_during_a_pause",
                           [](ShopOnPty &shop) { return signal(shop, SIGHUP); }, killedBy(SIGHUP)}),
    [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

// Ctrl-Z during a pause: while the shop is stopped the shell gets a sane
// terminal; once continued, the pause is back in its mode and still waits.
TEST(Stop, CtrlZDuringAPauseRestoresTheTerminalUntilTheShopIsContinued) {
  ShopOnPty shop({.underJobControl = true});
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  shop.type("\x1a");
  ASSERT_TRUE(shop.waitFor(stoppedMarker)) << "Ctrl-Z must stop the shop";
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
      << "while the shop is stopped";
  ASSERT_EQ(::kill(-shopGroup, SIGCONT), 0) << std::strerror(errno);
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode once continued"));
  ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must still wait for a key";
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  shop.type("\x04");
  ASSERT_TRUE(shop.waitFor(closingCredit));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), exitedWith(208));
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings())) << "at the end";
}

} // namespace
} // namespace ptytest
