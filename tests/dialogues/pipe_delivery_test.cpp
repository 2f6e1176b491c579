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

#include "tests/dialogues/shop_process.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/shop_keys.hpp"
#include "tests/support/shop_texts.hpp"
#include "tests/support/test_text.hpp"

namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr Millis timeLimit{60000};
// A shop that writes nothing for this long hangs: the run gives up then.
constexpr Millis quietLimit{10000};
constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

struct FinishedRun {
  bool ended = false;
  bool wentQuiet = false;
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

// A file that holds the shop's standard input; deleted when closed.
struct InputFile {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file{std::tmpfile(), &std::fclose};

  explicit InputFile(const std::string &text) {
    if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fflush(file.get()) != 0) {
      ADD_FAILURE() << "cannot write the input file: " << std::strerror(errno);
    }
    std::rewind(file.get());
  }
  [[nodiscard]] int descriptor() const { return file ? ::fileno(file.get()) : -1; }
};

// The environment with TERM set as given (none: unset).
std::vector<std::string> environmentWithTerm(const std::optional<std::string> &term) {
  std::vector<std::string> entries = testsupport::environmentWithout({"TERM"});
  if (term) {
    entries.push_back("TERM=" + *term);
  }
  return entries;
}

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

// Waits for the shop's end until the deadline, then kills it with all it
// started; true when it ended on its own.
bool reap(pid_t pid, Clock::time_point deadline, int &status) {
  while (Clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return true;
    }
    std::this_thread::sleep_for(Millis{1});
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

// Runs the shop with standard input from `input` and standard output a pipe
// that this process reads as `reader` says.
FinishedRun runShop(int input, bool nonBlockingOutput, const Reader &reader,
                    const std::optional<std::string> &term = "xterm") {
  FinishedRun run;
  std::array<int, 2> out{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return run;
  }
  if (nonBlockingOutput) {
    ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK);
  }
  pid_t pid = 0;
  try {
    pid = testsupport::spawnInGroup({dialogues::builtShop()},
                                    {{input, STDIN_FILENO}, {out[1], STDOUT_FILENO}},
                                    environmentWithTerm(term));
  } catch (const std::system_error &error) {
    ::close(out[0]);
    ::close(out[1]);
    ADD_FAILURE() << error.what();
    return run;
  }
  ::close(out[1]);
  run.pipeCapacity = pipeCapacity(out[0]);

  auto deadline = Clock::now() + timeLimit;
  auto lastByte = Clock::now();
  std::vector<char> block(reader.chunk);
  auto nextCount = reader.countAtOutput.begin();
  while (Clock::now() < deadline) {
    if (Clock::now() - lastByte >= quietLimit) {
      run.wentQuiet = true;
      deadline = Clock::now(); // no use waiting for its end either
      break;
    }
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    lastByte = Clock::now();
    const ssize_t got = ::read(out[0], block.data(), block.size());
    if (got == 0 || (got < 0 && errno != EINTR)) {
      break;
    }
    if (got > 0) {
      run.output.append(block.data(), static_cast<std::size_t>(got));
      for (; nextCount != reader.countAtOutput.end() && run.output.size() >= *nextCount;
           ++nextCount) {
        run.counts.push_back(testsupport::ioAccounting(pid));
      }
      if (reader.pauseAfterEachRead.count() > 0) {
        std::this_thread::sleep_for(reader.pauseAfterEachRead);
      }
    }
  }
  ::close(out[0]);
  run.ended = reap(pid, deadline, run.status);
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
    return testing::AssertionFailure()
           << (run.wentQuiet ? "the shop wrote nothing for " + std::to_string(quietLimit.count())
                             : "the shop did not end within " + std::to_string(timeLimit.count()))
           << " ms and was killed, after " << run.output.size() << " bytes; the last of them: \""
           << testsupport::visibleEnd(run.output) << "\"";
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
  const InputFile quick(input);
  const FinishedRun expected = runShop(quick.descriptor(), false, Reader{});
  ASSERT_TRUE(endedNormally(expected));
  ASSERT_GT(expected.output.size(), std::size_t{600} * 1024);

  const InputFile slow(input);
  const FinishedRun run =
      runShop(slow.descriptor(), true,
              Reader{.chunk = 4096, .pauseAfterEachRead = Millis{1}, .countAtOutput = {}});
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
  const InputFile script(input);
  const std::size_t early = 256 * std::size_t{1024};
  const std::size_t late = 4 * mebibyte;
  const FinishedRun run =
      runShop(script.descriptor(), false, Reader{.countAtOutput = {early, late}});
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

void PrintTo(const TermOnPipe &param, std::ostream *out) { *out << param.name; }

class TermOnPipes : public testing::TestWithParam<TermOnPipe> {};

// TERM concerns only a terminal: to a pipe the screens are always separated
// by a form feed, byte for byte as in the transcript.
TEST_P(TermOnPipes, LeaveTheFormFeedBetweenScreens) {
  const InputFile input{std::string(testsupport::chooseCheckout)};
  const FinishedRun run = runShop(input.descriptor(), false, Reader{}, GetParam().term);
  ASSERT_TRUE(endedNormally(run));
  const std::string expected = testsupport::farewellRun(TORQWAY_SOURCE_DIR).output;
  EXPECT_EQ(testsupport::visible(run.output), testsupport::visible(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, TermOnPipes,
                         testing::Values(TermOnPipe{"dumb", "dumb"}, TermOnPipe{"unset", {}},
                                         TermOnPipe{"empty", ""}, TermOnPipe{"xterm", "xterm"}),
                         [](const testing::TestParamInfo<TermOnPipe> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
