// SPDX-License-Identifier: MIT
// Whole runs of the built shop whose standard output cannot be written: a
// full device, a closed descriptor, a pipe whose reader has gone, before the
// run, in the middle of a long run and just before the last screen. The shop
// must say so in one line on standard error and end with status 1, or die
// by SIGPIPE where SIGPIPE has its default action; never end as if all had
// gone well.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/shop_keys.hpp"
#include "tests/support/shop_texts.hpp"
#include "tests/support/test_text.hpp"

namespace {

enum class Output {
  File,                     // a regular file: the run goes well
  DevFull,                  // /dev/full: every write fails with ENOSPC
  Closed,                   // no standard output at all
  PipeNoReader,             // a pipe whose reader has gone before the shop starts
  PipeReaderLeaves,         // the reader takes `readBeforeLeaving` bytes, then goes
  PipeReaderLeavesAtTheEnd, // the reader goes while the shop waits for its last answer
};

struct WriteError {
  const char *name;
  Output output;
  bool ignoreSigpipe;
  std::string status;
  std::string errors; // standard error, exactly
};

void PrintTo(const WriteError &param, std::ostream *out) { *out << param.name; }

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

FilePointer fileHolding(const std::string &text) {
  FilePointer file(std::tmpfile(), std::fclose);
  if (file) {
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
  }
  return file;
}

std::string contentsOf(std::FILE *file) {
  std::rewind(file);
  std::string text;
  std::array<char, 4096> block{};
  for (std::size_t got = 0; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
    text.append(block.data(), got);
  }
  return text;
}

using Clock = std::chrono::steady_clock;

// How long a read waits for the shop's output: the whole limit, and, once the
// shop has written something, how long it may then stay quiet. A shop that
// waits for input writes nothing more, so a wait for text it will not show
// ends soon after it has gone quiet, not at the limit a loaded machine needs.
constexpr auto readLimit = std::chrono::seconds(30);
constexpr auto quietLimit = std::chrono::seconds(5);

// Reads from the pipe until `wanted` bytes or the given text has come; says
// why, with the last of what it saw, when they do not.
testing::AssertionResult readUntil(int fd, std::size_t wanted, const std::string &text = "") {
  std::string seen;
  std::array<char, 4096> block{};
  const auto started = Clock::now();
  auto lastByte = started;
  while (seen.size() < wanted && (text.empty() || seen.find(text) == std::string::npos)) {
    const auto now = Clock::now();
    const auto until =
        seen.empty() ? started + readLimit : std::min(started + readLimit, lastByte + quietLimit);
    if (now >= until) {
      return testing::AssertionFailure()
             << "waited " << std::chrono::duration_cast<std::chrono::seconds>(now - started).count()
             << " s for "
             << (text.empty() ? std::to_string(wanted) + " bytes"
                              : "\"" + testsupport::visible(text) + "\"")
             << "; the shop wrote " << seen.size() << " bytes, then nothing for "
             << std::chrono::duration_cast<std::chrono::seconds>(now - lastByte).count()
             << " s; the last of them: \"" << testsupport::visibleEnd(seen) << "\"";
    }
    pollfd ready{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    if (::poll(&ready, 1, static_cast<int>(left) + 1) <= 0) {
      continue;
    }
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return testing::AssertionFailure()
             << "the shop's output ended after " << seen.size() << " bytes, before "
             << (text.empty() ? std::to_string(wanted) + " bytes"
                              : "\"" + testsupport::visible(text) + "\"")
             << "; the last of them: \"" << testsupport::visibleEnd(seen) << "\"";
    }
    seen.append(block.data(), static_cast<std::size_t>(got));
    lastByte = Clock::now();
  }
  return testing::AssertionSuccess();
}

constexpr std::size_t readBeforeLeaving = 100000;
const std::string typicalRun =
    std::string(TORQWAY_SOURCE_DIR) + "/tests/transcripts/typical-run-rims-tires-camshafts";

class WriteErrors : public testing::TestWithParam<WriteError> {
protected:
  void SetUp() override { previousSigpipe_ = std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { std::signal(SIGPIPE, previousSigpipe_); }

private:
  void (*previousSigpipe_)(int) = SIG_DFL;
};

TEST_P(WriteErrors, AreReportedOnStandardErrorWithStatus1) {
  const WriteError &c = GetParam();
  // A long run writes far more than a pipe holds; the others are one typical
  // run. The run that waits for its last answer gets it through a pipe.
  std::string input = testsupport::readFile(typicalRun + ".in");
  if (c.output == Output::PipeReaderLeaves) {
    input.clear();
    for (int pass = 0; pass < 20000; ++pass) {
      input += testsupport::chooseNothing;
    }
    input += testsupport::chooseCheckout;
  }
  const FilePointer inputFile = fileHolding(input);
  const FilePointer outputFile(std::tmpfile(), std::fclose);
  const FilePointer errorFile(std::tmpfile(), std::fclose);
  ASSERT_TRUE(inputFile && outputFile && errorFile);

  std::array<int, 2> outputPipe{-1, -1};
  std::array<int, 2> inputPipe{-1, -1};
  const bool outputIsPipe = c.output == Output::PipeNoReader ||
                            c.output == Output::PipeReaderLeaves ||
                            c.output == Output::PipeReaderLeavesAtTheEnd;
  if (outputIsPipe) {
    ASSERT_EQ(::pipe2(outputPipe.data(), O_CLOEXEC), 0) << std::strerror(errno);
  }
  if (c.output == Output::PipeReaderLeavesAtTheEnd) {
    ASSERT_EQ(::pipe2(inputPipe.data(), O_CLOEXEC), 0) << std::strerror(errno);
  }
  if (c.output == Output::PipeNoReader) {
    ::close(outputPipe[0]);
    outputPipe[0] = -1;
  }

  // Whatever the loader adds to the shop's process (LD_PRELOAD: libfaketime
  // under reprotest, say) runs there before the shop and takes the lowest
  // free descriptor for a file of its own: with standard output closed, that
  // is descriptor 1, and the shop would write into that file. A shop started
  // without it has no descriptor 1 at all.
  std::vector<std::string> environment =
      c.output == Output::Closed
          ? testsupport::environmentWithout({"LD_PRELOAD", "LD_AUDIT", "DYLD_INSERT_LIBRARIES"})
          : testsupport::environmentWithout({});
  const std::vector<char *> environmentPointers = testsupport::pointersTo(environment);
  std::string program = TORQWAY_SHOP_PATH;
  std::array<char *, 2> arguments{program.data(), nullptr};

  // Forked, not started with testsupport::spawnInGroup: each case gives the
  // child its standard output in a way of its own (none at all, /dev/full),
  // and SIGPIPE ignored or not, where spawnInGroup always gives it its default
  // action.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << std::strerror(errno);
  if (pid == 0) {
    ::dup2(inputPipe[0] >= 0 ? inputPipe[0] : ::fileno(inputFile.get()), STDIN_FILENO);
    switch (c.output) {
    case Output::File:
      ::dup2(::fileno(outputFile.get()), STDOUT_FILENO);
      break;
    case Output::DevFull: {
      const int full = ::open("/dev/full", O_WRONLY);
      ::dup2(full, STDOUT_FILENO);
      break;
    }
    case Output::Closed:
      ::close(STDOUT_FILENO);
      break;
    default:
      ::dup2(outputPipe[1], STDOUT_FILENO);
      break;
    }
    ::dup2(::fileno(errorFile.get()), STDERR_FILENO);
    ::signal(SIGPIPE, c.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    // In a cross build this path is a script that runs the shop under the
    // build's emulator.
    ::execve(program.c_str(), arguments.data(), environmentPointers.data());
    ::_exit(127);
  }
  if (outputPipe[1] >= 0) {
    ::close(outputPipe[1]);
  }
  if (inputPipe[0] >= 0) {
    ::close(inputPipe[0]);
  }
  if (c.output == Output::PipeReaderLeaves) {
    EXPECT_TRUE(readUntil(outputPipe[0], readBeforeLeaving));
  } else if (c.output == Output::PipeReaderLeavesAtTheEnd) {
    // The shop has shown its menu and waits; its reader goes, then the answer
    // comes: whatever the shop makes of it, its last screen finds no reader.
    EXPECT_TRUE(readUntil(outputPipe[0], std::string::npos,
                          testsupport::menuEnd(testsupport::farewellRun(TORQWAY_SOURCE_DIR))));
  }
  if (outputPipe[0] >= 0) {
    ::close(outputPipe[0]);
  }
  if (inputPipe[1] >= 0) {
    const ssize_t written = ::write(inputPipe[1], testsupport::chooseCheckout.data(),
                                    testsupport::chooseCheckout.size());
    (void)written; // the shop may already have gone
    ::close(inputPipe[1]);
  }

  int status = 0;
  const auto endLimit = std::chrono::seconds(20);
  const auto deadline = Clock::now() + endLimit;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the shop did not end within " << endLimit.count()
           << " s of its last input; standard error: \""
           << testsupport::visible(contentsOf(errorFile.get())) << "\"";
  }
  EXPECT_EQ(testsupport::describeStatus(status), c.status);
  EXPECT_EQ(contentsOf(errorFile.get()), c.errors);
  if (c.output == Output::File) {
    EXPECT_EQ(contentsOf(outputFile.get()), testsupport::readFile(typicalRun + ".out"));
  }
}

std::string line(const char *error) {
  return std::string("torqway-shop: cannot write to standard output: ") + error + "\n";
}

const std::string killedBySigpipe = testsupport::killedBy(SIGPIPE);

INSTANTIATE_TEST_SUITE_P(
    Table, WriteErrors,
    testing::Values(
        WriteError{"a_file_takes_the_whole_run", Output::File, false, "exited with 208", ""},
        WriteError{"full_device", Output::DevFull, false, "exited with 1",
                   line("No space left on device")},
        WriteError{"closed_output", Output::Closed, false, "exited with 1",
                   line("Bad file descriptor")},
        WriteError{"pipe_without_reader", Output::PipeNoReader, false, killedBySigpipe, ""},
        WriteError{"pipe_without_reader_sigpipe_ignored", Output::PipeNoReader, true,
                   "exited with 1", line("Broken pipe")},
        WriteError{"reader_leaves_in_a_long_run", Output::PipeReaderLeaves, false, killedBySigpipe,
                   ""},
        WriteError{"reader_leaves_in_a_long_run_sigpipe_ignored", Output::PipeReaderLeaves, true,
                   "exited with 1", line("Broken pipe")},
        WriteError{"reader_leaves_before_the_last_screen", Output::PipeReaderLeavesAtTheEnd, false,
                   killedBySigpipe, ""},
        WriteError{"reader_leaves_before_the_last_screen_sigpipe_ignored",
                   Output::PipeReaderLeavesAtTheEnd, true, "exited with 1", line("Broken pipe")}),
    [](const testing::TestParamInfo<WriteError> &info) { return std::string(info.param.name); });

} // namespace
