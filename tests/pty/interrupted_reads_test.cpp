// SPDX-License-Identifier: MIT
// Reads of the terminal that fail for nothing (EINTR, or EAGAIN where
// select had reported it ready) are tried again: no answer or key is lost,
// no pause ends without its key, and the run goes as it always does.

#include <gtest/gtest.h>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/preloaded.hpp"

namespace ptytest::interrupted_reads {
namespace {

TEST(InterruptedReads, AreTriedAgainAndLoseNothing) {
  const testsupport::Preloaded library(TORQWAY_INTERRUPTED_READS_LIBRARY, "interrupted-reads",
                                       testing::TempDir());
  ShopOnPty shop({.environment = library.environment()});
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  if (!library.loaded()) {
    GTEST_SKIP() << library.whyNotLoaded();
  }
  ASSERT_TRUE(play(
      shop, {{chooseCamshafts, camshaftPrompt}, {"3\n", camshaftsSoFar(3)}, {"", pausePrompt}}));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for its key";
  // An arrow key: several bytes, each read on its own, each after failed reads.
  shop.type("\x1b[A");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the key must end the pause";
  ASSERT_TRUE(shop.staysQuiet()) << "nothing of the key may reach the menu";
  ASSERT_TRUE(play(shop, {{chooseRims, rimPrompt}, {"\x04", closingCredit}}));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

} // namespace
} // namespace ptytest::interrupted_reads
