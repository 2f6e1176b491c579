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
#include "tests/support/named_rows.hpp"
#include "tests/support/shop_child.hpp"
#include "tests/support/shop_keys.hpp"
#include "tests/support/shop_texts.hpp"
#include "tests/support/test_text.hpp"

namespace {

using testsupport::Stream;

// When the reader of a Stream::Pipe goes.
enum class ReaderGoes {
  Never,              // or the output is no pipe
  InALongRun,         // the reader takes `readBeforeLeaving` bytes, then goes
  BeforeTheLastScreen // the reader goes while the shop waits for its last answer
};

struct WriteError {
  const char *name;
  Stream output; // standard output
  ReaderGoes readerGoes;
  bool ignoreSigpipe;
  std::string status;
  std::string errors; // standard error, exactly
};

using testsupport::PrintTo;

constexpr std::size_t readBeforeLeaving = 100000;
const std::string typicalRun =
    std::string(TORQWAY_SOURCE_DIR) + "/tests/transcripts/typical-run-rims-tires-camshafts";
// A long run, on a loaded machine; a shop that hangs is given up on sooner
// (tests/support/shop_child.hpp).
constexpr testsupport::Millis readLimit = 3 * testsupport::waitLimit;
constexpr testsupport::Millis endLimit = 2 * testsupport::waitLimit;

class WriteErrors : public testing::TestWithParam<WriteError> {};

TEST_P(WriteErrors, AreReportedOnStandardErrorWithStatus1) {
  const WriteError &c = GetParam();
  // A long run writes far more than a pipe holds; the others are one typical
  // run. The run that waits for its last answer gets it through a pipe.
  std::string input = testsupport::readFile(typicalRun + ".in");
  if (c.readerGoes == ReaderGoes::InALongRun) {
    input.clear();
    for (int pass = 0; pass < 20000; ++pass) {
      input += testsupport::chooseNothing;
    }
    input += testsupport::chooseCheckout;
  }
  const bool answeredAtTheEnd = c.readerGoes == ReaderGoes::BeforeTheLastScreen;
  testsupport::ShopChild shop(
      {.input = answeredAtTheEnd ? Stream::Pipe : Stream::File,
       .output = c.output,
       .errors = Stream::File,
       .inputText = answeredAtTheEnd ? "" : input,
       .ignoredSignals = c.ignoreSigpipe ? std::vector<int>{SIGPIPE} : std::vector<int>{}});
  ASSERT_TRUE(shop.started());
  const std::string &output = shop.recorded(STDOUT_FILENO);
  if (c.readerGoes == ReaderGoes::InALongRun) {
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
  if (c.output == Stream::File) {
    EXPECT_EQ(shop.fileContents(STDOUT_FILENO), testsupport::readFile(typicalRun + ".out"));
  }
}

std::string line(const char *error) { return testsupport::cannotWrite(error) + "\n"; }

const std::string killedBySigpipe = testsupport::killedBy(SIGPIPE);

INSTANTIATE_TEST_SUITE_P(
    Table, WriteErrors,
    testing::Values(WriteError{"a_file_takes_the_whole_run", Stream::File, ReaderGoes::Never, false,
                               "exited with 208", ""},
                    WriteError{"full_device", Stream::DevFull, ReaderGoes::Never, false,
                               "exited with 1", line("No space left on device")},
                    WriteError{"closed_output", Stream::Closed, ReaderGoes::Never, false,
                               "exited with 1", line("Bad file descriptor")},
                    WriteError{"pipe_without_reader", Stream::PipeNoReader, ReaderGoes::Never,
                               false, killedBySigpipe, ""},
                    WriteError{"pipe_without_reader_sigpipe_ignored", Stream::PipeNoReader,
                               ReaderGoes::Never, true, "exited with 1", line("Broken pipe")},
                    WriteError{"reader_leaves_in_a_long_run", Stream::Pipe, ReaderGoes::InALongRun,
                               false, killedBySigpipe, ""},
                    WriteError{"reader_leaves_in_a_long_run_sigpipe_ignored", Stream::Pipe,
                               ReaderGoes::InALongRun, true, "exited with 1", line("Broken pipe")},
                    WriteError{"reader_leaves_before_the_last_screen", Stream::Pipe,
                               ReaderGoes::BeforeTheLastScreen, false, killedBySigpipe, ""},
                    WriteError{"reader_leaves_before_the_last_screen_sigpipe_ignored", Stream::Pipe,
                               ReaderGoes::BeforeTheLastScreen, true, "exited with 1",
                               line("Broken pipe")}),
    testsupport::rowName);

} // namespace
