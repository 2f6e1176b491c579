// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "number_entry_properties.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/test_text.hpp"

namespace {

using console::ReadResult;
using entry_properties::findViolation;
using entry_properties::Readers;

namespace fs = std::filesystem;

// Tests the number entry check from three sides: its reference arithmetic against known
// remainders, the real readers on stored input files, and broken readers that it has to report.
// findViolation returns an empty string when everything agrees, so the stored files must give one
// and the broken readers must not. Each broken reader calls the real one and spoils one behaviour,
// and each case pairs it with the real reader of the other kind. filesIn gathers the stored inputs
// without descending into subdirectories, and returns an empty list for a directory that does not
// exist.
std::vector<fs::path> filesIn(const fs::path &directory, const std::string &extension = "") {
  std::vector<fs::path> files;
  if (fs::is_directory(directory)) {
    for (const auto &entry : fs::directory_iterator(directory)) {
      if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension)) {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

struct ReferenceCase {
  const char *digits;
  std::uint64_t modulo64;
};

class EntryReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(EntryReference, TakesTheNumberModulo2To64) {
  EXPECT_EQ(entry_properties::referenceModulo64(GetParam().digits), GetParam().modulo64);
}

// 18446744073709551621 is 2^64 + 5, so 5 remains; the row before it, 2^64 - 1, is the largest
// value that does not wrap.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryReference,
    testing::Values(ReferenceCase{"0", 0}, ReferenceCase{"007", 7},
                    ReferenceCase{"4294967296", 4294967296U},
                    ReferenceCase{"12345678901", 12345678901U},
                    ReferenceCase{"18446744073709551615", 18446744073709551615U},
                    ReferenceCase{"18446744073709551621", 5},
                    // 10^70 - 1 is -1 modulo 2^64.
                    ReferenceCase{"9999999999999999999999999999999999999999999999999999999999999999"
                                  "999999",
                                  18446744073709551615U},
                    // 10^64 and every further power of ten are 0 modulo 2^64.
                    ReferenceCase{"1000000000000000000000000000000000000000000000000000000000000000"
                                  "0000000003",
                                  3}));

// The seeds of the fuzzer, every transcript input and every input the fuzzer
// has ever found a fault with (regressions/) must keep all the properties.
TEST(NumberEntryProperties, HoldOnEverySeedAndEveryFinding) {
  const fs::path source = TORQWAY_SOURCE_DIR;
  std::vector<fs::path> inputs = filesIn(source / "tests/fuzz/corpus");
  // Without this check a wrong source path would leave the loop below with nothing to test, and
  // the test would pass.
  ASSERT_FALSE(inputs.empty()) << "no seed corpus in " << source / "tests/fuzz/corpus";
  for (const fs::path &file : filesIn(source / "tests/transcripts", ".in")) {
    inputs.push_back(file);
  }
  // This directory may be missing or empty; then nothing is added.
  for (const fs::path &file : filesIn(source / "tests/fuzz/regressions")) {
    inputs.push_back(file);
  }
  for (const fs::path &file : inputs) {
    EXPECT_EQ(findViolation(testsupport::readFile(file)), "") << file;
  }
}

// Readers that are wrong in one way each: the check must catch every one.
ReadResult countOffByOne(console::InputBuffer &in, std::uint32_t &target) {
  const ReadResult result = console::readCount(in, target);
  if (result == ReadResult::Number) {
    // The 12 that opens the test input is stored as 13, so the very first read differs from the
    // reference.
    ++target;
  }
  return result;
}

// After 12 this also takes the 'a', so 3 bytes are consumed where the reference expects 2.
ReadResult countTakingOneMore(console::InputBuffer &in, std::uint32_t &target) {
  const ReadResult result = console::readCount(in, target);
  if (result == ReadResult::Number) {
    (void)in.take();
  }
  return result;
}

// Caught only when the count reader meets junk. With pieces of one byte it reads 12, -7 and the
// end; with pieces of two the answer reader goes first, so "abc def" falls to this one.
ReadResult countZeroingOnJunk(console::InputBuffer &in, std::uint32_t &target) {
  const ReadResult result = console::readCount(in, target);
  if (result == ReadResult::NotANumber) {
    target = 0;
  }
  return result;
}

// With pieces of one byte the count reader is the one that reaches the end, so this shows up in
// the extra reads made after it.
ReadResult answerHidingTheEnd(console::InputBuffer &in, std::int32_t &target) {
  const ReadResult result = console::readAnswer(in, target);
  return result == ReadResult::EndOfInput ? ReadResult::NotANumber : result;
}

ReadResult answerKeepingTheJunkLine(console::InputBuffer &in, std::int32_t &target) {
  const int next = in.peek();
  // Signs, digits, spaces, line feeds and the end go on to the real reader, so the two differ only
  // where junk comes first. At "abc def" one byte is taken, leaving the position at 3 instead of
  // 10, just past the line feed.
  if (next != console::InputBuffer::END_OF_INPUT && next != '-' && next != '+' &&
      (next < '0' || next > '9') && next != ' ' && next != '\n') {
    (void)in.take(); // drops one character of the junk instead of its whole line
    return ReadResult::NotANumber;
  }
  return console::readAnswer(in, target);
}

struct BrokenCase {
  const char *name;
  Readers readers;
};

using testsupport::PrintTo;

class BrokenReader : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenReader, IsCaught) {
  // Holds a number, junk right behind it, a signed number, junk after a space, a blank line and
  // trailing spaces, so that every broken reader meets the case it gets wrong.
  const std::string input = "12abc def\n-7 x\n\n   ";
  // The real readers must pass on the same input first, or a violation below would prove nothing
  // about the broken one.
  EXPECT_EQ(findViolation(input), "");
  EXPECT_NE(findViolation(input, GetParam().readers), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenReader,
    testing::Values(BrokenCase{"value_off_by_one", {countOffByOne, console::readAnswer}},
                    BrokenCase{"takes_the_stop_character",
                               {countTakingOneMore, console::readAnswer}},
                    BrokenCase{"stores_on_junk", {countZeroingOnJunk, console::readAnswer}},
                    BrokenCase{"end_reported_as_junk", {console::readCount, answerHidingTheEnd}},
                    BrokenCase{"junk_line_kept", {console::readCount, answerKeepingTheJunkLine}}),
    testsupport::rowName);

} // namespace
