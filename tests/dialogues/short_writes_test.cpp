// SPDX-License-Identifier: MIT
// A write may take fewer bytes than it was offered: the shop must write
// the rest, and lose, double or reorder nothing, whatever the split.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/child_process.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/preloaded.hpp"
#include "tests/support/shop_child.hpp"
#include "tests/support/test_text.hpp"

namespace short_writes {
namespace {

using Millis = std::chrono::milliseconds;

constexpr Millis timeLimit = 3 * testsupport::waitLimit;

struct Transcript {
  const char *name;
};

using testsupport::PrintTo;

class ShortWrites : public testing::TestWithParam<Transcript> {};

// The run's output through writes that the system cuts short, one byte
// taken, or all but one, is the transcript byte for byte, and the run ends
// as it always does.
TEST_P(ShortWrites, LoseNothingOfTheOutput) {
  const std::string name = GetParam().name;
  const std::string transcripts = TORQWAY_SOURCE_DIR "/tests/transcripts/";
  const testsupport::Preloaded library(TORQWAY_SHORT_WRITES_LIBRARY, name, testing::TempDir());
  testsupport::ShopChild shop({.input = testsupport::Stream::File,
                               .output = testsupport::Stream::Pipe,
                               .inputPath = transcripts + name + ".in",
                               .unsetVariables = {"LD_PRELOAD", "TERM"},
                               .setVariables = library.environment()});
  ASSERT_TRUE(shop.started());
  int status = 0;
  const testing::AssertionResult ended =
      shop.waitUntil([&shop] { return shop.exited() && shop.streamEnded(STDOUT_FILENO); },
                     "the shop did not end", timeLimit);
  if (!library.loaded()) {
    GTEST_SKIP() << library.whyNotLoaded();
  }
  ASSERT_TRUE(ended);
  status = *shop.exitStatus();
  EXPECT_EQ(testsupport::describeStatus(status), testsupport::endedNormally);
  const std::string &output = shop.recorded(STDOUT_FILENO);
  const std::string expected = testsupport::readFile(transcripts + name + ".out");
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
