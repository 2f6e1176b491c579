// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/named_rows.hpp"

namespace ptytest {
namespace {

struct Key {
  const char *name;
  std::string bytes; // what the terminal sends for one press
};

using testsupport::PrintTo;

class PauseKeys : public testing::TestWithParam<Key> {};

// One press ends the pause, whatever it sends, and nothing of it reaches the
// menu: the 2 typed right after the key, in the same burst, must choose rims.
// Were a byte of the key left over, the menu would read it instead and the
// rim screen would never come; were a byte after a broken key swallowed, the
// 2 would be lost with it. Which bytes make one key is the key decoder's
// (key_sequence_test.cpp, a row for every kind and every UTF-8 range); here
// one key of each kind shows that the pause reads it whole from the terminal
// and hands on the byte after a key that ends before it.
TEST_P(PauseKeys, OnePressEndsThePauseAndWhatFollowsItStaysForTheMenu) {
  const Key &key = GetParam();
  ShopOnPty shop;
  ASSERT_TRUE(reachCamshaftPause(shop));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for a key";
  shop.type(key.bytes + std::string(chooseRims));
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the key " << key.name << " must end the pause";
  EXPECT_TRUE(shop.waitFor(rimPitch))
      << "the 2 typed after " << key.name << " must choose rims at the menu";
}

// The key ends at the first byte that cannot continue it, and that byte is
// the answer's: so a three-byte character missing its last byte.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, PauseKeys, testing::Values(
    Key{"letter",                                     "x"},
    Key{"arrow_up",                                   "\x1b[A"},
    Key{"arrow_left_application_mode",                "\x1bOD"},
    Key{"four_byte_character",                        "\xf0\x9f\x9a\x97"},
    Key{"three_byte_character_missing_its_last_byte", "\xe2\x82"},
    Key{"alt_escape",                                 "\x1b\x1b"}),
    testsupport::rowName);
// clang-format on

// The arrow goes out with the answer, before the shop has even read the
// answer, so it is typed before the pause begins. Switching the terminal's
// mode for the pause must not discard it, and the pause must take all of it.
TEST(Pause, AKeyPressedBeforeThePauseBeganStillEndsIt) {
  ShopOnPty shop;
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  shop.type(chooseCamshafts);
  ASSERT_TRUE(shop.waitFor(camshaftPrompt));
  shop.type("3\n\x1b[A");
  ASSERT_TRUE(shop.waitFor(pausePrompt));
  ASSERT_TRUE(shop.waitFor(menuPrompt))
      << "the arrow typed before the pause must end it; the terminal's input was discarded";
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait for a choice";
  shop.type(chooseRims);
  EXPECT_TRUE(shop.waitFor(rimPitch)) << "nothing of the arrow may reach the menu's read";
}

// The Escape key alone sends one byte and nothing after it: the pause ends
// once no more comes, and the menu then has nothing to read but what is
// typed next.
TEST(Pause, ALoneEscapeEndsThePauseAndLeavesNothingBehind) {
  ShopOnPty shop;
  ASSERT_TRUE(reachCamshaftPause(shop));
  shop.type("\x1b");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "Escape alone must end the pause";
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait: nothing of the Escape is left for it";
  shop.type(chooseRims);
  EXPECT_TRUE(shop.waitFor(rimPitch)) << "the menu's read must take the 2 typed after Escape";
}

// Escape is also how a terminal begins a longer key, so the pause waits a
// moment for more; only a moment: a lone Escape must end it at once to the
// eye, long before the half second that a person takes to press a key
// after it. On a busy machine one try may be slow, so it has a few.
TEST(Pause, ALoneEscapeEndsThePauseWithinAMoment) {
  constexpr std::chrono::milliseconds moment{500};
  std::vector<long long> took;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    ShopOnPty shop;
    ASSERT_TRUE(reachCamshaftPause(shop));
    const auto typed = std::chrono::steady_clock::now();
    shop.type("\x1b");
    ASSERT_TRUE(shop.waitFor(menuPrompt)) << "Escape alone must end the pause";
    const auto elapsed = std::chrono::steady_clock::now() - typed;
    if (elapsed < moment) {
      return;
    }
    took.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
  std::string times;
  for (const long long ms : took) {
    times += " " + std::to_string(ms) + " ms";
  }
  FAIL() << "in every try the pause took at least " << moment.count()
         << " ms to end after a lone Escape:" << times;
}

struct SplitKey {
  const char *name;
  std::vector<std::string> pieces; // sent one after another, `gap` apart
  Millis gap;
  // A gap measured above this leaves the test unsure that the pieces came
  // close enough together to count as one key: the machine was too busy,
  // and the run is tried again.
  Millis longestUsefulGap;
};

class KeysSplitInTime : public testing::TestWithParam<SplitKey> {};

using Clock = std::chrono::steady_clock;
constexpr int attempts = 5;

// Over a slow link, or from a busy terminal, the bytes of one key arrive
// apart. The shop takes bytes up to 60 ms apart as one key, each timed from
// its read of the last, which comes after that byte arrived; so the limit
// holds for each byte, not for the whole key. They are still one key: the 2
// typed with the last piece must choose rims.
TEST_P(KeysSplitInTime, AreStillOneKey) {
  const SplitKey &key = GetParam();
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    ShopOnPty shop;
    ASSERT_TRUE(reachCamshaftPause(shop));
    // A piece reaches the terminal while its write runs: the gap between two
    // pieces is at most the time from the start of the one write to the end
    // of the next.
    Clock::duration longestGap{0};
    auto previousWriteBegan = Clock::now();
    for (std::size_t i = 0; i < key.pieces.size(); ++i) {
      const bool last = i + 1 == key.pieces.size();
      if (i > 0) {
        std::this_thread::sleep_until(previousWriteBegan + key.gap);
      }
      const auto writeBegan = Clock::now();
      shop.type(last ? key.pieces[i] + std::string(chooseRims) : key.pieces[i]);
      if (i > 0) {
        longestGap = std::max(longestGap, Clock::now() - previousWriteBegan);
      }
      previousWriteBegan = writeBegan;
    }
    if (longestGap > key.longestUsefulGap) {
      continue; // the pieces may have come too far apart to count as one key
    }
    ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the key " << key.name << " must end the pause";
    EXPECT_TRUE(shop.waitFor(rimPitch))
        << "the pieces of " << key.name << " must make one key, so the 2 chooses rims";
    return;
  }
  GTEST_SKIP() << "in " << attempts << " attempts the test could not type the pieces within "
               << key.longestUsefulGap.count() << " ms of each other: the machine is too busy";
}

// A few milliseconds apart, with 20 ms of the 60 left for the terminal
// itself, which hands typed bytes on to the reading side after the write has
// returned (Linux does it in a kernel worker of its own).
constexpr Millis busyTerminalGap{10};
constexpr Millis busyTerminalLongestGap{40};
// Slowly: the five bytes of a function key 40 ms apart take longer together
// than one gap may take.
constexpr Millis slowLinkGap{40};
constexpr Millis slowLinkLongestGap{50};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, KeysSplitInTime, testing::Values(
    SplitKey{"arrow_up",             {"\x1b", "[", "A"},           busyTerminalGap, busyTerminalLongestGap},
    SplitKey{"f5",                   {"\x1b", "[", "1", "5", "~"}, busyTerminalGap, busyTerminalLongestGap},
    SplitKey{"f1_ss3",               {"\x1b", "O", "P"},           busyTerminalGap, busyTerminalLongestGap},
    SplitKey{"alt_letter",           {"\x1b", "x"},                busyTerminalGap, busyTerminalLongestGap},
    SplitKey{"alt_arrow_up",         {"\x1b", "\x1b", "[", "A"},   busyTerminalGap, busyTerminalLongestGap},
    SplitKey{"alt_f1",               {"\x1b", "\x1b", "O", "P"},   busyTerminalGap, busyTerminalLongestGap},
    SplitKey{"three_byte_character", {"\xe2", "\x82", "\xac"},     busyTerminalGap, busyTerminalLongestGap},
    SplitKey{"f5_over_a_slow_link",  {"\x1b", "[", "1", "5", "~"}, slowLinkGap,     slowLinkLongestGap}),
    testsupport::rowName);
// clang-format on

} // namespace
} // namespace ptytest
