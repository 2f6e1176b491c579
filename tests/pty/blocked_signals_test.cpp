// SPDX-License-Identifier: MIT
// A signal the shop was started with blocked (as some job runners start
// programs) stays blocked during a pause too: it neither ends nor stops the
// shop, and the pause goes on waiting for its key.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/process_watch.hpp"

namespace ptytest::blocked {
namespace {

struct BlockedSignal {
  const char *name;
  int number;
};

void PrintTo(const BlockedSignal &param, std::ostream *out) { *out << param.name; }

class BlockedSignals : public testing::TestWithParam<BlockedSignal> {};

TEST_P(BlockedSignals, StayBlockedDuringAPause) {
  const BlockedSignal &blocked = GetParam();
  ShopOnPty shop({.underJobControl = true, .blockedSignals = {blocked.number}});
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t group = -1;
  ASSERT_TRUE(shop.waitForShopGroup(group));
  ASSERT_EQ(::kill(group, blocked.number), 0) << std::strerror(errno);
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must go on through the blocked " << blocked.name;
  EXPECT_FALSE(testsupport::processStopped(group)) << "the blocked " << blocked.name
                                                   << " must not stop the shop";
  EXPECT_TRUE(inPauseMode(shop.currentSettings()));
  ASSERT_TRUE(play(shop, {{"x", menuPrompt}, {"2\n", rimPitch}, {"\x04", closingCredit}}))
      << "one key must still end the pause";
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  // The blocked signal is still pending as the shop exits: it never ends it.
  EXPECT_EQ(describeStatus(status), "exited with 208");
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockedSignals,
    testing::Values(BlockedSignal{"sigint", SIGINT}, BlockedSignal{"sigquit", SIGQUIT},
                    BlockedSignal{"sigterm", SIGTERM}, BlockedSignal{"sighup", SIGHUP},
                    BlockedSignal{"sigtstp", SIGTSTP}),
    [](const testing::TestParamInfo<BlockedSignal> &info) {
      return std::string(info.param.name);
    });

} // namespace
} // namespace ptytest::blocked
