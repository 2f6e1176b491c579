// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "console/key_sequence.hpp"
#include "tests/support/named_rows.hpp"

namespace {

using Added = console::KeySequence::Added;

// How the first key of the bytes ends.
enum class Ends {
  // The failure message in ConsumeExactlyOneKeyPress explains these values as 0, 1 and 2, so their
  // order has to match it.
  Whole,        // its last byte completes it; the next byte is never read
  BeforeAByte,  // a byte that cannot continue it: read, and kept for the next read
  WhenNoneCome, // it still waits for more: only the time limit ends it
};

struct KeyCase {
  const char *name;
  // Built from a literal, which ends at its first zero byte, so a case holding a NUL would need
  // the length given explicitly.
  std::string bytes;  // what the terminal sends, possibly followed by more
  // A byte that is read but refused does not count: "\xc3z1" has length 1, although the z has to
  // be read to find that out.
  std::size_t length; // how many of them make up the first key press
  Ends ends;
};

using testsupport::PrintTo;

class KeySequences : public testing::TestWithParam<KeyCase> {};

// Feeds bytes one at a time, as the pause reads them, until the key is
// complete or a byte does not belong to it.
TEST_P(KeySequences, ConsumeExactlyOneKeyPress) {
  const KeyCase &c = GetParam();
  console::KeySequence key;
  // This value stands unless a verdict replaces it: a lone ESC is Incomplete, the bytes run out,
  // and the loop ends with the key still waiting.
  Ends ends = Ends::WhenNoneCome;
  std::size_t read = 0;
  while (read < c.bytes.size()) {
    // Plain char may be signed, which would make 0xC3 negative; the cast passes the byte's value
    // from 0 to 255.
    const Added added = key.add(static_cast<unsigned char>(c.bytes[read]));
    // Counted before the verdict is looked at, so that a refused byte is included. For ESC [ 1 and
    // a line feed, four bytes are read while the key keeps three.
    ++read;
    // Stopping here leaves whatever follows unread: of "a4\n" only the a is taken, and the 4 stays
    // for the next answer.
    if (added == Added::Complete) {
      ends = Ends::Whole;
      break;
    }
    if (added == Added::NotPart) {
      ends = Ends::BeforeAByte;
      break;
    }
  }
  // Compares what the key itself holds, not what was read; the two differ by one when a byte was
  // refused.
  EXPECT_EQ(key.size(), c.length);
  EXPECT_EQ(static_cast<int>(ends), static_cast<int>(c.ends))
      << "0: complete with its last byte, 1: ended before a byte that is kept, 2: still waiting";
  if (ends == Ends::BeforeAByte) {
    // Reading any further would cost the next answer more than the single byte that a reader can
    // put back.
    EXPECT_EQ(read, c.length + 1) << "exactly one byte read beyond the key";
  }
}

// Which bytes make one key press. Every UTF-8 lead byte with its continuation
// bytes at each end of their ranges, the bytes that never lead and the
// continuation bytes refused (an overlong form, a surrogate, beyond
// U+10FFFF) are key_sequence_ranges_test.cpp's table; here a few characters
// of each length stand beside the other keys.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, KeySequences, testing::Values(
    KeyCase{"plain_letter",                                "a4\n",                     1, Ends::Whole},
    KeyCase{"enter",                                       "\n",                       1, Ends::Whole},
    KeyCase{"space",                                       " x",                       1, Ends::Whole},
    KeyCase{"carriage_return",                             "\r\n",                     1, Ends::Whole},
    KeyCase{"arrow_up",                                    "\x1b[A4\n",                3, Ends::Whole},
    KeyCase{"arrow_in_ss3_mode",                           "\x1bOB1",                  3, Ends::Whole},
    KeyCase{"f1_ss3",                                      "\x1bOP2",                  3, Ends::Whole},
    KeyCase{"shift_f1_ss3_with_modifier",                  "\x1bO2P1",                 4, Ends::Whole},
    KeyCase{"f5_with_parameter",                           "\x1b[15~3",                5, Ends::Whole},
    KeyCase{"shift_arrow",                                 "\x1b[1;2C9",               6, Ends::Whole},
    KeyCase{"linux_console_f1",                            "\x1b[[A1",                 4, Ends::Whole},
    KeyCase{"alt_x",                                       "\x1bx1",                   2, Ends::Whole},
    KeyCase{"alt_arrow_up_with_a_modifier",                "\x1b[1;3A2",               6, Ends::Whole},
    KeyCase{"alt_arrow_up",                                "\x1b\x1b[A1\n",            4, Ends::Whole},
    KeyCase{"alt_f1",                                      "\x1b\x1bOP1\n",            4, Ends::Whole},
    KeyCase{"alt_f5",                                      "\x1b\x1b[15~1",            6, Ends::Whole},
    KeyCase{"alt_non_ascii_letter",                        "\x1b\xc3\xa9" "1",         3, Ends::Whole},
    KeyCase{"alt_escape_then_an_answer",                   "\x1b\x1b" "1\n",           2, Ends::BeforeAByte},
    KeyCase{"control_sequence_cut_by_a_line_break",        "\x1b[1\n",                 3, Ends::BeforeAByte},
    KeyCase{"escape_alone",                                "\x1b",                     1, Ends::WhenNoneCome},
    KeyCase{"alt_escape_alone",                            "\x1b\x1b",                 2, Ends::WhenNoneCome},
    KeyCase{"two_byte_utf8",                               "\xc3\xa9" "z",             2, Ends::Whole},
    KeyCase{"four_byte_utf8",                              "\xf0\x9f\x9a\x97" "q",     4, Ends::Whole},
    KeyCase{"u0915_devanagari_ka",                         "\xe0\xa4\x95" "2",         3, Ends::Whole},
    KeyCase{"u20ac_euro_sign",                             "\xe2\x82\xac" "1",         3, Ends::Whole},
    KeyCase{"u1f600_grinning_face",                        "\xf0\x9f\x98\x80" "2",     4, Ends::Whole},
    KeyCase{"broken_two_byte_utf8",                        "\xc3z1",                   1, Ends::BeforeAByte},
    KeyCase{"three_byte_lead_then_an_answer",              "\xe2" "2\n",               1, Ends::BeforeAByte},
    KeyCase{"three_byte_lead_and_one_more_then_an_answer", "\xe2\x82" "2\n",           2, Ends::BeforeAByte},
    KeyCase{"four_byte_lead_then_an_answer",               "\xf0" "2\n",               1, Ends::BeforeAByte},
    KeyCase{"four_byte_character_missing_its_last_byte",   "\xf0\x9f\x9a" "2\n",       3, Ends::BeforeAByte},
    KeyCase{"lead_then_an_arrow",                          "\xe2\x1b[A",               1, Ends::BeforeAByte},
    KeyCase{"lone_lead_at_the_end",                        "\xe2\x82",                 2, Ends::WhenNoneCome}),
    testsupport::rowName);
// clang-format on

TEST(KeySequences, AnEndlessSequenceIsCutOff) {
  console::KeySequence key;
  ASSERT_EQ(key.add(0x1b), Added::Incomplete);
  ASSERT_EQ(key.add('['), Added::Incomplete);
  std::size_t added = 2;
  while (key.add('1') == Added::Incomplete) {
    ++added;
    ASSERT_LE(added, 64U);
  }
  EXPECT_EQ(key.size(), console::KeySequence::MAX_LENGTH);
}

} // namespace
