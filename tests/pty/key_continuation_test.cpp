// SPDX-License-Identifier: MIT
// The rest of a key is waited for at most the continuation time after its
// last byte, whatever signal comes between: an Escape whose wait for more is
// cut by a stop, or by continues that keep coming, is still the Escape key
// once that time is over, and the menu comes without another key.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_sequence.hpp"
#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/child_process.hpp"

namespace ptytest::key_continuation {
namespace {

constexpr std::string_view escape = "\x1b";
constexpr Millis continuation{console::KeySequence::CONTINUATION_WAIT_MILLIS};
// On a busy machine the shop may not get to the Escape in time for a stop
// to land inside its wait for more; such a try proves nothing and is made
// again.
constexpr int tries = 5;

// How often the test looks whether the shop has read the Escape: the stop
// that follows must land well within the Escape's wait for more.
constexpr Millis lookAtTheReads{1};

// Types the Escape and waits until the shop has read it, where the system
// counts a process's reads (otherwise a moment, which is enough unless the
// machine is busy). Then the shop is in the wait for the rest of the key.
// One that has not read it by half that wait is left to it: a stop that then
// comes after the menu shows the try too late, and it is made again.
void typeEscapeAndLetTheShopReadIt(ShopOnPty &shop, pid_t shopProcess) {
  testsupport::ShopChild &child = shop.child();
  const std::optional<testsupport::IoAccounting> before = testsupport::ioAccounting(shopProcess);
  shop.type(escape);
  if (!before) {
    child.waitOut(continuation / 6);
    return;
  }
  const testsupport::ShopChild::Repeating looking = child.repeatWhileWaiting(lookAtTheReads);
  (void)child.waitUntil(
      [&] {
        const std::optional<testsupport::IoAccounting> now = testsupport::ioAccounting(shopProcess);
        return !now || now->bytesRead > before->bytesRead;
      },
      "the shop did not read the Escape", continuation / 2);
}

enum class Try { Proved, TooLate };

// Escape, a stop within the Escape's wait for more, then a continue, as
// Ctrl-Z and `fg` at a shell: the pause is taken up again, and the Escape
// is the key by then, so the menu comes without another key.
testing::AssertionResult stopDuringTheWaitForMore(Try &outcome) {
  ShopOnPty shop({.underJobControl = true});
  if (testing::AssertionResult reached = reachCamshaftPause(shop); !reached) {
    return reached;
  }
  pid_t group = -1;
  if (testing::AssertionResult found = shop.waitForShopGroup(group); !found) {
    return found;
  }
  const std::size_t escapeAt = shop.screen().size();
  typeEscapeAndLetTheShopReadIt(shop, group);
  if (testing::AssertionResult sent = signalGroup(group, SIGTSTP); !sent) {
    return sent;
  }
  if (testing::AssertionResult stopped = shop.waitFor(stoppedMarker); !stopped) {
    return stopped << " (SIGTSTP must stop the shop)";
  }
  const std::string beforeTheStop = shop.screen().substr(escapeAt);
  outcome = beforeTheStop.find(menuPrompt) == std::string::npos ? Try::Proved : Try::TooLate;
  // `fg` comes long after the Escape's time is over: that time began before
  // the stop was sent.
  shop.child().waitOut(3 * continuation);
  if (testing::AssertionResult sent = signalGroup(group, SIGCONT); !sent) {
    return sent;
  }
  if (outcome == Try::TooLate) {
    return testing::AssertionSuccess(); // the stop came at the menu's read
  }
  // Its mode may be over again before the terminal's settings can be seen.
  if (testing::AssertionResult takenUp = shop.waitFor(pausePrompt); !takenUp) {
    return takenUp << ": the stop came during the pause, which must show its prompt again";
  }
  if (testing::AssertionResult menu = shop.waitFor(menuPrompt); !menu) {
    return menu << ": the Escape typed before the stop must be the key once the pause goes on;"
                   " no other key was typed";
  }
  return shop.staysQuiet() << " (nothing of the Escape may reach the menu)";
}

TEST(KeyContinuation, AStopDuringTheWaitForMoreLeavesTheEscapeTheKey) {
  for (int attempt = 1; attempt <= tries; ++attempt) {
    Try outcome = Try::TooLate;
    ASSERT_TRUE(stopDuringTheWaitForMore(outcome)) << "try " << attempt;
    if (outcome == Try::Proved) {
      return;
    }
  }
  GTEST_SKIP() << "in " << tries << " tries the stop never came within " << continuation.count()
               << " ms of the Escape: the machine is too busy";
}

// Continues with no stop, one every few milliseconds, each answered by the
// pause: they must not keep the Escape waiting for more. Were the wait for
// the rest of the key started afresh after each, the Escape would never be
// the key while they kept coming.
TEST(KeyContinuation, ContinuesThatKeepComingDoNotKeepTheEscapeWaiting) {
  ShopOnPty shop;
  ASSERT_TRUE(reachCamshaftPause(shop));
  typeEscapeAndLetTheShopReadIt(shop, shop.pid());
  constexpr Millis between{5};
  constexpr Millis budget{4000};
  testing::AssertionResult sent = testing::AssertionSuccess();
  {
    const testsupport::ShopChild::Repeating continuing =
        shop.child().repeatWhileWaiting(between, [&] {
          if (sent) {
            sent = sendSignal(shop.pid(), SIGCONT);
          }
        });
    EXPECT_TRUE(shop.waitFor(menuPrompt, budget))
        << "continues every " << between.count()
        << " ms kept the Escape from being the key; it must be the key " << continuation.count()
        << " ms after it came";
  }
  ASSERT_TRUE(sent);
  ASSERT_TRUE(shop.staysQuiet()) << "nothing of the Escape may reach the menu";
  shop.type(chooseRims);
  EXPECT_TRUE(shop.waitFor(rimPitch)) << "the menu must read the next choice";
}

} // namespace
} // namespace ptytest::key_continuation
