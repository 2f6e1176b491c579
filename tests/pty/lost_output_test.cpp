// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"

namespace ptytest {
namespace {

struct LostOutput {
  const char *name;
  Input input;
  bool ignoreSigpipe;
  std::string status;
};

void PrintTo(const LostOutput &param, std::ostream *out) { *out << param.name; }

class LostOutputs : public testing::TestWithParam<LostOutput> {};

// Standard output is a pipe whose reader goes away after 100 bytes, as with
// `torqway-shop | head -c 100`. Whether the shop is waiting for a customer at
// the terminal or is fed an endless script, it must end at once: by SIGPIPE,
// or with its exit status when SIGPIPE is ignored. It must never go on
// writing into nothing.
TEST_P(LostOutputs, EndTheShopPromptly) {
  const LostOutput &lost = GetParam();
  ShopOnPty shop(
      {.input = lost.input, .output = Output::Pipe, .ignoreSigpipe = lost.ignoreSigpipe});
  ASSERT_TRUE(shop.readOutputThenClose(100));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status)) << "nothing was typed after the output was closed";
  EXPECT_EQ(describeStatus(status), lost.status);
}

std::string killedBySigpipe() {
  return "killed by signal " + std::to_string(SIGPIPE) + " (" + strsignal(SIGPIPE) + ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostOutputs,
    testing::Values(
        LostOutput{"waiting_at_the_terminal", Input::Terminal, false, killedBySigpipe()},
        LostOutput{"waiting_at_the_terminal_sigpipe_ignored", Input::Terminal, true,
                   "exited with 208"},
        LostOutput{"endless_script", Input::EndlessPipe, false, killedBySigpipe()},
        LostOutput{"endless_script_sigpipe_ignored", Input::EndlessPipe, true, "exited with 208"}),
    [](const testing::TestParamInfo<LostOutput> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ptytest
