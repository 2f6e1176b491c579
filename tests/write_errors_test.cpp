// SPDX-License-Identifier: MIT
// Whole runs of the built shop whose standard output cannot be written: a
// full device, a closed descriptor, a pipe whose reader has gone, before the
// run, in the middle of a long run and just before the last screen. The shop
// must say so in one line on standard error and end with status 1, or die
// by SIGPIPE where SIGPIPE has its default action; never end as if all had
// gone well.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/shop_child.hpp"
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

constexpr std::size_t readBeforeLeaving = 100000;
const std::string typicalRun =
    std::string(TORQWAY_SOURCE_DIR) + "/tests/transcripts/typical-run-rims-tires-camshafts";
// A long run, on a loaded machine; a shop that hangs is given up on sooner
// (tests/support/shop_child.hpp).
constexpr testsupport::Millis readLimit = 3 * testsupport::waitLimit;
constexpr testsupport::Millis endLimit = 2 * testsupport::waitLimit;

testsupport::Stream outputFor(Output output) {
  switch (output) {
  case Output::File:
    return testsupport::Stream::File;
  case Output::DevFull:
    return testsupport::Stream::DevFull;
  case Output::Closed:
    return testsupport::Stream::Closed;
  case Output::PipeNoReader:
    return testsupport::Stream::PipeNoReader;
  case Output::PipeReaderLeaves:
  case Output::PipeReaderLeavesAtTheEnd:
    return testsupport::Stream::Pipe;
  }
  return testsupport::Stream::File;
}

class WriteErrors : public testing::TestWithParam<WriteError> {};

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
  const bool answeredAtTheEnd = c.output == Output::PipeReaderLeavesAtTheEnd;
  testsupport::ShopChild shop(
      {.input = answeredAtTheEnd ? testsupport::Stream::Pipe : testsupport::Stream::File,
       .output = outputFor(c.output),
       .errors = testsupport::Stream::File,
       .inputText = answeredAtTheEnd ? "" : input,
       .ignoredSignals = c.ignoreSigpipe ? std::vector<int>{SIGPIPE} : std::vector<int>{}});
  ASSERT_TRUE(shop.started());
  const std::string &output = shop.recorded(STDOUT_FILENO);
  if (c.output == Output::PipeReaderLeaves) {
    shop.readOutputUpTo(STDOUT_FILENO, readBeforeLeaving);
    EXPECT_TRUE(shop.waitUntil(
        [&] { return output.size() >= readBeforeLeaving; },
        "the shop did not write " + std::to_string(readBeforeLeaving) + " bytes", readLimit));
  } else if (answeredAtTheEnd) {
    // The shop has shown its menu and waits; its reader goes, then the answer
    // comes: whatever the shop makes of it, its last screen finds no reader.
    const std::string menuEnd = testsupport::menuEnd(testsupport::farewellRun(TORQWAY_SOURCE_DIR));
    EXPECT_TRUE(shop.waitUntil([&] { return output.find(menuEnd) != std::string::npos; },
                               "the shop did not show [" + testsupport::visible(menuEnd) + "]",
                               readLimit));
  }
  shop.closeOutput(STDOUT_FILENO);
  if (answeredAtTheEnd) {
    shop.feed(testsupport::chooseCheckout); // the shop may already have gone
    shop.closeInput();
  }

  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status, endLimit))
      << "standard error: \"" << testsupport::visible(shop.fileContents(STDERR_FILENO)) << "\"";
  EXPECT_EQ(testsupport::describeStatus(status), c.status);
  EXPECT_EQ(shop.fileContents(STDERR_FILENO), c.errors);
  if (c.output == Output::File) {
    EXPECT_EQ(shop.fileContents(STDOUT_FILENO), testsupport::readFile(typicalRun + ".out"));
  }
}

std::string line(const char *error) { return testsupport::cannotWrite(error) + "\n"; }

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
