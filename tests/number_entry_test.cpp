// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console_io.hpp"
#include "console/key_from_input.hpp"
#include "console/key_sequence.hpp"
#include "console/number_entry.hpp"
#include "tests/support/memory_console.hpp"
#include "tests/support/named_rows.hpp"

namespace {

using console::ReadResult;
using memoryconsole::TextInput;

// Put into a target before a read, so a read that must not store anything can be seen to have left
// it alone. No row may use 777 as its typed number, or the two outcomes would look alike.
constexpr std::uint32_t untouched = 777;

// One typed text and what both readers make of it. They must agree on the result and on what stays
// unread; only the type of the stored number differs.
struct EntryCase {
  // Becomes part of the test's name through the lambda at the end of the table, so it must be
  // unique there and hold only letters, digits and underscores.
  const char *name;
  std::string input;
  ReadResult result;
  std::uint32_t count; // what readCount leaves in a target that held 777
  std::int32_t answer; // what readAnswer leaves in a target that held 777
  std::string left;    // the input still unread afterwards
};

using testsupport::PrintTo;

class NumberEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(NumberEntry, ReadsAsTheEntryRulesSay) {
  const EntryCase &c = GetParam();
  {
    // Each reader gets its own copy of the text, because reading uses it up.
    TextInput in(c.input);
    std::uint32_t target = untouched;
    EXPECT_EQ(console::readCount(in.buffer(), target), c.result);
    EXPECT_EQ(target, c.count);
    EXPECT_EQ(in.rest(), c.left);
  }
  {
    TextInput in(c.input);
    auto target = static_cast<std::int32_t>(untouched);
    EXPECT_EQ(console::readAnswer(in.buffer(), target), c.result);
    EXPECT_EQ(target, c.answer);
    EXPECT_EQ(in.rest(), c.left);
  }
}

using enum ReadResult;
// 777 fits a signed 32-bit integer, so the cast keeps its value.
constexpr auto untouchedAnswer = static_cast<std::int32_t>(untouched);

INSTANTIATE_TEST_SUITE_P(
    Table, NumberEntry,
    testing::Values(
        EntryCase{"line_break_stays", "3\n", Number, 3, 3, "\n"},
        EntryCase{"blanks_and_empty_lines_skipped", " \t\n\n\r\n\v\f  42\nnext", Number, 42, 42,
                  "\nnext"},
        EntryCase{"plus_sign", "+7\n", Number, 7, 7, "\n"},
        EntryCase{"leading_zeros", "007\n", Number, 7, 7, "\n"},
        EntryCase{"minus_zero", "-0\n", Number, 0, 0, "\n"},
        EntryCase{"blank_after_sign", "- 5\n", Number, 4294967291U, -5, "\n"},
        EntryCase{"line_breaks_after_sign", "-\n\n5\n", Number, 4294967291U, -5, "\n"},
        EntryCase{"minus_one", "-1\n", Number, 4294967295U, -1, "\n"},
        EntryCase{"top_of_range", "4294967295\n", Number, 4294967295U, -1, "\n"},
        EntryCase{"wraps_at_2_to_32", "4294967296\n", Number, 0, 0, "\n"},
        EntryCase{"wraps_past_2_to_32", "4294967297\n", Number, 1, 1, "\n"},
        EntryCase{"low_32_bits", "12345678901\n", Number, 3755744309U, -539222987, "\n"},
        EntryCase{"signed_reading", "3000000000\n", Number, 3000000000U, -1294967296, "\n"},
        // 2^64 + 5 and 2^64 - 1: the accumulator wraps modulo 2^64 first.
        EntryCase{"wraps_modulo_2_to_64", "18446744073709551621\n", Number, 5, 5, "\n"},
        EntryCase{"minus_2_to_64_minus_1", "-18446744073709551615\n", Number, 1, 1, "\n"},
        EntryCase{"digits_then_letters", "12abc\n", Number, 12, 12, "abc\n"},
        EntryCase{"no_hexadecimal", "0x1A\n", Number, 0, 0, "x1A\n"},
        EntryCase{"no_fraction", "1.5\n", Number, 1, 1, ".5\n"},
        EntryCase{"number_at_end_of_input", "  9", Number, 9, 9, ""},
        EntryCase{"two_on_one_line", "1 3\n", Number, 1, 1, " 3\n"},
        EntryCase{"junk_line_discarded", "abc def\n5\n", NotANumber, untouched, untouchedAnswer,
                  "5\n"},
        EntryCase{"junk_at_end_without_line_break", "  xyz", NotANumber, untouched, untouchedAnswer,
                  ""},
        EntryCase{"sign_without_digits", "-x\n7\n", NotANumber, untouched, untouchedAnswer, "7\n"},
        EntryCase{"sign_then_blank_line_then_junk", "+\n\nq\n7\n", NotANumber, untouched,
                  untouchedAnswer, "7\n"},
        EntryCase{"double_sign", "--5\n", NotANumber, untouched, untouchedAnswer, ""},
        EntryCase{"crlf_junk_line", "no\r\n2\r\n", NotANumber, untouched, untouchedAnswer, "2\r\n"},
        EntryCase{"nul_and_high_bytes", std::string("\0\xff\n4\n", 5), NotANumber, untouched,
                  untouchedAnswer, "4\n"},
        EntryCase{"empty_input", "", EndOfInput, untouched, untouchedAnswer, ""},
        EntryCase{"only_whitespace", " \n\t\n", EndOfInput, untouched, untouchedAnswer, ""},
        EntryCase{"sign_then_end", "-", EndOfInput, untouched, untouchedAnswer, ""},
        EntryCase{"sign_blank_then_end", "+  \n", EndOfInput, untouched, untouchedAnswer, ""}),
    testsupport::rowName);

// The 42 digits are far more than the 20 a 64-bit value can hold, yet the read must still report a
// number, not an error.
TEST(NumberEntry, ReadsLongLinesOfDigitsModulo2To64) {
  // 10^40 is 0 modulo 2^32 (2^40 divides it) but not modulo 2^64; only the
  // low 32 bits count, so this shows the reduction happens digit by digit.
  TextInput in("1" + std::string(40, '0') + "7\n");
  // Starts at 0 rather than 777, so the 7 can only come from the read.
  std::uint32_t target = 0;
  ASSERT_EQ(console::readCount(in.buffer(), target), ReadResult::Number);
  EXPECT_EQ(target, 7U);
}

TEST(NumberEntry, ConsecutiveReadsFollowTheTypedAheadLine) {
  TextInput input("12abc\n4\n");
  // All four reads share this buffer, so each starts where the one before stopped.
  console::InputBuffer &in = input.buffer();
  std::uint32_t target = 0;
  EXPECT_EQ(console::readCount(in, target), ReadResult::Number);
  EXPECT_EQ(target, 12U);
  // The first read left "abc" and its line break. This one discards them and keeps the 12 in the
  // target, so callers must look at the result, not at the target.
  EXPECT_EQ(console::readCount(in, target), ReadResult::NotANumber);
  EXPECT_EQ(target, 12U);
  EXPECT_EQ(console::readCount(in, target), ReadResult::Number);
  EXPECT_EQ(target, 4U);
  // Only the line break behind the 4 is left; it is skipped as blank, and then the input ends.
  EXPECT_EQ(console::readCount(in, target), ReadResult::EndOfInput);
  EXPECT_EQ(target, 4U);
}

// A pause that reads its key at the terminal and gets more than the key
// (here a letter and a 5) leaves the rest in the input. It comes after the
// typed-ahead answer still pending and before anything read later, also
// once the input ended.
void pauseReads(console::InputBuffer &in, std::string_view typed) {
  console::KeyFromInput key(in);
  ASSERT_EQ(static_cast<int>(key.takeHeld()), static_cast<int>(console::HeldKey::None));
  ASSERT_EQ(key.append(typed), typed.size());
  ASSERT_EQ(static_cast<int>(key.takeHeld()), static_cast<int>(console::HeldKey::Whole));
}

TEST(NumberEntry, BytesAPauseLeavesAreReadAfterThePendingInput) {
  memoryconsole::TextOutput out;
  TextInput input("1 3\n", &out.buffer());
  console::useStreams(input.buffer(), out.buffer(), true, true);
  std::uint32_t target = 0;
  EXPECT_EQ(console::readCount(target), ReadResult::Number);
  EXPECT_EQ(target, 1U);
  pauseReads(console::input(), "x5");
  EXPECT_EQ(console::readCount(target), ReadResult::Number);
  EXPECT_EQ(target, 3U);
  EXPECT_EQ(console::readCount(target), ReadResult::Number);
  EXPECT_EQ(target, 5U);
  EXPECT_EQ(console::readCount(target), ReadResult::EndOfInput);
  pauseReads(console::input(), "y8");
  EXPECT_EQ(console::readCount(target), ReadResult::Number);
  EXPECT_EQ(target, 8U);
  EXPECT_EQ(console::readCount(target), ReadResult::EndOfInput);
}

} // namespace
