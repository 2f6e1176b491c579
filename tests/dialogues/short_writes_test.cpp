// SPDX-License-Identifier: MIT
// A write may take fewer bytes than it was offered: the shop must write
// the rest, and lose, double or reorder nothing, whatever the split.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/dialogues/shop_process.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/preloaded.hpp"
#include "tests/support/test_text.hpp"

namespace short_writes {
namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One limit covers both phases of a run: the deadline computed from it bounds reading the output
// and then waiting for the exit.
constexpr Millis timeLimit{30000};

struct Transcript {
  const char *name;
};

// GoogleTest finds this by argument-dependent lookup and shows the transcript's name in reports
// instead of the raw bytes of the struct.
void PrintTo(const Transcript &param, std::ostream *out) { *out << param.name; }

class ShortWrites : public testing::TestWithParam<Transcript> {};

// The run's output through writes that the system cuts short, one byte
// taken, or all but one, is the transcript byte for byte, and the run ends
// as it always does.
TEST_P(ShortWrites, LoseNothingOfTheOutput) {
  const std::string name = GetParam().name;
  const std::string transcripts = TORQWAY_SOURCE_DIR "/tests/transcripts/";
  const testsupport::Preloaded library(TORQWAY_SHORT_WRITES_LIBRARY, name, testing::TempDir());
  const int input = ::open((transcripts + name + ".in").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0) << "cannot open the transcript's input: " << std::strerror(errno);
  std::array<int, 2> out{-1, -1};
  ASSERT_EQ(::pipe2(out.data(), O_CLOEXEC), 0) << std::strerror(errno);
  // Inherited values are dropped before the library's own variables are appended, so no outside
  // LD_PRELOAD reaches the shop.
  std::vector<std::string> environment = testsupport::environmentWithout({"LD_PRELOAD", "TERM"});
  for (const auto &[variable, value] : library.environment()) {
    std::string entry = variable;
    entry += '=';
    entry += value;
    environment.push_back(std::move(entry));
  }
  // Stays -1 if the spawn throws. The reading loop is then skipped and the descriptors are still
  // closed before ASSERT_GT ends the test.
  pid_t pid = -1;
  try {
    pid = testsupport::spawnInGroup({dialogues::builtShop()},
                                    {{input, STDIN_FILENO}, {out[1], STDOUT_FILENO}}, environment);
  } catch (const std::system_error &error) {
    ADD_FAILURE() << error.what();
  }
  ::close(input);
  ::close(out[1]);
  std::string output;
  const auto deadline = Clock::now() + timeLimit;
  std::array<char, 65536> block{};
  while (pid > 0 && Clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    // Waits at most 100 ms, so the deadline is checked again even while the shop is silent. A
    // timeout (0) and an interrupted poll (-1) both just go round again.
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    const ssize_t got = ::read(out[0], block.data(), block.size());
    // A result of 0 is the end of the output. It can only come because this process closed its own
    // copy of the write end above.
    if (got == 0 || (got < 0 && errno != EINTR)) {
      break;
    }
    if (got > 0) {
      output.append(block.data(), static_cast<std::size_t>(got));
    }
  }
  ::close(out[0]);
  ASSERT_GT(pid, 0);
  int status = 0;
  bool ended = false;
  // The output can end before the process does, so the exit is polled separately, without
  // blocking, until the same deadline.
  while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < deadline) {
    std::this_thread::sleep_for(Millis{5});
  }
  // Killing and reaping come before the assertions below, which may leave the test early and would
  // otherwise leave the shop running.
  if (!ended) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // Without the library no write was split, so a matching output would prove nothing: the test
  // skips instead of passing.
  if (!library.loaded()) {
    GTEST_SKIP() << library.whyNotLoaded();
  }
  ASSERT_TRUE(ended) << "the shop did not end within " << timeLimit.count() << " ms";
  EXPECT_EQ(testsupport::describeStatus(status), testsupport::endedNormally);
  const std::string expected = testsupport::readFile(transcripts + name + ".out");
  // Comparing the sizes on their own tells lost or doubled bytes from changed ones.
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "the output differs from the transcript: ["
                                  << testsupport::visible(output) << "]";
}

INSTANTIATE_TEST_SUITE_P(Table, ShortWrites,
                         testing::Values(Transcript{"receipt-33-camshafts"},
                                         Transcript{"farewell-nothing-bought"},
                                         Transcript{"rims-tires-rims-tires"}),
                         [](const testing::TestParamInfo<Transcript> &info) {
                           // GoogleTest allows no dashes in test names: "receipt-33-camshafts"
                           // becomes "receipt_33_camshafts".
                           std::string name = info.param.name;
                           for (char &c : name) {
                             c = c == '-' ? '_' : c;
                           }
                           return name;
                         });

} // namespace
} // namespace short_writes
