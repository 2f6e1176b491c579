// SPDX-License-Identifier: MIT
// How the shop's output reaches a pipe: every byte through a non-blocking
// pipe that is read slowly, in large blocks counted by the system, and with
// the form feed between screens whatever TERM says.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
#include <thread>
#include <vector>

#include "tests/dialogues/shop_process.hpp"
#include "tests/support/test_text.hpp"

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr Millis timeLimit{60000};
constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

struct IoCounts {
  unsigned long readCalls = 0;
  unsigned long writeCalls = 0;
};

// The system's count of a process's read and write calls; it stays readable
// while the process is a zombie, so the whole run is counted.
std::optional<IoCounts> ioCounts(pid_t pid) {
  std::ifstream accounting("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  unsigned long value = 0;
  std::optional<unsigned long> reads;
  std::optional<unsigned long> writes;
  while (accounting >> key >> value) {
    if (key == "syscr:") {
      reads = value;
    } else if (key == "syscw:") {
      writes = value;
    }
  }
  if (!reads || !writes) {
    return std::nullopt;
  }
  return IoCounts{*reads, *writes};
}

struct FinishedRun {
  bool ended = false;
  int status = 0;
  std::string output;
  std::optional<IoCounts> io;
};

struct Reader {
  std::size_t chunk = std::size_t{64} * 1024;
  Millis pauseAfterEachRead{0};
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
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TERM=", 5) != 0) {
      entries.emplace_back(*entry);
    }
  }
  if (term) {
    entries.push_back("TERM=" + *term);
  }
  return entries;
}

// Runs the shop with standard input from `input` and standard output a pipe
// that this process reads as `reader` says, then counts its calls.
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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> environment = environmentWithTerm(term);
  std::vector<char *> environmentPointers;
  environmentPointers.reserve(environment.size() + 1);
  for (std::string &entry : environment) {
    environmentPointers.push_back(entry.data());
  }
  environmentPointers.push_back(nullptr);
  std::string program = dialogues::builtShop();
  std::array<char *, 2> arguments{program.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(),
                                 environmentPointers.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failed != 0) {
    ::close(out[0]);
    ADD_FAILURE() << "posix_spawn " << program << ": " << std::strerror(failed);
    return run;
  }

  const auto deadline = Clock::now() + timeLimit;
  std::vector<char> block(reader.chunk);
  while (Clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    const ssize_t got = ::read(out[0], block.data(), block.size());
    if (got == 0 || (got < 0 && errno != EINTR)) {
      break;
    }
    if (got > 0) {
      run.output.append(block.data(), static_cast<std::size_t>(got));
      if (reader.pauseAfterEachRead.count() > 0) {
        std::this_thread::sleep_for(reader.pauseAfterEachRead);
      }
    }
  }
  ::close(out[0]);
  // Waits for the end without reaping, so the counts can still be read.
  siginfo_t info{};
  while (Clock::now() < deadline) {
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      run.ended = true;
      run.io = ioCounts(pid);
      break;
    }
    std::this_thread::sleep_for(Millis{1});
  }
  if (!run.ended) {
    ::kill(-pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = status;
  return run;
}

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
           << "the shop did not end within " << timeLimit.count() << " ms";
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
  const std::string input = repeated("9\n", 3000);
  const InputFile quick(input);
  const FinishedRun expected = runShop(quick.descriptor(), false, Reader{});
  ASSERT_TRUE(endedNormally(expected));
  ASSERT_GT(expected.output.size(), std::size_t{600} * 1024);

  const InputFile slow(input);
  const FinishedRun run =
      runShop(slow.descriptor(), true, Reader{.chunk = 4096, .pauseAfterEachRead = Millis{1}});
  EXPECT_TRUE(endedNormally(run));
  EXPECT_EQ(run.output.size(), expected.output.size());
  EXPECT_TRUE(run.output == expected.output)
      << "the output through the non-blocking pipe differs from the output of the same run "
         "through a blocking one";
}

// Scripts get their output in large blocks and have their input taken in
// large blocks: at most 32 calls per MiB each way (64 KiB blocks make 16).
// The calls of a run that moves almost nothing (start-up, the loader) are
// taken off, so only the calls that the bytes cost are counted.
TEST(PipeDelivery, ALongScriptedRunReadsAndWritesInLargeBlocks) {
  const InputFile tiny("4\n");
  const FinishedRun baseline = runShop(tiny.descriptor(), false, Reader{});
  ASSERT_TRUE(endedNormally(baseline));
  if (!baseline.io) {
    GTEST_SKIP() << "this system does not count a process's read and write calls (/proc/PID/io)";
  }
  // Many menu passes for a long output, then megabytes of blanks that the
  // next read skips: a long input that writes nothing.
  const std::string input = repeated("9\n", 20000) + std::string(3 * mebibyte, ' ');
  const InputFile script(input);
  const FinishedRun run = runShop(script.descriptor(), false, Reader{});
  ASSERT_TRUE(endedNormally(run));
  ASSERT_TRUE(run.io.has_value());
  const double mebibytesRead = static_cast<double>(input.size() - 2) / mebibyte;
  const double mebibytesWritten =
      static_cast<double>(run.output.size() - baseline.output.size()) / mebibyte;
  ASSERT_GT(mebibytesWritten, 4.0);
  const unsigned long reads = run.io->readCalls - baseline.io->readCalls;
  const unsigned long writes = run.io->writeCalls - baseline.io->writeCalls;
  constexpr double callsPerMebibyte = 32;
  constexpr double slack = 4; // the final read that meets the end, the last part-block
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
  const InputFile input("4\n");
  const FinishedRun run = runShop(input.descriptor(), false, Reader{}, GetParam().term);
  ASSERT_TRUE(endedNormally(run));
  const std::string expected =
      testsupport::readFile(TORQWAY_SOURCE_DIR "/tests/transcripts/farewell-nothing-bought.out");
  EXPECT_EQ(testsupport::visible(run.output), testsupport::visible(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, TermOnPipes,
                         testing::Values(TermOnPipe{"dumb", "dumb"}, TermOnPipe{"unset", {}},
                                         TermOnPipe{"empty", ""}, TermOnPipe{"xterm", "xterm"}),
                         [](const testing::TestParamInfo<TermOnPipe> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
