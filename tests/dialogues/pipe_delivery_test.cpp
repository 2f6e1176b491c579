// SPDX-License-Identifier: MIT
// How the shop's output reaches a pipe: every byte through a non-blocking
// pipe that is read slowly, in large blocks counted by the system, and with
// the form feed between screens whatever TERM says.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/shop_child.hpp"
#include "tests/support/shop_keys.hpp"
#include "tests/support/shop_texts.hpp"
#include "tests/support/test_text.hpp"

namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr Millis timeLimit = 6 * testsupport::waitLimit;
constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

struct FinishedRun {
  bool ended = false;
  std::string failure; // why the wait for the end failed, with what it saw
  int status = 0;
  std::string output;
  // The system's figures for the shop, taken at the points that Reader asks.
  std::vector<std::optional<testsupport::IoAccounting>> counts;
  std::size_t pipeCapacity = 0;
};

struct Reader {
  std::size_t chunk = std::size_t{64} * 1024;
  Millis pauseAfterEachRead{0};
  // Takes the shop's figures once this much of its output has been read,
  // at each size given. The shop still runs then as long as more of its
  // output is left than the pipe holds: it cannot end before it has written
  // all, and it can write no more than that ahead of the reader.
  std::vector<std::size_t> countAtOutput;
};

// How much the pipe holds.
std::size_t pipeCapacity(int fd) {
#ifdef F_GETPIPE_SZ
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  if (capacity > 0) {
    return static_cast<std::size_t>(capacity);
  }
#endif
  (void)fd;
  return mebibyte; // the most an ordinary user may give a pipe on Linux
}

// Runs the shop with standard input a file holding `input` and standard
// output a pipe that this process reads as `reader` says.
FinishedRun runShop(const std::string &input, bool nonBlockingOutput, const Reader &reader,
                    const std::optional<std::string> &term = "xterm") {
  FinishedRun run;
  auto nextCount = reader.countAtOutput.begin();
  const testsupport::ShopChild *running = nullptr;
  testsupport::ChildOptions options{
      .input = testsupport::Stream::File,
      .output = testsupport::Stream::Pipe,
      .inputText = input,
      .nonBlockingOutput = nonBlockingOutput,
      .outputChunk = reader.chunk,
      .pauseAfterEachRead = reader.pauseAfterEachRead,
      .outputSink =
          [&](const char *data, std::size_t size) {
            run.output.append(data, size);
            for (; nextCount != reader.countAtOutput.end() && run.output.size() >= *nextCount;
                 ++nextCount) {
              run.counts.push_back(testsupport::ioAccounting(running->pid()));
            }
          },
      .unsetVariables = {"TERM"}};
  if (term) {
    options.setVariables.emplace_back("TERM", *term);
  }
  testsupport::ShopChild shop(std::move(options));
  running = &shop;
  if (!shop.started()) {
    return run;
  }
  run.pipeCapacity = pipeCapacity(shop.testEnd(STDOUT_FILENO));
  const testing::AssertionResult ended =
      shop.waitUntil([&shop] { return shop.exited() && shop.streamEnded(STDOUT_FILENO); },
                     "the shop did not end", timeLimit);
  run.ended = static_cast<bool>(ended);
  if (!ended) {
    run.failure = ended.message();
    shop.kill();
  }
  run.status = shop.exitStatus().value_or(0);
  return run;
}

// Each pass of a long run shows the menu once more.
const std::string nothing(testsupport::chooseNothing);

std::string repeated(const std::string &unit, std::size_t count) {
  std::string text;
  text.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += unit;
  }
  return text;
}

testing::AssertionResult endedNormally(const FinishedRun &run) {
  if (!run.ended) {
    return testing::AssertionFailure() << run.failure << "; it was killed";
  }
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 208) {
    return testing::AssertionFailure()
           << "the shop ended with status 0x" << std::hex << run.status << " after " << std::dec
           << run.output.size() << " bytes, not with exit status 208";
  }
  return testing::AssertionSuccess();
}

// A standard output left non-blocking (by a program that shared the pipe, a
// terminal multiplexer or a logger) fills up whenever its reader is slower
// than the shop: a write then fails with EAGAIN. Nothing of the run may be
// lost on the way.
TEST(PipeDelivery, ANonBlockingOutputReadSlowlyGetsEveryByteOfALongRun) {
  const std::string input = repeated(nothing, 3000);
  const FinishedRun expected = runShop(input, false, Reader{});
  ASSERT_TRUE(endedNormally(expected));
  ASSERT_GT(expected.output.size(), std::size_t{600} * 1024);

  const FinishedRun run = runShop(
      input, true, Reader{.chunk = 4096, .pauseAfterEachRead = Millis{1}, .countAtOutput = {}});
  EXPECT_TRUE(endedNormally(run));
  EXPECT_EQ(run.output.size(), expected.output.size());
  EXPECT_TRUE(run.output == expected.output)
      << "the output through the non-blocking pipe differs from the output of the same run "
         "through a blocking one";
}

// Scripts get their output in large blocks and have their input taken in
// large blocks: at most 32 calls per MiB each way (64 KiB blocks make 16).
// The figures are taken twice while the shop runs, early and late, and only
// what lies between counts: megabytes of output from thousands of menu
// passes, and between them megabytes of blanks that the next read skips, a
// long input that writes nothing. The loader's and the start-up's calls, and
// the last part-blocks, lie outside.
TEST(PipeDelivery, ALongScriptedRunReadsAndWritesInLargeBlocks) {
  const std::string input =
      repeated(nothing, 10000) + std::string(3 * mebibyte, ' ') + repeated(nothing, 20000);
  const std::size_t early = 256 * std::size_t{1024};
  const std::size_t late = 4 * mebibyte;
  const FinishedRun run = runShop(input, false, Reader{.countAtOutput = {early, late}});
  ASSERT_TRUE(endedNormally(run));
  ASSERT_EQ(run.counts.size(), 2U);
  if (!run.counts[0] || !run.counts[1]) {
    if (!testsupport::systemCountsIo()) {
      GTEST_SKIP() << "this system does not count a process's read and write calls "
                      "(no /proc/PID/io: no task I/O accounting in the kernel, or no /proc)";
    }
    FAIL() << "the figures of the running shop could not be read from /proc/PID/io, though this "
              "process can read its own";
  }
  // The shop ran at both points only if more of its output was left than it
  // can write ahead of this reader: the pipe's contents and one block.
  ASSERT_GT(run.output.size(), late + run.pipeCapacity + 64 * std::size_t{1024});
  const testsupport::IoAccounting &first = *run.counts[0];
  const testsupport::IoAccounting &second = *run.counts[1];
  const double mebibytesRead = static_cast<double>(second.bytesRead - first.bytesRead) / mebibyte;
  const double mebibytesWritten =
      static_cast<double>(second.bytesWritten - first.bytesWritten) / mebibyte;
  ASSERT_GT(mebibytesRead, 2.5) << "the blanks must be read between the two points";
  ASSERT_GT(mebibytesWritten, 3.0);
  const unsigned long reads = second.readCalls - first.readCalls;
  const unsigned long writes = second.writeCalls - first.writeCalls;
  constexpr double callsPerMebibyte = 32;
  constexpr double slack = 2; // a block cut by each of the two points
  EXPECT_LE(static_cast<double>(reads), callsPerMebibyte * mebibytesRead + slack)
      << reads << " read calls for " << mebibytesRead << " MiB of input";
  EXPECT_LE(static_cast<double>(writes), callsPerMebibyte * mebibytesWritten + slack)
      << writes << " write calls for " << mebibytesWritten << " MiB of output";
}

struct TermOnPipe {
  const char *name;
  std::optional<std::string> term;
};

using testsupport::PrintTo;

class TermOnPipes : public testing::TestWithParam<TermOnPipe> {};

// TERM concerns only a terminal: to a pipe the screens are always separated
// by a form feed, byte for byte as in the transcript.
TEST_P(TermOnPipes, LeaveTheFormFeedBetweenScreens) {
  const FinishedRun run =
      runShop(std::string(testsupport::chooseCheckout), false, Reader{}, GetParam().term);
  ASSERT_TRUE(endedNormally(run));
  const std::string expected = testsupport::farewellRun(TORQWAY_SOURCE_DIR).output;
  EXPECT_EQ(testsupport::visible(run.output), testsupport::visible(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, TermOnPipes,
                         testing::Values(TermOnPipe{"dumb", "dumb"}, TermOnPipe{"unset", {}},
                                         TermOnPipe{"empty", ""}, TermOnPipe{"xterm", "xterm"}),
                         testsupport::rowName);

} // namespace
