// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <ostream>
#include <string>

#include "tests/pty/recorded_waits.hpp"
#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/named_rows.hpp"

namespace ptytest {
namespace {

enum class Lost {
  AfterAHundredBytes,   // as with `torqway-shop | head -c 100`
  WhileAPauseWaits,     // the camshaft pause
  WhileAPauseIsStopped, // stopped with Ctrl-Z, then continued
};

struct LostOutput {
  const char *name;
  Stream input;
  Stream output;
  Lost lost;
  bool ignoreSigpipe;
  std::string status;
  std::string errorLine; // the line the terminal shows from standard error, if any
};

using testsupport::PrintTo;

class LostOutputs : public testing::TestWithParam<LostOutput> {};

// Standard output is a pipe (or a socket) whose reader goes away: while the
// shop waits for a customer at the terminal or is fed an endless script,
// while a pause waits, or while a pause is stopped (then continued; a
// socket's loss the shop meets only when it shows its prompt again). The
// shop must end at once, with no key typed: by SIGPIPE, or, when SIGPIPE is
// ignored, with status 1 and one line on standard error (here the terminal)
// that says why; and the terminal is as it was found, also when SIGPIPE's
// default action ends the run. It must never go on writing into nothing, nor
// end as if all had gone well. "At once" is checked on the waits the shop
// asks for, where it can load the library that records them: a pipe's loss
// ends the wait the shop is in, which has no limit, and that wait is its
// last.
TEST_P(LostOutputs, EndTheShopAtOnceWithTheTerminalAsFound) {
  const LostOutput &lost = GetParam();
  const bool stopped = lost.lost == Lost::WhileAPauseIsStopped;
  const RecordedWaits waits(lost.name);
  ShopOnPty shop(
      {.input = lost.input,
       .output = lost.output,
       .underJobControl = stopped,
       .ignoredSignals = lost.ignoreSigpipe ? std::vector<int>{SIGPIPE} : std::vector<int>{},
       .setVariables = waits.environment()});
  pid_t group = -1;
  if (lost.lost == Lost::AfterAHundredBytes) {
    ASSERT_TRUE(shop.readOutputThenClose(100));
  } else {
    ASSERT_TRUE(reachCamshaftPauseWritingToAPipe(shop));
    if (stopped) {
      ASSERT_TRUE(shop.waitForShopGroup(group));
      shop.type("\x1a");
      ASSERT_TRUE(shop.waitFor(stopReport)) << "Ctrl-Z must stop the shop";
    }
    shop.closeOutput();
    if (stopped) {
      shop.setSettings(shop.settingsAtStart());
      ASSERT_TRUE(signalGroup(group, SIGCONT));
    }
  }
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status)) << "nothing was typed: the shop must end by itself";
  EXPECT_EQ(describeStatus(status), lost.status);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
  // The terminal may still hold what the shop wrote just before it ended;
  // waitFor goes on reading it.
  if (!lost.errorLine.empty()) {
    EXPECT_TRUE(shop.waitFor(lost.errorLine));
  }
  EXPECT_FALSE(shop.waitFor("torqway-shop:", quietPeriod))
      << (lost.errorLine.empty() ? "a message where none belongs" : "more than one line");
  if (waits.loaded() && lost.output == Stream::Pipe) {
    EXPECT_TRUE(lostOutputSeenByTheWaitItself(waits.events()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostOutputs,
    testing::Values(
        LostOutput{"waiting_at_the_terminal", Stream::Terminal, Stream::Pipe,
                   Lost::AfterAHundredBytes, false, killedBy(SIGPIPE), ""},
        LostOutput{"waiting_at_the_terminal_sigpipe_ignored", Stream::Terminal, Stream::Pipe,
                   Lost::AfterAHundredBytes, true, endedByAWriteError, brokenPipeLine},
        LostOutput{"endless_script", Stream::EndlessPipe, Stream::Pipe, Lost::AfterAHundredBytes,
                   false, killedBy(SIGPIPE), ""},
        LostOutput{"endless_script_sigpipe_ignored", Stream::EndlessPipe, Stream::Pipe,
                   Lost::AfterAHundredBytes, true, endedByAWriteError, brokenPipeLine},
        LostOutput{"pause_waiting", Stream::Terminal, Stream::Pipe, Lost::WhileAPauseWaits, false,
                   killedBy(SIGPIPE), ""},
        LostOutput{"pause_waiting_sigpipe_ignored", Stream::Terminal, Stream::Pipe,
                   Lost::WhileAPauseWaits, true, endedByAWriteError, brokenPipeLine},
        LostOutput{"pause_stopped", Stream::Terminal, Stream::Pipe, Lost::WhileAPauseIsStopped,
                   false, killedBy(SIGPIPE), ""},
        LostOutput{"pause_stopped_sigpipe_ignored", Stream::Terminal, Stream::Pipe,
                   Lost::WhileAPauseIsStopped, true, endedByAWriteError, brokenPipeLine},
        LostOutput{"pause_stopped_socket", Stream::Terminal, Stream::Socket,
                   Lost::WhileAPauseIsStopped, false, killedBy(SIGPIPE), ""},
        LostOutput{"pause_stopped_socket_sigpipe_ignored", Stream::Terminal, Stream::Socket,
                   Lost::WhileAPauseIsStopped, true, endedByAWriteError, brokenPipeLine}),
    testsupport::rowName);

} // namespace
} // namespace ptytest
