// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "console/key_sequence.hpp"

namespace {

struct KeyCase {
  const char *name;
  std::string bytes;  // what the terminal sends, possibly followed by more
  std::size_t length; // how many of them make up the first key press
};

class KeySequences : public testing::TestWithParam<KeyCase> {};

// Feeds bytes one at a time, as the pause reads them, and stops where the
// sequence says the key is complete.
TEST_P(KeySequences, ConsumeExactlyOneKeyPress) {
  const KeyCase &c = GetParam();
  console::KeySequence key;
  std::size_t used = 0;
  while (!key.complete() && used < c.bytes.size()) {
    key.add(static_cast<unsigned char>(c.bytes[used]));
    ++used;
  }
  EXPECT_EQ(used, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeySequences,
    testing::Values(KeyCase{"plain_letter", "a4\n", 1}, KeyCase{"enter", "\n", 1},
                    KeyCase{"space", " x", 1}, KeyCase{"carriage_return", "\r\n", 1},
                    KeyCase{"arrow_up", "\x1b[A4\n", 3}, KeyCase{"arrow_in_ss3_mode", "\x1bOB1", 3},
                    KeyCase{"f1_ss3", "\x1bOP2", 3}, KeyCase{"f5_with_parameter", "\x1b[15~3", 5},
                    KeyCase{"shift_arrow", "\x1b[1;2C9", 6},
                    KeyCase{"linux_console_f1", "\x1b[[A1", 4}, KeyCase{"alt_x", "\x1bx1", 2},
                    // a lone ESC is complete only when nothing follows in time
                    KeyCase{"escape_alone", "\x1b", 1},
                    KeyCase{"two_byte_utf8",
                            "\xc3\xa9"
                            "z",
                            2},
                    KeyCase{"three_byte_utf8",
                            "\xe2\x82\xac"
                            "1",
                            3},
                    KeyCase{"four_byte_utf8",
                            "\xf0\x9f\x9a\x97"
                            "q",
                            4},
                    KeyCase{"broken_utf8_stops", "\xc3z1", 2}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST(KeySequences, AnEndlessSequenceIsCutOff) {
  console::KeySequence key;
  key.add(0x1b);
  key.add('[');
  std::size_t added = 2;
  while (!key.complete()) {
    key.add('1');
    ++added;
    ASSERT_LE(added, 64U);
  }
  EXPECT_FALSE(key.size() > 64U);
}

} // namespace
