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

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "tests/dialogues/shop_process.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/idle_processor.hpp"
#include "tests/support/process_watch.hpp"
#include "tests/support/shop_keys.hpp"

namespace idle_pipes {
namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr Millis timeLimit{30000};

// The shop, started in a process group of its own; killed with all it
// started unless the test has seen it end.
struct RunningShop {
  pid_t pid = -1;
  std::optional<int> status;

  RunningShop(int input, int output) {
    try {
      pid = testsupport::spawnInGroup({dialogues::builtShop()},
                                      {{input, STDIN_FILENO}, {output, STDOUT_FILENO}},
                                      testsupport::environmentWithout({}));
    } catch (const std::system_error &error) {
      ADD_FAILURE() << error.what();
    }
  }
  RunningShop(const RunningShop &) = delete;
  RunningShop &operator=(const RunningShop &) = delete;
  ~RunningShop() {
    if (pid > 0 && !status) {
      ::kill(-pid, SIGKILL);
      int ignored = 0;
      while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
    }
  }
  bool ended() {
    int got = 0;
    if (!status && ::waitpid(pid, &got, WNOHANG) == pid) {
      status = got;
    }
    return status.has_value();
  }
};

// The shop waits for the whole window; it must go on running and use no
// processor time meanwhile.
testing::AssertionResult waitsWithoutUsingTheProcessor(RunningShop &shop) {
  return testsupport::usesNoProcessorTimeWhile(shop.pid, [&shop] {
    std::this_thread::sleep_for(testsupport::idleWindow);
    return shop.ended() ? testing::AssertionFailure() << "the shop ended during the wait"
                        : testing::AssertionSuccess();
  });
}

std::size_t bytesHeld(int fd) {
  int held = 0;
  return ::ioctl(fd, FIONREAD, &held) == 0 && held > 0 ? static_cast<std::size_t>(held) : 0;
}

// Reads the pipe to its end; true when it ended before the deadline.
bool readToTheEnd(int fd, std::size_t &total, Clock::time_point deadline) {
  std::array<char, 65536> block{};
  while (Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got == 0) {
      return true;
    }
    if (got > 0) {
      total += static_cast<std::size_t>(got);
    } else if (errno != EINTR && errno != EAGAIN) {
      return true;
    }
  }
  return false;
}

testing::AssertionResult endsNormally(RunningShop &shop, Clock::time_point deadline) {
  while (!shop.ended() && Clock::now() < deadline) {
    std::this_thread::sleep_for(Millis{5});
  }
  if (!shop.ended()) {
    return testing::AssertionFailure() << "the shop did not end in time";
  }
  if (testsupport::describeStatus(*shop.status) != testsupport::endedNormally) {
    return testing::AssertionFailure() << "the shop " << testsupport::describeStatus(*shop.status);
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
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> script{std::tmpfile(), &std::fclose};
  ASSERT_TRUE(script);
  for (int pass = 0; pass < 3000; ++pass) {
    std::fwrite(testsupport::chooseNothing.data(), 1, testsupport::chooseNothing.size(),
                script.get());
  }
  std::fflush(script.get());
  std::rewind(script.get());
  dialogues::Pipe output = dialogues::makePipe();
  dialogues::setNonBlocking(output.writeEnd.get());
  RunningShop shop(::fileno(script.get()), output.writeEnd.get());
  output.writeEnd.close();
  ASSERT_GT(shop.pid, 0);
  const auto deadline = Clock::now() + timeLimit;
  // Full: the pipe holds something and no longer grows, with the shop still
  // running. A shop that has not written yet (slow to start, under an
  // emulator or on a loaded machine) is waited for, not taken as full.
  std::size_t held = 0;
  for (std::size_t was = 0; (held == 0 || held != was) && Clock::now() < deadline;) {
    was = held;
    std::this_thread::sleep_for(Millis{100});
    held = bytesHeld(output.readEnd.get());
  }
  ASSERT_GT(held, 0U) << "the shop wrote nothing";
  ASSERT_FALSE(shop.ended()) << "the run must be longer than the pipe holds";
  EXPECT_TRUE(waitsWithoutUsingTheProcessor(shop)) << "writing to a full pipe";
  EXPECT_EQ(bytesHeld(output.readEnd.get()), held) << "the test read nothing meanwhile";
  std::size_t total = 0;
  ASSERT_TRUE(readToTheEnd(output.readEnd.get(), total, deadline));
  EXPECT_GT(total, std::size_t{600} * 1024) << "the whole run must reach the reader";
  EXPECT_TRUE(endsNormally(shop, deadline));
}

// A script that has not sent its next answer: the shop waits for it on a
// non-blocking input, using no processor time, and takes it when it comes.
TEST(IdlePipeWaits, AnEmptyNonBlockingInputCostsNoProcessorTime) {
  if (!testsupport::systemShowsProcessorTime()) {
    GTEST_SKIP() << "this system shows no process's processor time (no /proc/PID/stat)";
  }
  dialogues::Pipe input = dialogues::makePipe();
  dialogues::Pipe output = dialogues::makePipe();
  dialogues::setNonBlocking(input.readEnd.get());
  RunningShop shop(input.readEnd.get(), output.writeEnd.get());
  input.readEnd.close();
  output.writeEnd.close();
  ASSERT_GT(shop.pid, 0);
  const auto deadline = Clock::now() + timeLimit;
  // The first screen is written before the first read.
  pollfd ready{output.readEnd.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, static_cast<int>(timeLimit.count())), 1) << "no first screen";
  EXPECT_TRUE(waitsWithoutUsingTheProcessor(shop)) << "reading an empty input";
  const std::string_view checkout = testsupport::chooseCheckout;
  ASSERT_EQ(::write(input.writeEnd.get(), checkout.data(), checkout.size()),
            static_cast<ssize_t>(checkout.size()));
  input.writeEnd.close();
  std::size_t total = 0;
  ASSERT_TRUE(readToTheEnd(output.readEnd.get(), total, deadline));
  EXPECT_TRUE(endsNormally(shop, deadline)) << "the answer must still be taken";
}

// An input that fails to read (here a folder, as `torqway-shop < folder`
// gives it) reads as ended: the run ends at once, as at the end of its
// input, instead of trying again for ever.
TEST(IdlePipeWaits, AnInputThatCannotBeReadEndsTheRun) {
  const int folder = ::open(TORQWAY_SOURCE_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0) << std::strerror(errno);
  dialogues::Pipe output = dialogues::makePipe();
  RunningShop shop(folder, output.writeEnd.get());
  ::close(folder);
  output.writeEnd.close();
  ASSERT_GT(shop.pid, 0);
  // It ends in a moment; a shop that tries again for ever uses a processor
  // all the while.
  const auto deadline = Clock::now() + Millis{10000};
  std::size_t total = 0;
  const bool outputEnded = readToTheEnd(output.readEnd.get(), total, deadline);
  const std::optional<Millis> used = testsupport::processorTime(shop.pid);
  ASSERT_TRUE(outputEnded) << "the run did not end; the shop used " << (used ? used->count() : -1)
                           << " ms of processor time";
  EXPECT_TRUE(endsNormally(shop, deadline));
}

} // namespace
} // namespace idle_pipes
