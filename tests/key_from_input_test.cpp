// SPDX-License-Identifier: MIT
// A pause's key, decoded from the input buffer: from what was typed ahead
// after the line the shop is reading, and from what the pause reads itself.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "console/key_from_input.hpp"
#include "console/key_sequence.hpp"
#include "tests/support/memory_console.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/test_text.hpp"

namespace {

using console::HeldKey;

struct HeldCase {
  const char *name;
  std::string input; // the shop has read its first byte, a 3
  HeldKey found;
  std::string left; // what the shop's next reads get
};

using testsupport::PrintTo;

class KeysTypedAhead : public testing::TestWithParam<HeldCase> {};

// A pause takes the first key after the line the shop is reading, and
// nothing else: the rest of that line and whatever follows the key stay for
// the shop's next reads.
TEST_P(KeysTypedAhead, TakeOneWholeKeyFromBeyondTheLineBeingRead) {
  const HeldCase &c = GetParam();
  memoryconsole::TextInput text(c.input);
  ASSERT_EQ(text.buffer().take(), '3');
  console::KeyFromInput key(text.buffer());
  EXPECT_EQ(static_cast<int>(key.takeHeld()), static_cast<int>(c.found))
      << "0: nothing held beyond the line, 1: a whole key, 2: a key still to be finished";
  EXPECT_EQ(testsupport::visible(text.rest()), testsupport::visible(c.left));
}

// How each key decodes is key_sequence_test.cpp's and
// key_sequence_ranges_test.cpp's; here one key of each kind shows what
// taking it out of the buffer does: all its bytes go, and nothing after them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, KeysTypedAhead, testing::Values(
    HeldCase{"nothing_after_the_line",                                 "3\n",                       HeldKey::None,       "\n"},
    HeldCase{"the_rest_of_the_line_is_no_key",                         "3 x 2 1\n",                 HeldKey::None,       " x 2 1\n"},
    HeldCase{"a_line_not_yet_ended",                                   "3 x",                       HeldKey::None,       " x"},
    HeldCase{"a_letter",                                               "3\ny1\n3\n",                HeldKey::Whole,      "\n1\n3\n"},
    HeldCase{"the_rest_of_the_line_stays",                             "3 4\ny1\n",                 HeldKey::Whole,      " 4\n1\n"},
    HeldCase{"an_empty_line_is_the_enter_key",                         "3\n\n1\n",                  HeldKey::Whole,      "\n1\n"},
    HeldCase{"an_escape_sequence_is_taken_whole",                      "3\n\x1b[15~2\n",            HeldKey::Whole,      "\n2\n"},
    HeldCase{"a_character_of_several_bytes_is_taken_whole",            "3\n\xf0\x9f\x98\x80" "2\n", HeldKey::Whole,      "\n2\n"},
    HeldCase{"a_broken_character_ends_before_the_byte_it_cannot_take", "3\n\xe2" "2\n",             HeldKey::Whole,      "\n2\n"},
    HeldCase{"a_key_cut_off_at_the_end_of_what_is_held",               "3\n\x1b[",                  HeldKey::Unfinished, "\n"},
    HeldCase{"an_escape_alone_at_the_end",                             "3\n\x1b",                   HeldKey::Unfinished, "\n"}),
    testsupport::rowName);
// clang-format on

// The second pause of a paste takes the next key, not the first one again.
TEST(KeysTypedAhead, EachPauseTakesTheNextKey) {
  memoryconsole::TextInput text("3\nx2\n");
  ASSERT_EQ(text.buffer().take(), '3');
  {
    console::KeyFromInput first(text.buffer());
    ASSERT_EQ(static_cast<int>(first.takeHeld()), static_cast<int>(HeldKey::Whole));
  }
  ASSERT_EQ(text.buffer().take(), '\n');
  ASSERT_EQ(text.buffer().take(), '2');
  console::KeyFromInput second(text.buffer());
  EXPECT_EQ(static_cast<int>(second.takeHeld()), static_cast<int>(HeldKey::None))
      << "only the line being read is left";
}

struct ReadCase {
  const char *name;
  std::string input;               // the shop has read its first byte, a 3
  std::vector<std::string> blocks; // what each of the pause's reads brings
  std::size_t keySize;             // the bytes of the key the pause took
  std::string left;                // what the shop's next reads get
};

class KeysReadByThePause : public testing::TestWithParam<ReadCase> {};

// A pause as it goes: a key from what is held, else reads until the key is
// whole (or its reads run out), each read decoded from the buffer. What the
// key does not use is the shop's, where it was typed: the rest of the line
// being read, whether or not it has its line feed yet, and what came after
// the key.
TEST_P(KeysReadByThePause, TakeTheKeyAndLeaveEverythingElse) {
  const ReadCase &c = GetParam();
  memoryconsole::TextInput text(c.input);
  console::InputBuffer &in = text.buffer();
  ASSERT_EQ(in.take(), '3');
  HeldKey found = HeldKey::None;
  std::size_t reads = 0;
  std::size_t keySize = 0;
  {
    console::KeyFromInput key(in);
    found = key.takeHeld();
    for (const std::string &block : c.blocks) {
      if (found == HeldKey::Whole) {
        break;
      }
      EXPECT_EQ(key.append(block), block.size()) << "a pause's read must have room for its key";
      ++reads;
      found = key.takeHeld();
    }
    keySize = key.key().size();
  }
  EXPECT_EQ(static_cast<int>(found), static_cast<int>(HeldKey::Whole))
      << "0: nothing held for the key, 1: a whole key, 2: a key still to be finished";
  EXPECT_EQ(reads, c.blocks.size()) << "every read must be decoded before the pause ends";
  EXPECT_EQ(keySize, c.keySize);
  EXPECT_EQ(testsupport::visible(text.rest()), testsupport::visible(c.left));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysReadByThePause,
    testing::Values(
        ReadCase{"a_letter", "3\n", {"y"}, 1, "\n"},
        ReadCase{"an_arrow_in_pieces", "3\n", {"\x1b", "[", "A"}, 3, "\n"},
        ReadCase{"what_comes_with_the_key_stays", "3\n", {"y2\n5\n"}, 1, "\n2\n5\n"},
        ReadCase{"a_broken_character_leaves_the_byte_it_cannot_take",
                 "3\n",
                 {"\xe2\x82", "5"},
                 2,
                 "\n5"},
        ReadCase{"a_key_typed_ahead_finished_by_the_read", "3\n\x1b[", {"A2\n"}, 3, "\n2\n"},
        ReadCase{"a_character_typed_ahead_finished_by_the_read",
                 "3\n\xe2",
                 {"\x82\xac"
                  "1"},
                 3,
                 "\n1"},
        // A line held without its line feed (ended with Ctrl-D): the pause's
        // own bytes never join it, so they are its key.
        ReadCase{"a_line_not_yet_ended_keeps_its_bytes", "3 x", {"k"}, 1, " x"},
        ReadCase{"enter_at_a_line_not_yet_ended_is_the_key_not_its_end", "3 x", {"\n"}, 1, " x"},
        ReadCase{"an_arrow_in_pieces_after_a_line_not_yet_ended", "3 x", {"\x1b", "[A"}, 3, " x"},
        ReadCase{
            "a_key_on_the_line_not_yet_ended_answers_that_line", "3 x\x1b", {"k"}, 1, " x\x1b"},
        // What the key does not use follows the line as it would at the
        // terminal.
        ReadCase{"the_byte_after_a_broken_key_follows_a_line_not_yet_ended",
                 "3 x",
                 {"\xe2", "5\n"},
                 1,
                 " x5\n"}),
    testsupport::rowName);

// The next pause after one that read for its key starts where that key's
// line ends again: what the first pause left is no longer its own.
TEST(KeysReadByThePause, WhatOnePauseLeftJoinsTheLineForTheNext) {
  memoryconsole::TextInput text("3 x");
  console::InputBuffer &in = text.buffer();
  ASSERT_EQ(in.take(), '3');
  {
    console::KeyFromInput key(in);
    ASSERT_EQ(static_cast<int>(key.takeHeld()), static_cast<int>(HeldKey::None));
    (void)key.append("\xe2"
                     "5");
    ASSERT_EQ(static_cast<int>(key.takeHeld()), static_cast<int>(HeldKey::Whole));
  }
  console::KeyFromInput next(in);
  EXPECT_EQ(static_cast<int>(next.takeHeld()), static_cast<int>(HeldKey::None))
      << "the 5 follows the line ` x`, which has no line feed: it is no key";
  EXPECT_EQ(testsupport::visible(text.rest()), testsupport::visible(" x5"));
}

} // namespace
