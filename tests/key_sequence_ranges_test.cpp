// SPDX-License-Identifier: MIT
// Key decoding over whole byte ranges rather than chosen keys: every final
// byte ends a sequence, every UTF-8 lead byte starts a character of its own
// length, and each key is complete with its last byte, so a pause never
// waits for a byte that is not coming.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <ios>
#include <string>
#include <vector>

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

// UTF-8 as the standard defines it, one row for each run of lead bytes
// whose first continuation byte has the same range: no overlong forms
// (after E0 and F0), no surrogates (after ED), nothing past U+10FFFF (after
// F4). Every later continuation byte lies in 80 to BF.
struct Utf8Run {
  int firstLead;
  int lastLead;
  int continuations;
  int lowestFirst; // the first continuation byte's range
  int highestFirst;
  char32_t lowest; // the characters of the run
  char32_t highest;
};

// clang-format off
constexpr std::array<Utf8Run, 8> utf8Runs{{
    // leads       bytes after  first byte   characters
    {0xC2, 0xDF,   1,           0x80, 0xBF,  0x0080,   0x07FF},   // the lowest and highest two-byte ones
    {0xE0, 0xE0,   2,           0xA0, 0xBF,  0x0800,   0x0FFF},   // the lowest three-byte one
    {0xE1, 0xEC,   2,           0x80, 0xBF,  0x1000,   0xCFFF},
    {0xED, 0xED,   2,           0x80, 0x9F,  0xD000,   0xD7FF},   // up to the surrogates
    {0xEE, 0xEF,   2,           0x80, 0xBF,  0xE000,   0xFFFF},   // from beyond them to the highest three-byte one
    {0xF0, 0xF0,   3,           0x90, 0xBF,  0x10000,  0x3FFFF},  // the lowest four-byte one
    {0xF1, 0xF3,   3,           0x80, 0xBF,  0x40000,  0xFFFFF},
    {0xF4, 0xF4,   3,           0x80, 0x8F,  0x100000, 0x10FFFF}, // the highest character there is
}};
// clang-format on

// A lead byte and a continuation byte: a character, or the start of one.
std::string utf8Start(int lead, int first) {
  return {static_cast<char>(lead), static_cast<char>(first)};
}

// The character that a run's bytes stand for, decoded by the standard's
// rule, so that each row is seen to say which characters it holds.
char32_t decoded(const std::string &character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  const int continuations = static_cast<int>(character.size()) - 1;
  char32_t value = lead & (0x7FU >> (continuations + 1));
  for (int i = 1; i <= continuations; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(character[i]) & 0x3FU);
  }
  return value;
}

// Every later continuation byte at each end of its range, in every order:
// for three bytes after the lead, 80 80, 80 BF, BF 80 and BF BF.
std::vector<std::vector<int>> laterBytes(int count) {
  std::vector<std::vector<int>> all{{}};
  for (int i = 0; i < count; ++i) {
    std::vector<std::vector<int>> longer;
    for (const std::vector<int> &begun : all) {
      for (const int byte : {0x80, 0xBF}) {
        longer.push_back(begun);
        longer.back().push_back(byte);
      }
    }
    all = longer;
  }
  return all;
}

// The rows hold every character: each begins one above the last of the row
// before it (the surrogates D800 to DFFF alone left out), and the lowest
// and highest bytes of a row stand for its first and last character.
TEST(KeyRanges, TheUtf8TableHoldsEveryCharacterOnce) {
  char32_t next = 0x80;
  int nextLead = 0xC2;
  for (const Utf8Run &run : utf8Runs) {
    EXPECT_EQ(run.firstLead, nextLead) << std::hex << "no lead byte is left out";
    EXPECT_EQ(run.lowest, next == 0xD800 ? 0xE000 : next)
        << std::hex << "row from " << run.firstLead;
    const auto later = static_cast<std::size_t>(run.continuations - 1);
    const std::string lowest =
        utf8Start(run.firstLead, run.lowestFirst) + std::string(later, '\x80');
    const std::string highest =
        utf8Start(run.lastLead, run.highestFirst) + std::string(later, '\xbf');
    EXPECT_EQ(decoded(lowest), run.lowest) << std::hex << "row from " << run.firstLead;
    EXPECT_EQ(decoded(highest), run.highest) << std::hex << "row from " << run.firstLead;
    next = run.highest + 1;
    nextLead = run.lastLead + 1;
  }
  EXPECT_EQ(next, 0x110000U) << "the last row must end at U+10FFFF";
  EXPECT_EQ(nextLead, 0xF5);
}

// Every lead byte of UTF-8 starts a character of the length it says, with
// the lowest and the highest first continuation byte it allows and every
// later one at each end of its range: so the lowest and highest character of
// each length and each side of the surrogates; the character is whole with
// its last byte, with or without Alt before it.
TEST(KeyRanges, EveryLeadByteStartsACharacterOfItsLength) {
  for (const Utf8Run &run : utf8Runs) {
    for (int lead = run.firstLead; lead <= run.lastLead; ++lead) {
      for (const int first : {run.lowestFirst, run.highestFirst}) {
        for (const std::vector<int> &later : laterBytes(run.continuations - 1)) {
          std::string character = utf8Start(lead, first);
          for (const int byte : later) {
            character += static_cast<char>(byte);
          }
          EXPECT_TRUE(isOneWholeKey(character));
          EXPECT_TRUE(isOneWholeKey("\x1b" + character));
        }
      }
    }
  }
}

// The bytes of a key begun, each taken as part of it, then a byte that must
// be refused: not part of the key, which stays as it was.
testing::AssertionResult refusedAfter(std::initializer_list<int> begun, int next) {
  console::KeySequence key;
  for (const int byte : begun) {
    if (key.add(static_cast<unsigned char>(byte)) != Added::Incomplete) {
      return testing::AssertionFailure() << "the key ended before the byte under test";
    }
  }
  if (const Added added = key.add(static_cast<unsigned char>(next)); added != Added::NotPart) {
    return testing::AssertionFailure()
           << (added == Added::Complete ? "the byte completed the key" : "the byte was taken");
  }
  if (key.size() != begun.size()) {
    return testing::AssertionFailure() << "the refused byte was counted in the key";
  }
  return testing::AssertionSuccess();
}

// Just outside each of those ranges a byte is no longer part of the key: a
// byte that can never lead (a continuation byte, C0, C1, F5 to FF) is a key
// of its own, a first continuation byte outside its lead's range (an
// overlong form, a surrogate, beyond U+10FFFF) or any later one outside 80
// to BF shows the character broken, and DEL ends no control sequence. Read
// at a pause, each such byte is left for what comes next instead of being
// swallowed into a key.
TEST(KeyRanges, AByteThatNeverLeadsIsAKeyOfItsOwn) {
  for (int never = 0x80; never <= 0xFF; ++never) {
    const bool leads = std::any_of(utf8Runs.begin(), utf8Runs.end(), [never](const Utf8Run &run) {
      return never >= run.firstLead && never <= run.lastLead;
    });
    if (!leads) {
      EXPECT_TRUE(isOneWholeKey(std::string(1, static_cast<char>(never)))) << std::hex << never;
    }
  }
}

TEST(KeyRanges, AContinuationByteOutsideItsRangeIsRefused) {
  for (const Utf8Run &run : utf8Runs) {
    for (int lead = run.firstLead; lead <= run.lastLead; ++lead) {
      for (int outside = 0x7F; outside <= 0xC0; ++outside) {
        if (outside < run.lowestFirst || outside > run.highestFirst) {
          EXPECT_TRUE(refusedAfter({lead}, outside))
              << std::hex << "lead " << lead << ", first continuation " << outside;
        }
      }
      if (run.continuations >= 2) {
        for (const int outside : {0x7F, 0xC0}) {
          EXPECT_TRUE(refusedAfter({lead, run.lowestFirst}, outside))
              << std::hex << "lead " << lead << ", second continuation " << outside;
        }
      }
      if (run.continuations == 3) {
        for (const int outside : {0x7F, 0xC0}) {
          EXPECT_TRUE(refusedAfter({lead, run.highestFirst, 0xBF}, outside))
              << std::hex << "lead " << lead << ", third continuation " << outside;
        }
      }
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

TEST(KeyRanges, DelEndsNoControlSequence) {
  EXPECT_NE(afterBegun({0x1b, '['}, 0x7F), Added::Complete) << "ESC [ DEL";
  EXPECT_NE(afterBegun({0x1b, '[', '1', ';', '5'}, 0x7F), Added::Complete) << "ESC [ 1 ; 5 DEL";
  EXPECT_NE(afterBegun({0x1b, 'O'}, 0x7F), Added::Complete) << "ESC O DEL";
}

} // namespace
