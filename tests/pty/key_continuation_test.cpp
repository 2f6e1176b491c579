// SPDX-License-Identifier: MIT
// The rest of a key is waited for at most the continuation time after its
// last byte, whatever signal comes between: an Escape whose wait for more is
// cut by a stop, or by continues that keep coming, is still the Escape key
// once that time is over, and the menu comes without another key.
//
// The deadline is checked on what the shop asks of the system, recorded
// inside it (tests/pty/recorded_waits.hpp): the limit of each of its waits
// against the clock readings it made itself. A deadline stretched by a
// signal shows there exactly, however busy the machine; and the first wait
// for more is held until the test's signal comes, so that the signal lands
// inside it however late the test gets to send it.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_sequence.hpp"
#include "tests/pty/recorded_waits.hpp"
#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest::key_continuation {
namespace {

constexpr std::string_view escape = "\x1b";
constexpr Millis continuation{console::KeySequence::CONTINUATION_WAIT_MILLIS};

// Starts the shop with its waits recorded and brings it to the camshaft
// pause; `loaded` is false where the shop cannot load the recording library
// (a statically linked shop), and the test is then skipped.
testing::AssertionResult reachThePauseRecorded(ShopOnPty &shop, const RecordedWaits &waits,
                                               bool &loaded) {
  if (testing::AssertionResult menu = shop.waitFor(menuPrompt); !menu) {
    return menu;
  }
  loaded = waits.loaded();
  if (!loaded) {
    return testing::AssertionSuccess();
  }
  if (testing::AssertionResult paused = play(
          shop, {{chooseCamshafts, camshaftPrompt}, {"3\n", camshaftsSoFar(3)}, {"", pausePrompt}});
      !paused) {
    return paused;
  }
  return shop.waitForSettings(inPauseMode, "the pause's mode");
}

// Types the Escape and waits until the record shows the shop has read it:
// the shop is then in its wait for the rest of the key.
testing::AssertionResult typeTheEscape(ShopOnPty &shop, const RecordedWaits &waits) {
  shop.type(escape);
  return shop.child().waitUntil([&] { return readOf(waits.events(), escape).has_value(); },
                                "the shop did not read the Escape");
}

// Once the menu has come with no other key: nothing of the Escape reached
// it, and the wait for the rest of the Escape ended exactly on time.
testing::AssertionResult theEscapeWasTheKeyOnTime(ShopOnPty &shop, const RecordedWaits &waits,
                                                  std::size_t signalsAtLeast) {
  if (testing::AssertionResult quiet = shop.staysQuiet(); !quiet) {
    return quiet << " (nothing of the Escape may reach the menu)";
  }
  const std::vector<Recorded> events = waits.events();
  const std::optional<std::size_t> read = readOf(events, escape);
  if (!read) {
    return testing::AssertionFailure() << "the record shows no read of the Escape";
  }
  return restOfAKeyWaitedForExactly(events, *read, continuation, signalsAtLeast);
}

// With nothing between, the Escape alone is the key once its time is over.
TEST(KeyContinuation, TheEscapeAloneIsTheKeyOnceItsTimeIsOver) {
  const RecordedWaits waits("escape-alone");
  ShopOnPty shop({.setVariables = waits.environment()});
  bool loaded = false;
  ASSERT_TRUE(reachThePauseRecorded(shop, waits, loaded));
  if (!loaded) {
    GTEST_SKIP() << waits.whyNotLoaded();
  }
  ASSERT_TRUE(typeTheEscape(shop, waits));
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "the Escape must end the pause; no other key was typed";
  EXPECT_TRUE(theEscapeWasTheKeyOnTime(shop, waits, 0));
}

// Escape, a stop within the Escape's wait for more, then a continue 100 ms
// later, as Ctrl-Z and `fg` at a shell: the pause is taken up again, and
// the Escape is the key by then, so the menu comes without another key.
// The time stopped counts: the deadline was set before the stop.
TEST(KeyContinuation, AStopDuringTheWaitForMoreLeavesTheEscapeTheKey) {
  const RecordedWaits waits("stop", true);
  ChildOptions launch{.underJobControl = true, .setVariables = waits.environment()};
  ShopOnPty shop(launch);
  bool loaded = false;
  ASSERT_TRUE(reachThePauseRecorded(shop, waits, loaded));
  if (!loaded) {
    GTEST_SKIP() << waits.whyNotLoaded();
  }
  pid_t group = -1;
  ASSERT_TRUE(shop.waitForShopGroup(group));
  ASSERT_TRUE(typeTheEscape(shop, waits));
  ASSERT_TRUE(signalGroup(group, SIGTSTP));
  ASSERT_TRUE(shop.waitFor(stopReport)) << "SIGTSTP must stop the shop";
  shop.child().waitOut(Millis{100});
  ASSERT_TRUE(signalGroup(group, SIGCONT));
  ASSERT_TRUE(shop.waitFor(pausePromptAgain))
      << "the stop came during the pause, which must show its prompt again";
  ASSERT_TRUE(shop.waitFor(menuPrompt))
      << "the Escape typed before the stop must be the key once the pause goes on; no other key "
         "was typed";
  EXPECT_TRUE(theEscapeWasTheKeyOnTime(shop, waits, 1));
}

// Continues with no stop, one every few milliseconds, each answered by the
// pause: they must not keep the Escape waiting for more. Were the wait for
// the rest of the key started afresh after each, the Escape would never be
// the key while they kept coming. They keep coming until the menu shows, or
// until the shop's own clock is well past the Escape's time.
TEST(KeyContinuation, ContinuesThatKeepComingDoNotKeepTheEscapeWaiting) {
  const RecordedWaits waits("continues", true);
  ShopOnPty shop({.setVariables = waits.environment()});
  bool loaded = false;
  ASSERT_TRUE(reachThePauseRecorded(shop, waits, loaded));
  if (!loaded) {
    GTEST_SKIP() << waits.whyNotLoaded();
  }
  const std::size_t escapeAt = shop.screen().size();
  ASSERT_TRUE(typeTheEscape(shop, waits));
  constexpr Millis between{5};
  const auto wellPastTheEscapesTime = [&] {
    const std::vector<Recorded> events = waits.events();
    const std::optional<std::size_t> read = readOf(events, escape);
    const std::optional<long long> tookIt = read ? clockAfter(events, *read) : std::nullopt;
    const long long past =
        std::chrono::duration_cast<std::chrono::nanoseconds>(3 * continuation).count();
    return tookIt && std::ranges::any_of(events, [&](const Recorded &event) {
             return event.kind == Recorded::Kind::Clock && event.clock - *tookIt > past;
           });
  };
  testing::AssertionResult sent = testing::AssertionSuccess();
  {
    const testsupport::ShopChild::Repeating continuing =
        shop.child().repeatWhileWaiting(between, [&] {
          if (sent) {
            sent = sendSignal(shop.pid(), SIGCONT);
          }
        });
    ASSERT_TRUE(shop.child().waitUntil(
        [&] {
          return shop.screen().find(menuPrompt, escapeAt) != std::string::npos ||
                 wellPastTheEscapesTime();
        },
        "neither the menu came nor did the shop go on"));
  }
  ASSERT_TRUE(sent);
  ASSERT_TRUE(shop.waitFor(menuPrompt))
      << "continues every " << between.count()
      << " ms kept the Escape from being the key; it must be the key " << continuation.count()
      << " ms after it came";
  EXPECT_TRUE(theEscapeWasTheKeyOnTime(shop, waits, 1));
  shop.type(chooseRims);
  EXPECT_TRUE(shop.waitFor(rimPitch)) << "the menu must read the next choice";
}

} // namespace
} // namespace ptytest::key_continuation
