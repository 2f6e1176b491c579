// SPDX-License-Identifier: MIT
// Each pause takes the terminal's settings as it finds them that time: its
// mode is those settings without echo and line editing, and it puts back
// its own four settings on top of the terminal's settings as they are when
// it ends. A change made between two pauses (stty in another shell on the
// same terminal, a job-control shell's own settings after a stop), or while
// a pause waits, stays.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <ostream>
#include <string>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/named_rows.hpp"

namespace ptytest::found_settings {
namespace {

// Where the change is made.
enum class When {
  AtTheMenu,            // between the first pause and the rim pause
  WhileTheRimPauseWaits // in the rim pause's mode, before its key
};

struct Change {
  const char *name;
  bool underJobControl;
  // Changes the terminal's settings to `changed`.
  testing::AssertionResult (*make)(ShopOnPty &, const termios &changed);
  When when = When::AtTheMenu;
  // The settings changed, from those found.
  termios (*change)(const termios &found) = changedSettings;
};

// `stty -echo` as well: one of the pause's own four, off before the pause
// as the pause itself turns it off, and off again after it.
termios echoTurnedOff(const termios &found) {
  termios changed = changedSettings(found);
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  return changed;
}

testing::AssertionResult sttyElsewhere(ShopOnPty &shop, const termios &changed) {
  shop.setSettings(changed);
  return shop.staysQuiet();
}

using testsupport::PrintTo;

class ChangesBetweenPauses : public testing::TestWithParam<Change> {};

// A first pause (stopped and continued too, under job control) ends; then
// the terminal's settings change, at the menu or while the next pause
// waits; the next pause takes its mode from them, or keeps the change
// within its mode, and leaves them changed; a change after it stays at the
// end of the run.
TEST_P(ChangesBetweenPauses, StayAfterTheNextPause) {
  const Change &change = GetParam();
  ShopOnPty shop({.underJobControl = change.underJobControl});
  ASSERT_TRUE(reachCamshaftPause(shop));
  if (change.underJobControl) {
    pid_t group = -1;
    ASSERT_TRUE(shop.waitForShopGroup(group));
    shop.type("\x1a");
    ASSERT_TRUE(shop.waitFor(stopReport)) << "Ctrl-Z must stop the shop";
    ASSERT_TRUE(signalGroup(group, SIGCONT));
    ASSERT_TRUE(pauseTakenUpAgain(shop));
  }
  ASSERT_TRUE(play(shop, {{"x", menuPrompt}}));
  ASSERT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
      << "the first pause must put back what it found";
  termios changed = change.change(shop.settingsAtStart());
  if (change.when == When::AtTheMenu) {
    ASSERT_TRUE(change.make(shop, changed));
    ASSERT_TRUE(sameSettings(changed, shop.currentSettings())) << "the change must be made";
  }

  ASSERT_TRUE(play(shop, {{chooseRims, rimPrompt}, {"4\n", rimsSoFar(4)}, {"", pausePrompt}}));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the rim pause's mode"));
  if (change.when == When::WhileTheRimPauseWaits) {
    EXPECT_TRUE(sameSettings(keyAtATime(shop.settingsAtStart()), shop.currentSettings()))
        << "the rim pause's mode must be made from the settings it found";
    ASSERT_TRUE(change.make(shop, change.change(shop.currentSettings())));
    EXPECT_TRUE(inPauseMode(shop.currentSettings())) << "the pause must still be in its mode";
    // The change's minimum bytes and timeout are two of the pause's own
    // four: those go back as the pause found them.
    changed.c_cc[VMIN] = shop.settingsAtStart().c_cc[VMIN];
    changed.c_cc[VTIME] = shop.settingsAtStart().c_cc[VTIME];
  } else {
    EXPECT_TRUE(sameSettings(keyAtATime(changed), shop.currentSettings()))
        << "the second pause's mode must be made from the settings it found";
  }
  ASSERT_TRUE(play(shop, {{"x", menuPrompt}}));
  EXPECT_TRUE(sameSettings(changed, shop.currentSettings()))
      << "the second pause must leave the change and put back its own four settings as found";
  // A change after the last pause stays too, one of the pause's own four
  // (stty time 5) as much as any other: the end of the run has no settings
  // of its own to put back.
  termios changedAgain = changed;
  changedAgain.c_cc[VERASE] = 0x7f;
  changedAgain.c_cc[VTIME] = 5;
  shop.setSettings(changedAgain);
  ASSERT_TRUE(shop.staysQuiet());
  ASSERT_TRUE(play(shop, {{"\x04", closingCredit}}));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(changedAgain, shop.currentSettings())) << "at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangesBetweenPauses,
    testing::Values(
        // stty in another shell on the same terminal, while the shop reads.
        Change{"stty_elsewhere_at_the_menu", false, sttyElsewhere},
        Change{"stty_minus_echo_elsewhere_at_the_menu", false, sttyElsewhere, When::AtTheMenu,
               echoTurnedOff},
        Change{"stty_elsewhere_after_a_stopped_pause", true, sttyElsewhere},
        // stty in another shell on the same terminal while the rim pause
        // waits: the key that ends the pause keeps the change.
        Change{"stty_elsewhere_while_the_pause_waits", false, sttyElsewhere,
               When::WhileTheRimPauseWaits},
        Change{"stty_elsewhere_while_the_pause_waits_after_a_stopped_pause", true, sttyElsewhere,
               When::WhileTheRimPauseWaits},
        // Stopped at the menu, the shop is continued by a shell that puts
        // its own settings on the terminal.
        Change{"shell_settings_after_a_stop_at_the_menu", true,
               [](ShopOnPty &shop, const termios &changed) {
                 pid_t group = -1;
                 if (testing::AssertionResult taken = shop.waitForShopGroup(group); !taken) {
                   return taken;
                 }
                 shop.type("\x1a");
                 if (testing::AssertionResult stopped = shop.waitFor(stopReport); !stopped) {
                   return stopped;
                 }
                 shop.setSettings(changed);
                 if (testing::AssertionResult sent = signalGroup(group, SIGCONT); !sent) {
                   return sent;
                 }
                 return shop.staysQuiet();
               }}),
    testsupport::rowName);

} // namespace
} // namespace ptytest::found_settings
