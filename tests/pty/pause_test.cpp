// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest {
namespace {

struct Key {
  const char *name;
  std::string bytes; // what the terminal sends for one press
};

void PrintTo(const Key &param, std::ostream *out) { *out << param.name; }

class PauseKeys : public testing::TestWithParam<Key> {};

// One press ends the pause, whatever it sends, and nothing of it reaches the
// menu: the 2 typed right after the key, in the same burst, must choose rims.
// Were a byte of the key left over, the menu would read it instead and the
// rim screen would never come.
TEST_P(PauseKeys, OnePressEndsThePauseAndWhatFollowsItStaysForTheMenu) {
  const Key &key = GetParam();
  ShopOnPty shop;
  ASSERT_TRUE(reachCamshaftPause(shop));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for a key";
  shop.type(key.bytes + "2\n");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the key " << key.name << " must end the pause";
  EXPECT_TRUE(shop.waitFor(rimPitch))
      << "the 2 typed after " << key.name << " must choose rims at the menu";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PauseKeys,
    testing::Values(Key{"letter", "x"}, Key{"enter", "\r"}, Key{"space", " "},
                    Key{"arrow_up", "\x1b[A"}, Key{"arrow_left_application_mode", "\x1bOD"},
                    Key{"f1", "\x1bOP"}, Key{"f5", "\x1b[15~"}, Key{"shift_arrow", "\x1b[1;2C"},
                    Key{"non_ascii_letter", "\xc3\xa9"}),
    [](const testing::TestParamInfo<Key> &info) { return std::string(info.param.name); });

// The arrow goes out with the answer, before the shop has even read the
// answer, so it is typed before the pause begins. Switching the terminal's
// mode for the pause must not discard it, and the pause must take all of it.
TEST(Pause, AKeyPressedBeforeThePauseBeganStillEndsIt) {
  ShopOnPty shop;
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  shop.type("1\n");
  ASSERT_TRUE(shop.waitFor(camshaftPrompt));
  shop.type("3\n\x1b[A");
  ASSERT_TRUE(shop.waitFor(pausePrompt));
  ASSERT_TRUE(shop.waitFor(menuPrompt))
      << "the arrow typed before the pause must end it; the terminal's input was discarded";
  ASSERT_TRUE(shop.staysQuiet()) << "the menu must wait for a choice";
  shop.type("2\n");
  EXPECT_TRUE(shop.waitFor(rimPitch)) << "nothing of the arrow may reach the menu's read";
}

// The line `1 3` chooses camshafts and answers the camshaft screen at once;
// the rest of that line must not end the confirmation's pause.
TEST(Pause, TypeAheadAnswersTheCamshaftScreenButThePauseStillWaits) {
  ShopOnPty shop;
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  shop.type("1 3\n");
  ASSERT_TRUE(shop.waitFor(camshaftPrompt));
  ASSERT_TRUE(shop.waitFor("So far, you've purchased 3 camshafts."))
      << "the 3 typed ahead must answer the camshaft screen without a new entry";
  ASSERT_TRUE(shop.waitFor(pausePrompt));
  EXPECT_TRUE(shop.staysQuiet()) << "the pause after type-ahead must still wait for a key";
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  EXPECT_TRUE(shop.staysQuiet()) << "the menu must wait: nothing typed is left";
}

} // namespace
} // namespace ptytest
