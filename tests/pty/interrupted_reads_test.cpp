// SPDX-License-Identifier: MIT
// Reads of the terminal that fail for nothing (EINTR, or EAGAIN where
// select had reported it ready) are tried again: no answer or key is lost,
// no pause ends without its key, and the run goes as it always does.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest::interrupted_reads {
namespace {

bool exists(const std::string &path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

TEST(InterruptedReads, AreTriedAgainAndLoseNothing) {
  const std::string loaded = testing::TempDir() + "torqway-interrupted-reads-" +
                             std::to_string(::getpid());
  ::unlink(loaded.c_str());
  ShopOnPty shop({.environment = {{"LD_PRELOAD", TORQWAY_INTERRUPTED_READS_LIBRARY},
                                  {"TORQWAY_TEST_LOADED", loaded},
                                  // A sanitized shop takes a library before its runtime.
                                  {"ASAN_OPTIONS", "verify_asan_link_order=0"}}});
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  const bool interposed = exists(loaded);
  ::unlink(loaded.c_str());
  if (!interposed) {
    GTEST_SKIP() << "the shop did not load " << TORQWAY_INTERRUPTED_READS_LIBRARY
                 << ": a statically linked program takes no preloaded library";
  }
  ASSERT_TRUE(play(shop, {{"1\n", camshaftPrompt},
                          {"3\n", "So far, you've purchased 3 camshafts.\r\n\r\n"},
                          {"", pausePrompt}}));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for its key";
  // An arrow key: several bytes, each read on its own, each after failed reads.
  shop.type("\x1b[A");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the key must end the pause";
  ASSERT_TRUE(shop.staysQuiet()) << "nothing of the key may reach the menu";
  ASSERT_TRUE(play(shop, {{"2\n", rimPrompt}, {"\x04", closingCredit}}));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), "exited with 208");
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

} // namespace
} // namespace ptytest::interrupted_reads
