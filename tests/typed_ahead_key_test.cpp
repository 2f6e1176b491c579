// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/key_sequence.hpp"
#include "console/typed_ahead_key.hpp"
#include "tests/support/memory_console.hpp"
#include "tests/support/test_text.hpp"

namespace {

using console::TypedAhead;

struct HeldCase {
  const char *name;
  std::string input; // the shop has read its first byte, a 3
  TypedAhead found;
  std::string left; // what the shop's next reads get
};

void PrintTo(const HeldCase &param, std::ostream *out) { *out << param.name; }

class KeysTypedAhead : public testing::TestWithParam<HeldCase> {};

// A pause takes the first key after the line the shop is reading, and
// nothing else: the rest of that line and whatever follows the key stay for
// the shop's next reads.
TEST_P(KeysTypedAhead, TakeOneWholeKeyFromBeyondTheLineBeingRead) {
  const HeldCase &c = GetParam();
  memoryconsole::TextInput text(c.input);
  ASSERT_EQ(text.buffer().take(), '3');
  console::KeySequence key;
  EXPECT_EQ(static_cast<int>(console::takeKeyTypedAhead(text.buffer(), key)),
            static_cast<int>(c.found))
      << "0: nothing held beyond the line, 1: a whole key, 2: a key still to be finished";
  EXPECT_EQ(testsupport::visible(text.rest()), testsupport::visible(c.left));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysTypedAhead,
    testing::Values(
        HeldCase{"nothing_after_the_line", "3\n", TypedAhead::None, "\n"},
        HeldCase{"the_rest_of_the_line_is_no_key", "3 x 2 1\n", TypedAhead::None, " x 2 1\n"},
        HeldCase{"a_line_not_yet_ended", "3 x", TypedAhead::None, " x"},
        HeldCase{"a_letter", "3\ny1\n3\n", TypedAhead::Whole, "\n1\n3\n"},
        HeldCase{"the_rest_of_the_line_stays", "3 4\ny1\n", TypedAhead::Whole, " 4\n1\n"},
        HeldCase{"an_empty_line_is_the_enter_key", "3\n\n1\n", TypedAhead::Whole, "\n1\n"},
        HeldCase{"an_arrow", "3\n\x1b[A1\n", TypedAhead::Whole, "\n1\n"},
        HeldCase{"a_function_key", "3\n\x1b[15~2\n", TypedAhead::Whole, "\n2\n"},
        HeldCase{"alt_with_an_arrow", "3\n\x1b\x1b[A2\n", TypedAhead::Whole, "\n2\n"},
        HeldCase{"an_emoji",
                 "3\n\xf0\x9f\x98\x80"
                 "2\n",
                 TypedAhead::Whole, "\n2\n"},
        HeldCase{"a_devanagari_letter",
                 "3\n\xe0\xa4\x95"
                 "2\n",
                 TypedAhead::Whole, "\n2\n"},
        HeldCase{"a_broken_character_ends_before_the_byte_it_cannot_take",
                 "3\n\xe2"
                 "2\n",
                 TypedAhead::Whole, "\n2\n"},
        HeldCase{"a_key_cut_off_at_the_end_of_what_is_held", "3\n\x1b[", TypedAhead::Unfinished,
                 "\n"},
        HeldCase{"an_escape_alone_at_the_end", "3\n\x1b", TypedAhead::Unfinished, "\n"}),
    [](const testing::TestParamInfo<HeldCase> &info) { return std::string(info.param.name); });

// The second pause of a paste takes the next key, not the first one again.
TEST(KeysTypedAhead, EachPauseTakesTheNextKey) {
  memoryconsole::TextInput text("3\nx2\n");
  ASSERT_EQ(text.buffer().take(), '3');
  console::KeySequence first;
  ASSERT_EQ(static_cast<int>(console::takeKeyTypedAhead(text.buffer(), first)),
            static_cast<int>(TypedAhead::Whole));
  ASSERT_EQ(text.buffer().take(), '\n');
  ASSERT_EQ(text.buffer().take(), '2');
  console::KeySequence second;
  EXPECT_EQ(static_cast<int>(console::takeKeyTypedAhead(text.buffer(), second)),
            static_cast<int>(TypedAhead::None))
      << "only the line being read is left";
}

} // namespace
