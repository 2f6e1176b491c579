// SPDX-License-Identifier: MIT
// Key decoding over whole byte ranges rather than chosen keys: every final
// byte ends a sequence, every UTF-8 lead byte starts a character of its own
// length, and each key is complete with its last byte, so a pause never
// waits for a byte that is not coming.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ios>
#include <string>

#include "console/key_sequence.hpp"

namespace {

using Added = console::KeySequence::Added;

// Feeds the bytes of one key: each but the last must be taken as part of
// it, the last must complete it.
testing::AssertionResult isOneWholeKey(const std::string &bytes) {
  console::KeySequence key;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const Added added = key.add(static_cast<unsigned char>(bytes[i]));
    const Added wanted = i + 1 == bytes.size() ? Added::Complete : Added::Incomplete;
    if (added != wanted) {
      std::string hex;
      for (const char byte : bytes) {
        constexpr const char *digits = "0123456789ABCDEF";
        hex += digits[static_cast<unsigned char>(byte) >> 4];
        hex += digits[static_cast<unsigned char>(byte) & 0xF];
        hex += ' ';
      }
      return testing::AssertionFailure()
             << "the key [" << hex << "] at byte " << i << ": "
             << (added == Added::Complete     ? "complete too early"
                 : added == Added::Incomplete ? "still waiting for more"
                                              : "the byte was taken as not part of the key");
    }
  }
  return testing::AssertionSuccess();
}

// A control sequence (ESC [ with parameters), a single-shift sequence
// (ESC O), the Linux console's ESC [ [ and an Alt sequence end at any final
// byte, 0x40 to 0x7E: terminals use the whole range (rxvt's Shift+Ctrl+Insert
// ends in @, the modified keys of others in letters and ~).
TEST(KeyRanges, EveryFinalByteEndsASequence) {
  for (int final = 0x40; final <= 0x7E; ++final) {
    const std::string last(1, static_cast<char>(final));
    EXPECT_TRUE(isOneWholeKey("\x1b[1;5" + last));
    EXPECT_TRUE(isOneWholeKey("\x1bO" + last));
    EXPECT_TRUE(isOneWholeKey("\x1bO5" + last));
    EXPECT_TRUE(isOneWholeKey("\x1b\x1b[2" + last));
    if (final != '[') { // ESC [ [ opens the Linux console's function keys
      EXPECT_TRUE(isOneWholeKey("\x1b[" + last));
    }
    if (final >= 'A' && final <= 'E') {
      EXPECT_TRUE(isOneWholeKey("\x1b[[" + last));
    }
  }
}

// Between ESC [ and the final byte any number of parameter and intermediate
// bytes, 0x20 to 0x3F, belong to the key; after ESC O the modifier digits
// and their kin, 0x30 to 0x3F.
TEST(KeyRanges, EveryParameterByteBelongsToTheSequence) {
  for (int parameter = 0x20; parameter <= 0x3F; ++parameter) {
    const std::string middle(1, static_cast<char>(parameter));
    EXPECT_TRUE(isOneWholeKey("\x1b[" + middle + "A"));
    std::string twice = "\x1b[1";
    twice += middle;
    twice += middle;
    twice += '~';
    EXPECT_TRUE(isOneWholeKey(twice));
    if (parameter >= 0x30) {
      EXPECT_TRUE(isOneWholeKey("\x1bO" + middle + "P"));
    }
  }
}

// Every lead byte of UTF-8 starts a character of the length it says, with
// the lowest and the highest continuation byte it allows; the character is
// whole with its last byte, with or without Alt before it.
TEST(KeyRanges, EveryLeadByteStartsACharacterOfItsLength) {
  for (int lead = 0xC2; lead <= 0xF4; ++lead) {
    const int continuations = lead <= 0xDF ? 1 : lead <= 0xEF ? 2 : 3;
    const int lowestFirst = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const int highestFirst = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (const int first : {lowestFirst, highestFirst}) {
      std::string character(1, static_cast<char>(lead));
      character += static_cast<char>(first);
      for (int more = 1; more < continuations; ++more) {
        character += static_cast<char>(more % 2 == 0 ? 0x80 : 0xBF);
      }
      EXPECT_TRUE(isOneWholeKey(character));
      EXPECT_TRUE(isOneWholeKey("\x1b" + character));
    }
  }
}

// The verdict on the byte that follows the bytes of a key begun: refused
// (not part of the key), or, for a control sequence, anything but the end.
Added afterBegun(std::initializer_list<int> begun, int next) {
  console::KeySequence key;
  for (const int byte : begun) {
    if (key.add(static_cast<unsigned char>(byte)) != Added::Incomplete) {
      return Added::Complete; // the key ended before the byte under test
    }
  }
  return key.add(static_cast<unsigned char>(next));
}

// Just outside each of those ranges a byte is no longer part of the key: a
// byte that can never lead (C0, C1, F5 to FF) is a key of its own, a first
// continuation byte beyond its lead's range or any later one outside 80 to
// BF shows the character broken, and DEL ends no control sequence. Read at
// a pause, each such byte is left for what comes next instead of being
// swallowed into a key.
TEST(KeyRanges, AByteThatNeverLeadsIsAKeyOfItsOwn) {
  for (const int never : {0xC0, 0xC1, 0xF5, 0xF8, 0xFF}) {
    EXPECT_TRUE(isOneWholeKey(std::string(1, static_cast<char>(never)))) << std::hex << never;
  }
}

TEST(KeyRanges, AContinuationByteOutsideItsRangeIsRefused) {
  for (int lead = 0xC2; lead <= 0xF4; ++lead) {
    const int lowestFirst = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const int highestFirst = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (const int outside : {lowestFirst - 1, highestFirst + 1}) {
      EXPECT_EQ(afterBegun({lead}, outside), Added::NotPart)
          << std::hex << "lead " << lead << ", first continuation " << outside;
    }
    if (lead >= 0xE0) { // a second continuation byte follows
      for (const int outside : {0x7F, 0xC0}) {
        EXPECT_EQ(afterBegun({lead, lowestFirst}, outside), Added::NotPart)
            << std::hex << "lead " << lead << ", second continuation " << outside;
      }
    }
  }
}

TEST(KeyRanges, DelEndsNoControlSequence) {
  EXPECT_NE(afterBegun({0x1b, '['}, 0x7F), Added::Complete) << "ESC [ DEL";
  EXPECT_NE(afterBegun({0x1b, '[', '1', ';', '5'}, 0x7F), Added::Complete) << "ESC [ 1 ; 5 DEL";
  EXPECT_NE(afterBegun({0x1b, 'O'}, 0x7F), Added::Complete) << "ESC O DEL";
}

} // namespace
