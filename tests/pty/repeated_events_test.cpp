// SPDX-License-Identifier: MIT
// Whatever happens once in a pause can happen again in the same pause: a
// second and a third stop, from the keyboard or from outside, a continue
// with no stop before it, in any order.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"

namespace ptytest::repeated {
namespace {

enum class Event {
  CtrlZ,          // typed at the terminal
  TstpFromOutside, // kill -TSTP from another process
  StopFromOutside, // kill -STOP, which the shop cannot see coming
  ContinueAlone,  // kill -CONT with no stop before it
};

const char *nameOf(Event event) {
  switch (event) {
  case Event::CtrlZ:
    return "ctrl_z";
  case Event::TstpFromOutside:
    return "tstp";
  case Event::StopFromOutside:
    return "stop";
  case Event::ContinueAlone:
    return "cont";
  }
  return "?";
}

struct Sequence {
  const char *name;
  std::vector<Event> events;
};

// The shell that the shop runs under: one that puts its own settings on the
// terminal when a job stops (bash), or one that leaves the terminal as the
// job left it (dash).
enum class Shell { PutsItsSettingsBack, LeavesTheTerminal };

testing::AssertionResult signalGroup(pid_t group, int signalNumber) {
  if (::kill(-group, signalNumber) != 0) {
    return testing::AssertionFailure() << "kill: " << std::strerror(errno);
  }
  return testing::AssertionSuccess();
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

class RepeatedEvents : public testing::TestWithParam<std::tuple<Sequence, Shell>> {};

// Each stop leaves the terminal as found while the shop is stopped (where
// the shop can see it coming); each continue brings the pause's mode back
// and shows the prompt again exactly once, on a line of its own; after
// every event the pause still waits, and in the end one key, unechoed and
// without Enter, ends it, nothing of it reaching the menu.
TEST_P(RepeatedEvents, LeaveThePauseWaitingForOneKeyEveryTime) {
  const auto &[sequence, shell] = GetParam();
  ShopOnPty shop({.underJobControl = true});
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t group = -1;
  ASSERT_TRUE(shop.waitForShopGroup(group));
  int step = 0;
  for (const Event event : sequence.events) {
    ++step;
    SCOPED_TRACE(testing::Message() << "event " << step << ", " << nameOf(event));
    const std::size_t eventAt = shop.screen().size();
    if (event != Event::ContinueAlone) {
      if (event == Event::CtrlZ) {
        shop.type("\x1a");
      } else {
        ASSERT_TRUE(signalGroup(group, event == Event::TstpFromOutside ? SIGTSTP : SIGSTOP));
      }
      ASSERT_TRUE(shop.waitFor(stoppedMarker)) << "the shop must stop";
      if (event != Event::StopFromOutside) {
        EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
            << "while the shop is stopped the shell must find the terminal as it was";
      }
      if (shell == Shell::PutsItsSettingsBack) {
        shop.setSettings(shop.settingsAtStart());
      }
    }
    ASSERT_TRUE(signalGroup(group, SIGCONT));
    ASSERT_TRUE(shop.waitFor("\r\n" + std::string(pausePrompt)))
        << "once continued the pause must show its prompt again, on a line of its own";
    EXPECT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode once continued"));
    ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must still wait for its key";
    EXPECT_EQ(occurrences(std::string_view(shop.screen()).substr(eventAt), pausePrompt), 1U)
        << "one prompt per continue; the terminal was sent ["
        << visible(std::string_view(shop.screen()).substr(eventAt)) << "]";
  }
  const std::size_t keyAt = shop.screen().size();
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key, without Enter, must end the pause";
  EXPECT_EQ(shop.screen().substr(keyAt, 2), "\r\n") << "the key must not be echoed";
  shop.type("2\n");
  ASSERT_TRUE(shop.waitFor(rimPitch)) << "nothing of the key may reach the menu";
  ASSERT_TRUE(play(shop, {{"\x04", closingCredit}}));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), "exited with 208");
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings())) << "at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedEvents,
    testing::Combine(
        testing::Values(
            Sequence{"ctrl_z_three_times", {Event::CtrlZ, Event::CtrlZ, Event::CtrlZ}},
            Sequence{"tstp_twice", {Event::TstpFromOutside, Event::TstpFromOutside}},
            Sequence{"stop_twice", {Event::StopFromOutside, Event::StopFromOutside}},
            Sequence{"continue_alone_twice", {Event::ContinueAlone, Event::ContinueAlone}},
            Sequence{"all_kinds_in_turn",
                     {Event::ContinueAlone, Event::CtrlZ, Event::StopFromOutside,
                      Event::TstpFromOutside, Event::ContinueAlone, Event::CtrlZ}}),
        testing::Values(Shell::PutsItsSettingsBack, Shell::LeavesTheTerminal)),
    [](const testing::TestParamInfo<std::tuple<Sequence, Shell>> &info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Shell::PutsItsSettingsBack ? "_shell_puts_its_settings_back"
                                                                    : "_shell_leaves_the_terminal");
    });

} // namespace
} // namespace ptytest::repeated
