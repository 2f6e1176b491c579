// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest {
namespace {

struct LostOutput {
  const char *name;
  Input input;
  bool ignoreSigpipe;
  std::string status;
  std::string errorLine; // what the terminal shows on standard error, if anything
};

void PrintTo(const LostOutput &param, std::ostream *out) { *out << param.name; }

class LostOutputs : public testing::TestWithParam<LostOutput> {};

// Standard output is a pipe whose reader goes away after 100 bytes, as with
// `torqway-shop | head -c 100`. Whether the shop is waiting for a customer at
// the terminal or is fed an endless script, it must end at once: by SIGPIPE,
// or, when SIGPIPE is ignored, with status 1 and one line on standard error
// (here the terminal) that says why. It must never go on writing into
// nothing, nor end as if all had gone well.
TEST_P(LostOutputs, EndTheShopPromptly) {
  const LostOutput &lost = GetParam();
  ShopOnPty shop(
      {.input = lost.input, .output = Output::Pipe, .ignoreSigpipe = lost.ignoreSigpipe});
  ASSERT_TRUE(shop.readOutputThenClose(100));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status)) << "nothing was typed after the output was closed";
  EXPECT_EQ(describeStatus(status), lost.status);
  // The terminal may still hold what the shop wrote just before it ended;
  // waitFor goes on reading it. The terminal turns each line break into CR LF.
  if (!lost.errorLine.empty()) {
    EXPECT_TRUE(shop.waitFor(lost.errorLine + "\r\n"));
  }
  EXPECT_FALSE(shop.waitFor("torqway-shop:", quietPeriod))
      << (lost.errorLine.empty() ? "a message where none belongs" : "more than one line");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostOutputs,
    testing::Values(LostOutput{"waiting_at_the_terminal", Input::Terminal, false, killedBy(SIGPIPE),
                               ""},
                    LostOutput{"waiting_at_the_terminal_sigpipe_ignored", Input::Terminal, true,
                               endedByAWriteError, brokenPipeLine},
                    LostOutput{"endless_script", Input::EndlessPipe, false, killedBy(SIGPIPE), ""},
                    LostOutput{"endless_script_sigpipe_ignored", Input::EndlessPipe, true,
                               endedByAWriteError, brokenPipeLine}),
    [](const testing::TestParamInfo<LostOutput> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ptytest
