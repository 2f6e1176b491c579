// SPDX-License-Identifier: MIT
// The shop's waits on pipes left non-blocking (by a program that shared
// them, a terminal multiplexer, a logger): a full output whose reader is
// slow, an input with nothing in it yet. Each is a wait in the system, not a
// loop of failed calls: while nothing happens the shop uses no processor
// time.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "tests/support/child_process.hpp"
#include "tests/support/idle_processor.hpp"
#include "tests/support/process_watch.hpp"
#include "tests/support/shop_child.hpp"
#include "tests/support/shop_keys.hpp"

namespace idle_pipes {
namespace {

using Millis = std::chrono::milliseconds;
using testsupport::ShopChild;
using testsupport::Stream;

constexpr Millis timeLimit = 3 * testsupport::waitLimit;

// The shop waits for the whole window; it must go on running and use no
// processor time meanwhile.
testing::AssertionResult waitsWithoutUsingTheProcessor(ShopChild &shop) {
  return testsupport::usesNoProcessorTimeWhile(shop.pid(), [&shop] {
    shop.waitOut(testsupport::quietPeriod);
    return shop.exited() ? testing::AssertionFailure() << "the shop ended during the wait"
                         : testing::AssertionSuccess();
  });
}

std::size_t bytesHeld(int fd) {
  int held = 0;
  return ::ioctl(fd, FIONREAD, &held) == 0 && held > 0 ? static_cast<std::size_t>(held) : 0;
}

// Reads standard output to its end.
testing::AssertionResult readToTheEnd(ShopChild &shop) {
  shop.holdOutput(STDOUT_FILENO, false);
  return shop.waitUntil([&shop] { return shop.streamEnded(STDOUT_FILENO); },
                        "the shop's output did not end", timeLimit);
}

testing::AssertionResult endsNormally(ShopChild &shop) {
  int status = 0;
  if (testing::AssertionResult ended = shop.waitForExit(status, timeLimit); !ended) {
    return ended;
  }
  if (testsupport::describeStatus(status) != testsupport::endedNormally) {
    return testing::AssertionFailure() << "the shop " << testsupport::describeStatus(status);
  }
  return testing::AssertionSuccess();
}

// A scripted run writes far more than the pipe holds while its reader
// takes nothing: the shop waits until the pipe has room, using no processor
// time, and once read the run goes on to its normal end.
TEST(IdlePipeWaits, AFullNonBlockingOutputWhoseReaderWaitsCostsNoProcessorTime) {
  if (!testsupport::systemShowsProcessorTime()) {
    GTEST_SKIP() << "this system shows no process's processor time (no /proc/PID/stat)";
  }
  std::string script;
  for (int pass = 0; pass < 3000; ++pass) {
    script += testsupport::chooseNothing;
  }
  ShopChild shop({.input = Stream::File,
                  .output = Stream::Pipe,
                  .inputText = script,
                  .nonBlockingOutput = true});
  shop.holdOutput(STDOUT_FILENO, true);
  ASSERT_TRUE(shop.started());
  // Full: the pipe holds something and no longer grows, with the shop still
  // running. A shop that has not written yet (slow to start, under an
  // emulator or on a loaded machine) is waited for, not taken as full.
  const int pipe = shop.testEnd(STDOUT_FILENO);
  std::size_t held = 0;
  std::size_t looks = 0;
  ASSERT_TRUE(shop.waitUntil(
      [&] {
        // A look each tenth of a second: the wait looks every few milliseconds.
        if (++looks % 10 != 0) {
          return false;
        }
        const std::size_t was = std::exchange(held, bytesHeld(pipe));
        return held != 0 && held == was;
      },
      "the pipe did not fill", timeLimit))
      << "the shop wrote nothing";
  ASSERT_FALSE(shop.exited()) << "the run must be longer than the pipe holds";
  EXPECT_TRUE(waitsWithoutUsingTheProcessor(shop)) << "writing to a full pipe";
  EXPECT_EQ(bytesHeld(pipe), held) << "the test read nothing meanwhile";
  ASSERT_TRUE(readToTheEnd(shop));
  EXPECT_GT(shop.recordedSize(STDOUT_FILENO), std::size_t{600} * 1024)
      << "the whole run must reach the reader";
  EXPECT_TRUE(endsNormally(shop));
}

// A script that has not sent its next answer: the shop waits for it on a
// non-blocking input, using no processor time, and takes it when it comes.
TEST(IdlePipeWaits, AnEmptyNonBlockingInputCostsNoProcessorTime) {
  if (!testsupport::systemShowsProcessorTime()) {
    GTEST_SKIP() << "this system shows no process's processor time (no /proc/PID/stat)";
  }
  ShopChild shop({.input = Stream::Pipe, .output = Stream::Pipe, .nonBlockingInput = true});
  ASSERT_TRUE(shop.started());
  // The first screen is written before the first read.
  ASSERT_TRUE(shop.waitUntil([&shop] { return shop.recordedSize(STDOUT_FILENO) > 0; },
                             "no first screen", timeLimit));
  EXPECT_TRUE(waitsWithoutUsingTheProcessor(shop)) << "reading an empty input";
  shop.feed(testsupport::chooseCheckout);
  shop.closeInput();
  ASSERT_TRUE(readToTheEnd(shop));
  EXPECT_TRUE(endsNormally(shop)) << "the answer must still be taken";
}

// An input that fails to read (here a folder, as `torqway-shop < folder`
// gives it) reads as ended: the run ends at once, as at the end of its
// input, instead of trying again for ever (which uses a processor all the
// while, and so is given up on as spinning).
TEST(IdlePipeWaits, AnInputThatCannotBeReadEndsTheRun) {
  ShopChild shop({.input = Stream::File, .output = Stream::Pipe, .inputPath = TORQWAY_SOURCE_DIR});
  ASSERT_TRUE(shop.started());
  ASSERT_TRUE(readToTheEnd(shop));
  EXPECT_TRUE(endsNormally(shop));
}

} // namespace
} // namespace idle_pipes
