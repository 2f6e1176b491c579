// SPDX-License-Identifier: MIT
// Reads of standard input that fail for now (EINTR, or EAGAIN where select
// had reported it ready) are tried again, whatever the shop calls before it
// looks at why they failed: no answer or key is lost, no pause ends without
// its key, the input does not end early, and the run goes as it always does.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/preloaded.hpp"

namespace ptytest::interrupted_reads {
namespace {

TEST(InterruptedReads, AreTriedAgainAndLoseNothing) {
  const testsupport::Preloaded library(TORQWAY_INTERRUPTED_READS_LIBRARY, "interrupted-reads",
                                       testing::TempDir());
  ShopOnPty shop({.setVariables = library.environment()});
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  if (!library.loaded()) {
    GTEST_SKIP() << library.whyNotLoaded();
  }
  ASSERT_TRUE(play(
      shop, {{chooseCamshafts, camshaftPrompt}, {"3\n", camshaftsSoFar(3)}, {"", pausePrompt}}));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for its key";
  // An arrow key: several bytes, each read on its own, each after failed
  // reads, the Escape's rest within the time a key's bytes may take.
  shop.type("\x1b[A");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the key must end the pause";
  ASSERT_TRUE(shop.staysQuiet()) << "nothing of the key may reach the menu";
  ASSERT_TRUE(play(shop, {{chooseRims, rimPrompt}, {"\x04", closingCredit}}));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

// A script on a pipe: each of its many lines comes a byte at a time, each
// byte after two refused reads. Were a refusal taken for the end, the run
// would end after a few lines, with the closing credit all the same.
TEST(InterruptedReads, OfAPipeNeverEndTheInputEarly) {
  const testsupport::Preloaded library(TORQWAY_INTERRUPTED_READS_LIBRARY, "interrupted-pipe",
                                       testing::TempDir());
  ShopOnPty shop({.input = Stream::Pipe, .setVariables = library.environment()});
  constexpr std::size_t lines = 200;
  std::string script;
  for (std::size_t i = 0; i < lines; ++i) {
    script += chooseNothing;
  }
  shop.feed(script + std::string(chooseCheckout));
  shop.closeInput();
  ASSERT_TRUE(shop.waitFor(closingCredit));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  if (!library.loaded()) {
    GTEST_SKIP() << library.whyNotLoaded();
  }
  EXPECT_EQ(describeStatus(status), endedNormally);
  std::size_t menus = 0;
  for (std::size_t at = shop.screen().find(menuPrompt); at != std::string::npos;
       at = shop.screen().find(menuPrompt, at + 1)) {
    ++menus;
  }
  EXPECT_EQ(menus, lines + 1) << "the menu at the start and after each line but the checkout";
}

} // namespace
} // namespace ptytest::interrupted_reads
