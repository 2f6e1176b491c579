// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/pty/shop_steps.hpp"
#include "tests/support/idle_processor.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/process_watch.hpp"

namespace ptytest {
namespace {

// The run has come to its closing credit: it must end normally and leave the
// terminal's settings as given.
void expectNormalEndWith(ShopOnPty &shop, const termios &settings) {
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(settings, shop.currentSettings())) << "at the end";
}

// ... and, where no one changed them, exactly as it found them.
void expectNormalEndWithTheTerminalAsFound(ShopOnPty &shop) {
  expectNormalEndWith(shop, shop.settingsAtStart());
}

// From the camshaft pause on to a next read at the menu.
const Step leaveThePauseForTheMenu{"x", menuPrompt};

testing::AssertionResult finishTheRun(ShopOnPty &shop) {
  if (testing::AssertionResult played = play(shop, {leaveThePauseForTheMenu,
                                                    {chooseCheckout, seniorQuestion},
                                                    {answerNo, employeeQuestion},
                                                    {answerNo, pausePrompt}});
      !played) {
    return played;
  }
  if (testing::AssertionResult raw = shop.waitForSettings(inPauseMode, "the pause's mode"); !raw) {
    return raw;
  }
  return play(shop, {{"x", closingCredit}});
}

struct Ending {
  const char *name;
  // Runs once the camshaft pause waits with the terminal in its mode.
  testing::AssertionResult (*end)(ShopOnPty &);
  std::string status;
  ChildOptions launch{};
};

// Ctrl-Z at the pause, then bg: the shop waits in the background, stopped
// for its terminal where SIGTTOU can stop it; then kill %1, which a shell
// sends as SIGTERM and, to a stopped job, SIGCONT.
testing::AssertionResult terminatedInTheBackground(ShopOnPty &shop) {
  pid_t group = -1;
  if (testing::AssertionResult taken = shop.waitForShopGroup(group); !taken) {
    return taken;
  }
  if (testing::AssertionResult stopped = stopBy(shop, group, StopEvent::CtrlZ); !stopped) {
    return stopped;
  }
  shop.continueInTheBackground();
  if (testing::AssertionResult waits = shop.staysQuiet(); !waits) {
    if (!shop.screen().ends_with(stopReport)) {
      return waits; // anything but the stop for its terminal is wrong
    }
  }
  if (testing::AssertionResult sent = signalGroup(group, SIGTERM); !sent) {
    return sent;
  }
  ::kill(-group, SIGCONT); // the job may have ended already
  return testing::AssertionSuccess();
}

// A kill -STOP, which the pause cannot see coming (its mode stays on), the
// shell's own settings put back (bash), bg, then kill %1: the run ends at
// once, as SIGTERM says, and sets nothing on the shell's terminal from the
// background (where SIGTTOU stops the shop, a change made from there would
// stop the job instead of letting it end).
testing::AssertionResult terminatedInTheBackgroundAfterAStopUnseen(ShopOnPty &shop) {
  pid_t group = -1;
  if (testing::AssertionResult taken = shop.waitForShopGroup(group); !taken) {
    return taken;
  }
  if (testing::AssertionResult stopped = stopBy(shop, group, StopEvent::StopFromOutside);
      !stopped) {
    return stopped;
  }
  shop.setSettings(shop.settingsAtStart());
  shop.continueInTheBackground();
  if (testing::AssertionResult stoppedAgain = shop.waitFor(stopReport); !stoppedAgain) {
    return stoppedAgain << " (in the background the pause must stop for its terminal)";
  }
  if (testing::AssertionResult sent = signalGroup(group, SIGTERM); !sent) {
    return sent;
  }
  ::kill(-group, SIGCONT); // the job may have ended already
  return testing::AssertionSuccess();
}

using testsupport::PrintTo;

class Endings : public testing::TestWithParam<Ending> {};

// However the run ends, the terminal is left exactly as it was found; a run
// ended by a signal still ends the way that signal says.
TEST_P(Endings, LeaveTheTerminalsSettingsExactlyAsBefore) {
  const Ending &ending = GetParam();
  ShopOnPty shop(ending.launch);
  ASSERT_TRUE(reachCamshaftPause(shop));
  ASSERT_FALSE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
      << "the pause must change the terminal's mode, or this test shows nothing";
  ASSERT_TRUE(ending.end(shop));
  int status = 0;
  ASSERT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), ending.status);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Endings,
    testing::Values(
        Ending{"normal_end", finishTheRun, endedNormally},
        Ending{"ctrl_d_at_the_menu",
               [](ShopOnPty &shop) {
                 return play(shop, {leaveThePauseForTheMenu, {"\x04", closingCredit}});
               },
               endedNormally},
        Ending{"ctrl_c_during_a_pause",
               [](ShopOnPty &shop) {
                 shop.type("\x03");
                 return testing::AssertionSuccess();
               },
               killedBy(SIGINT)},
        Ending{"ctrl_c_during_a_read",
               [](ShopOnPty &shop) {
                 testing::AssertionResult atTheMenu = play(shop, {leaveThePauseForTheMenu});
                 if (atTheMenu) {
                   shop.type("\x03");
                 }
                 return atTheMenu;
               },
               killedBy(SIGINT)},
        Ending{"ctrl_backslash_during_a_pause",
               [](ShopOnPty &shop) {
                 shop.type("\x1c");
                 return testing::AssertionSuccess();
               },
               killedBy(SIGQUIT)},
        Ending{"sigterm_during_a_pause",
               [](ShopOnPty &shop) { return sendSignal(shop.pid(), SIGTERM); }, killedBy(SIGTERM)},
        Ending{"sighup_during_a_pause",
               [](ShopOnPty &shop) { return sendSignal(shop.pid(), SIGHUP); }, killedBy(SIGHUP)},
        Ending{"sigterm_in_the_background_after_ctrl_z",
               terminatedInTheBackground,
               killedBy(SIGTERM),
               {.underJobControl = true}},
        Ending{"sigterm_in_the_background_after_ctrl_z_sigttou_ignored",
               terminatedInTheBackground,
               killedBy(SIGTERM),
               {.underJobControl = true, .ignoredSignals = {SIGTTOU}}},
        Ending{"sigterm_in_the_background_after_sigstop",
               terminatedInTheBackgroundAfterAStopUnseen,
               killedBy(SIGTERM),
               {.underJobControl = true}}),
    testsupport::rowName);

struct InheritedSignal {
  const char *name;
  int number;
  bool blocked; // otherwise ignored
};

class InheritedSignals : public testing::TestWithParam<InheritedSignal> {};

// Started with a signal ignored, as nohup and some job runners start
// programs, or blocked, as other job runners do, the shop keeps it so: it
// goes on through that signal during a pause and during a read, neither
// ended nor stopped, and still leaves the terminal as it found it. A blocked
// signal is still pending as the shop exits: it never ends it. Blocked
// signals are tried under job control, where a stop signal could stop it.
TEST_P(InheritedSignals, StayAsInheritedDuringAPauseAndARead) {
  const InheritedSignal &inherited = GetParam();
  ChildOptions launch;
  (inherited.blocked ? launch.blockedSignals : launch.ignoredSignals) = {inherited.number};
  launch.underJobControl = inherited.blocked;
  ShopOnPty shop(launch);
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t theShop = shop.pid();
  if (launch.underJobControl) {
    ASSERT_TRUE(shop.waitForShopGroup(theShop));
  }
  ASSERT_TRUE(sendSignal(theShop, inherited.number));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must go on through the " << inherited.name;
  EXPECT_FALSE(testsupport::processStopped(theShop))
      << "the " << inherited.name << " must not stop the shop";
  EXPECT_TRUE(inPauseMode(shop.currentSettings()));
  ASSERT_TRUE(play(shop, {leaveThePauseForTheMenu})) << "one key must still end the pause";
  ASSERT_TRUE(sendSignal(theShop, inherited.number));
  ASSERT_TRUE(shop.staysQuiet()) << "the menu's read must go on through the " << inherited.name;
  EXPECT_FALSE(testsupport::processStopped(theShop))
      << "the " << inherited.name << " must not stop the shop";
  ASSERT_TRUE(play(
      shop, {{chooseCamshafts, camshaftPrompt}, {"3\n", camshaftsSoFar(6)}, {"", pausePrompt}}))
      << "the read must still take its answer";
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(finishTheRun(shop));
  expectNormalEndWithTheTerminalAsFound(shop);
}

INSTANTIATE_TEST_SUITE_P(Table, InheritedSignals,
                         testing::Values(InheritedSignal{"sigint_ignored", SIGINT, false},
                                         InheritedSignal{"sighup_ignored", SIGHUP, false},
                                         InheritedSignal{"sigterm_ignored", SIGTERM, false},
                                         InheritedSignal{"sigquit_ignored", SIGQUIT, false},
                                         InheritedSignal{"sigint_blocked", SIGINT, true},
                                         InheritedSignal{"sigquit_blocked", SIGQUIT, true},
                                         InheritedSignal{"sigterm_blocked", SIGTERM, true},
                                         InheritedSignal{"sighup_blocked", SIGHUP, true},
                                         InheritedSignal{"sigtstp_blocked", SIGTSTP, true}),
                         testsupport::rowName);

// What becomes of the terminal's settings while the shop is stopped: an
// interactive shell that puts its own back (bash), one that leaves the
// terminal as its job left it (dash); and then maybe stty, typed at that
// shell or run in another terminal.
enum class WhileStopped {
  ShellPutsItsSettingsBack,
  ShellLeavesTheTerminal,
  // bash, then `stty erase ^H ...` (changedSettings): the change stays.
  SettingsChange,
  // dash, then the same stty, on whatever the terminal holds: after a
  // kill -STOP, the pause's own mode.
  ShellLeavesTheTerminalSettingsChange,
  // bash, then `stty -echo`: one of the pause's own four, which the pause
  // takes for its leftover and puts back.
  EchoTurnedOff,
};

// How the shell continues the stopped shop.
enum class Continued {
  Foreground, // fg, or kill -CONT with the terminal still the shop's
  // bg first: the shop stays off the terminal until fg
  BackgroundThenForeground,
};

// What comes while a pause waits in the background: nothing, a kill -TSTP
// (which stops a pause that nothing stopped for its terminal), or a stray
// kill -CONT (after which it stops for its terminal again, where it can).
enum class InTheBackground { Nothing, StoppedFromOutside, ContinuedAgain };

struct StopRow {
  std::string name;
  std::vector<StopEvent> events;
  WhileStopped whileStopped = WhileStopped::ShellPutsItsSettingsBack;
  Continued continued = Continued::Foreground;
  // The signal state and TERM the shop is started with (under job control
  // always), as a shell or a job runner may hand them on; the shell, as bash
  // or dash; a second process of the job.
  ChildOptions launch{};
  // stty tostop from the start: a background job's output stops it.
  bool tostop = false;
  // What comes from outside while the pause waits in the background, before
  // fg.
  InTheBackground meanwhile = InTheBackground::Nothing;
  // The terminal's window made this many columns wide after the first event
  // (a terminal that wraps its lines again at the new width, as most do):
  // the next prompt drawn again takes the rows of the new width.
  unsigned short resizedTo = 0;
};

// The second process of a pipeline, which copies the shop's screens to the
// terminal and runs on while the shop waits.
const std::string catProgram = "/bin/cat";
// One that stops a moment after the signal, as a pager tidies up first.
const std::string lateStoppingReader = TORQWAY_LATE_STOPPING_READER_PATH;
using testsupport::Like;

// The shop alone of its job started with SIGTTOU ignored, as
// `env --ignore-signal=TTOU torqway-shop | tee log` starts it: the pipeline's
// other process still stops for the terminal.
const std::string ttouIgnoredByTheShopAlone = "--ignore-signal=TTOU";
ChildOptions shopAloneIgnoringSigttou(ChildOptions options) {
  options.command = {"/usr/bin/env", ttouIgnoredByTheShopAlone, testsupport::builtShopPath()};
  return options;
}

bool stopsForTheTerminal(const ChildOptions &launch) {
  const auto has = [](const std::vector<int> &signals) {
    return std::find(signals.begin(), signals.end(), SIGTTOU) != signals.end();
  };
  return !has(launch.ignoredSignals) && !has(launch.blockedSignals) &&
         std::find(launch.command.begin(), launch.command.end(), ttouIgnoredByTheShopAlone) ==
             launch.command.end();
}

// What the terminal shows from an event on, up to the prompt drawn again:
// the shell's report of each stop (a line of its own; in the background
// the pause stops again for its terminal, where SIGTTOU can stop it), then
// the prompt in place, with no empty line before it.
bool dumbTerminal(const ChildOptions &launch) {
  const std::optional<std::string> term = testsupport::variableFor(onATerminal(launch), "TERM");
  return !term || term->empty() || *term == "dumb";
}

// Where the shop's screens go: its terminal, or a pipe or a socket; the
// terminal then shows the shell's reports and the echo of what is typed in
// line mode, and the prompt is drawn again on the pipe.
bool screensToAPipe(const ChildOptions &launch) {
  return onATerminal(launch).output != Stream::Terminal;
}

// In a pipeline (torqway-shop | cat) the terminal shows the screens as the
// second process copies them: as a pipe gets them.
bool inAPipeline(const ChildOptions &launch) { return !launch.pipedInto.empty(); }

// Where no stop came between (a continue alone), the cursor is still after
// the prompt, which the redraw erases on every row it took; after a stop the
// shell has written its report, and the prompt is drawn on the line after it.
std::string promptAgainFor(const ChildOptions &launch, StopEvent event) {
  if (screensToAPipe(launch) || inAPipeline(launch)) {
    return pausePromptAgainOnAPipe;
  }
  if (dumbTerminal(launch)) {
    return pausePromptAgainOnADumbTerminal;
  }
  return event == StopEvent::ContinueAlone ? pausePromptAgainWrapped(launch.terminalColumns)
                                           : pausePromptAgain;
}

std::string shownAfter(StopEvent event, Continued continued, const ChildOptions &launch,
                       InTheBackground meanwhile = InTheBackground::Nothing) {
  // On a pipe the prompt is drawn again there, not on the terminal.
  std::string again = screensToAPipe(launch) ? std::string() : promptAgainFor(launch, event);
  if (event == StopEvent::ContinueAlone) {
    return again;
  }
  const bool inTheBackground = continued == Continued::BackgroundThenForeground;
  const bool stopsInTheBackground = inTheBackground && stopsForTheTerminal(launch);
  // Each stop there the shell reports: the pause's own for its terminal,
  // again after a stray continue; a kill -TSTP where nothing else stops it.
  int stopsThere = stopsInTheBackground ? 1 : 0;
  if (inTheBackground && meanwhile == InTheBackground::ContinuedAgain && stopsInTheBackground) {
    ++stopsThere;
  }
  if (inTheBackground && meanwhile == InTheBackground::StoppedFromOutside &&
      !stopsInTheBackground) {
    ++stopsThere;
  }
  std::string shown = stopReport;
  for (int stop = 0; stop < stopsThere; ++stop) {
    shown += stopReport;
  }
  return shown + again;
}

// What comes from outside while the pause waits in the background: the
// shell reports a stop where one must come.
testing::AssertionResult answersWhatComesInTheBackground(ShopOnPty &shop, pid_t shopGroup,
                                                         bool ttouStops,
                                                         InTheBackground meanwhile) {
  if (meanwhile == InTheBackground::StoppedFromOutside) {
    // A pause that nothing stopped for its terminal is stopped from outside
    // as it waits there, and then continued by fg, once.
    if (testing::AssertionResult sent = signalGroup(shopGroup, SIGTSTP); !sent) {
      return sent;
    }
    if (!ttouStops) {
      if (testing::AssertionResult stopped = shop.waitFor(stopReport); !stopped) {
        return stopped << " (kill -TSTP in the background must stop the shop)";
      }
    }
  }
  if (meanwhile == InTheBackground::ContinuedAgain) {
    // kill -CONT %1 with the terminal still the shell's: the pause stops for
    // it again, where it can, and writes nothing.
    if (testing::AssertionResult sent = signalGroup(shopGroup, SIGCONT); !sent) {
      return sent;
    }
    if (ttouStops) {
      if (testing::AssertionResult stopped = shop.waitFor(stopReport); !stopped) {
        return stopped << " (continued in the background the pause must stop again)";
      }
    }
    if (testing::AssertionResult quiet = shop.staysQuiet(); !quiet) {
      return quiet << " (continued in the background)";
    }
  }
  return testing::AssertionSuccess();
}

// A pause in the background: where SIGTTOU can stop it, its job stops for
// the terminal (the shell reports it); either way it then stays quiet
// without using the processor.
testing::AssertionResult stopsOrWaitsIdle(ShopOnPty &shop, pid_t shopGroup, bool ttouStops) {
  if (ttouStops) {
    if (testing::AssertionResult stopped = shop.waitFor(stopReport); !stopped) {
      return stopped << " (in the background the job must stop for its terminal)";
    }
  }
  if (testing::AssertionResult idle = testsupport::usesNoProcessorTimeWhile(
          shopGroup, [&] { return shop.staysQuiet(quietPeriod); });
      !idle) {
    return idle << " (in the background)";
  }
  return testing::AssertionSuccess();
}

// The shell continues the stopped shop in the background: it must write
// nothing and leave the terminal's settings as they are, and wait without
// using the processor, stopped where SIGTTOU can stop it, until fg.
testing::AssertionResult keepsOffTheTerminalInTheBackground(ShopOnPty &shop, pid_t shopGroup,
                                                            const ChildOptions &launch,
                                                            InTheBackground meanwhile) {
  const std::size_t before = shop.screen().size();
  const std::size_t outputBefore = shop.output().size();
  const termios settings = shop.currentSettings();
  const bool ttouStops = stopsForTheTerminal(launch);
  shop.continueInTheBackground();
  if (testing::AssertionResult stoppedOrIdle = stopsOrWaitsIdle(shop, shopGroup, ttouStops);
      !stoppedOrIdle) {
    return stoppedOrIdle;
  }
  const std::string shown = shop.screen().substr(before);
  const std::string expected = ttouStops ? stopReport : std::string();
  if (shown != expected) {
    return testing::AssertionFailure()
           << "in the background the pause wrote to the terminal: [" << visible(shown) << "]";
  }
  if (shop.output().size() != outputBefore) {
    return testing::AssertionFailure()
           << "in the background the pause wrote to its output: ["
           << visible(std::string_view(shop.output()).substr(outputBefore)) << "]";
  }
  if (testing::AssertionResult same = sameSettings(settings, shop.currentSettings()); !same) {
    return same << " (the pause changed them in the background)";
  }
  if (testing::AssertionResult answered =
          answersWhatComesInTheBackground(shop, shopGroup, ttouStops, meanwhile);
      !answered) {
    return answered;
  }
  shop.continueInTheForeground();
  return testing::AssertionSuccess();
}

class StopsDuringAPause : public testing::TestWithParam<StopRow> {};

// The window made as wide as the row says once its first event is over; the
// options then tell the width that the next prompt drawn again goes by.
void resizeAfterTheFirstEvent(const StopRow &row, int step, ShopOnPty &shop, ChildOptions &launch) {
  if (step == 1 && row.resizedTo != 0) {
    shop.resize(row.resizedTo);
    launch.terminalColumns = row.resizedTo;
  }
}

// However a pause is stopped, from the keyboard or from outside, again and
// again, and then continued with fg (or bg first, or continued with no stop),
// whatever becomes of the terminal's settings meanwhile and whatever the shop
// was started with: each stop puts back the pause's own four settings while
// the shop is stopped (where the shop can see it coming); each continue
// takes the settings as they are then, brings the pause's mode back on top
// of them and draws the prompt again in place, once, with no empty line
// before it; the pause still waits for one key, which is not echoed, needs
// no Enter and leaves nothing for the menu; at the end the terminal holds
// the changes made while the shop was stopped, with the pause's own four as
// found. Where the screens go to a pipe, the pipe gets the prompt drawn
// again, with no control sequence, and the terminal nothing of the shop's.
TEST_P(StopsDuringAPause, AreContinuedInThePausesModeWithThePromptShownAgain) {
  const StopRow &row = GetParam();
  ChildOptions launch = row.launch;
  launch.underJobControl = true;
  const bool toAPipe = screensToAPipe(launch);
  ShopOnPty shop(launch);
  // Waits for a text of the shop's screens (in their pipe form on a pipe).
  const auto shows = [&](std::string_view onTheTerminal, std::string_view onAPipe) {
    return toAPipe ? shop.waitForOutput(onAPipe) : shop.waitFor(onTheTerminal);
  };
  if (toAPipe) {
    ASSERT_TRUE(reachCamshaftPauseWritingToAPipe(shop));
    ASSERT_TRUE(shop.waitForOutput(testsupport::camshaftsSoFar(3) + std::string(pausePrompt)));
  } else {
    ASSERT_TRUE(reachCamshaftPause(shop));
  }
  termios found = shop.settingsAtStart();
  if (row.tostop) {
    found.c_lflag |= TOSTOP;
    termios now = shop.currentSettings(); // in the pause's mode
    now.c_lflag |= TOSTOP;
    shop.setSettings(now);
  }
  termios expected = found;
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  int step = 0;
  for (const StopEvent event : row.events) {
    ++step;
    SCOPED_TRACE(testing::Message() << "event " << step << ", " << nameOf(event));
    const std::size_t eventAt = shop.screen().size();
    const std::size_t eventAtOnOutput = shop.output().size();
    ASSERT_TRUE(stopBy(shop, shopGroup, event));
    if (event != StopEvent::ContinueAlone) {
      if (event != StopEvent::StopFromOutside) {
        EXPECT_TRUE(sameSettings(expected, shop.currentSettings()))
            << "while the shop is stopped the shell must find the terminal as it was";
      }
      switch (row.whileStopped) {
      case WhileStopped::ShellPutsItsSettingsBack:
        shop.setSettings(expected);
        break;
      case WhileStopped::ShellLeavesTheTerminal:
        break;
      case WhileStopped::SettingsChange:
        expected = changedSettings(expected);
        shop.setSettings(expected);
        break;
      case WhileStopped::ShellLeavesTheTerminalSettingsChange:
        expected = changedSettings(expected);
        shop.setSettings(changedSettings(shop.currentSettings()));
        break;
      case WhileStopped::EchoTurnedOff: {
        termios echoOff = expected;
        echoOff.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        shop.setSettings(echoOff);
        break;
      }
      }
    }
    if (event != StopEvent::ContinueAlone && row.continued == Continued::BackgroundThenForeground) {
      ASSERT_TRUE(keepsOffTheTerminalInTheBackground(shop, shopGroup, launch, row.meanwhile));
    } else {
      ASSERT_TRUE(signalGroup(shopGroup, SIGCONT));
    }
    if (toAPipe) {
      ASSERT_TRUE(shop.waitForOutput(pausePromptAgainOnAPipe));
      ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode once continued"));
    } else {
      ASSERT_TRUE(pauseTakenUpAgain(shop, promptAgainFor(launch, event)));
    }
    ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must still wait for its key";
    EXPECT_EQ(visible(std::string_view(shop.screen()).substr(eventAt)),
              visible(shownAfter(event, row.continued, launch, row.meanwhile)))
        << "once continued the pause must draw its prompt again in place, once, with no empty "
           "line before it";
    if (toAPipe) {
      EXPECT_EQ(visible(std::string_view(shop.output()).substr(eventAtOnOutput)),
                visible(promptAgainFor(launch, event)))
          << "once continued the pause must draw its prompt again on the pipe, once, with no "
             "control sequence";
    }
    resizeAfterTheFirstEvent(row, step, shop, launch);
  }
  const std::size_t keyAt = shop.screen().size();
  const std::size_t keyAtOnOutput = shop.output().size();
  shop.type("x");
  ASSERT_TRUE(shows(menuPrompt, testsupport::menuPrompt))
      << "one key, without Enter, must end the continued pause";
  if (toAPipe) {
    EXPECT_EQ(shop.output().substr(keyAtOnOutput, 1), "\n")
        << "after the key the next text must start on a line of its own";
    ASSERT_TRUE(shop.staysQuiet());
    EXPECT_EQ(visible(std::string_view(shop.screen()).substr(keyAt)), "")
        << "the key must not be echoed";
  } else {
    EXPECT_EQ(shop.screen().substr(keyAt, lineBreakAfterTheKey.size()), lineBreakAfterTheKey)
        << "the key must not be echoed";
  }
  EXPECT_TRUE(sameSettings(expected, shop.currentSettings()))
      << "the pause must put back its own four settings as found, and keep every change made "
         "while it was stopped";
  shop.type(chooseRims);
  ASSERT_TRUE(shows(rimPitch, rimPitch)) << "nothing of the key may reach the menu";
  shop.type("\x04");
  ASSERT_TRUE(shows(closingCredit, closingCredit));
  expectNormalEndWith(shop, expected);
}

constexpr StopEvent ctrlZ = StopEvent::CtrlZ;
constexpr StopEvent tstp = StopEvent::TstpFromOutside;
constexpr StopEvent stop = StopEvent::StopFromOutside;
constexpr StopEvent cont = StopEvent::ContinueAlone;
constexpr WhileStopped bash = WhileStopped::ShellPutsItsSettingsBack;
constexpr WhileStopped dash = WhileStopped::ShellLeavesTheTerminal;
constexpr WhileStopped bashStty = WhileStopped::SettingsChange;
constexpr WhileStopped dashStty = WhileStopped::ShellLeavesTheTerminalSettingsChange;
constexpr Continued fg = Continued::Foreground;
constexpr Continued bgFg = Continued::BackgroundThenForeground;
constexpr InTheBackground stoppedThere = InTheBackground::StoppedFromOutside;
constexpr InTheBackground continuedThere = InTheBackground::ContinuedAgain;
// The shop's signal states: SIGPIPE and SIGHUP at their defaults or ignored,
// as a shell or nohup hands them on. The shop's output is its terminal,
// which no reader leaves and which does not hang up here: the states must
// change nothing.
const ChildOptions pipeDefaultHupDefault{};
const ChildOptions pipeDefaultHupIgnored{.ignoredSignals = {SIGHUP}};
const ChildOptions pipeIgnoredHupDefault{.ignoredSignals = {SIGPIPE}};
const ChildOptions pipeIgnoredHupIgnored{.ignoredSignals = {SIGPIPE, SIGHUP}};

// clang-format off
const std::vector<StopRow> stopRows{
    // name                                                 events                                  while stopped  continued  started with
    // One stop, under a shell that puts its settings back, with the states of SIGCONT a shell or job runner may hand on.
    {"ctrl_z",                                              {ctrlZ},                                bash,     fg,   {}},
    {"sigtstp_from_outside",                                {tstp},                                 bash,     fg,   {}},
    {"sigstop_from_outside",                                {stop},                                 bash,     fg,   {}},
    {"ctrl_z_sigcont_blocked",                              {ctrlZ},                                bash,     fg,   {.blockedSignals = {SIGCONT}}},
    {"ctrl_z_sigcont_ignored",                              {ctrlZ},                                bash,     fg,   {.ignoredSignals = {SIGCONT}}},
    {"ctrl_z_sigcont_blocked_and_ignored",                  {ctrlZ},                                bash,     fg,   {.ignoredSignals = {SIGCONT}, .blockedSignals = {SIGCONT}}},
    // A stop puts back the stop's own action, whatever the ending signals' are (a script's `&` ignores SIGINT and SIGQUIT).
    {"ctrl_z_sigint_and_sigquit_ignored",                   {ctrlZ},                                bash,     fg,   {.ignoredSignals = {SIGINT, SIGQUIT}}},
    // Every event again in the same pause, under either kind of shell.
    {"ctrl_z_three_times_shell_puts_its_settings_back",     {ctrlZ, ctrlZ, ctrlZ},                  bash,     fg,   {}},
    {"ctrl_z_three_times_shell_leaves_the_terminal",        {ctrlZ, ctrlZ, ctrlZ},                  dash,     fg,   {}},
    {"sigtstp_twice_shell_puts_its_settings_back",          {tstp, tstp},                           bash,     fg,   {}},
    {"sigtstp_twice_shell_leaves_the_terminal",             {tstp, tstp},                           dash,     fg,   {}},
    {"sigstop_twice_shell_puts_its_settings_back",          {stop, stop},                           bash,     fg,   {}},
    {"sigstop_twice_shell_leaves_the_terminal",             {stop, stop},                           dash,     fg,   {}},
    {"continue_alone_twice_shell_puts_its_settings_back",   {cont, cont},                           bash,     fg,   {}},
    {"continue_alone_twice_shell_leaves_the_terminal",      {cont, cont},                           dash,     fg,   {}},
    {"all_kinds_in_turn_shell_puts_its_settings_back",      {cont, ctrlZ, stop, tstp, cont, ctrlZ}, bash,     fg,   {}},
    {"all_kinds_in_turn_shell_leaves_the_terminal",         {cont, ctrlZ, stop, tstp, cont, ctrlZ}, dash,     fg,   {}},
    // Each stop under a shell that leaves the terminal as its job left it, with SIGPIPE and SIGHUP as handed on.
    {"ctrl_z_shell_leaves_the_terminal_sigpipe_default_sighup_default",               {ctrlZ}, dash, fg, pipeDefaultHupDefault},
    {"ctrl_z_shell_leaves_the_terminal_sigpipe_default_sighup_ignored",               {ctrlZ}, dash, fg, pipeDefaultHupIgnored},
    {"ctrl_z_shell_leaves_the_terminal_sigpipe_ignored_sighup_default",               {ctrlZ}, dash, fg, pipeIgnoredHupDefault},
    {"ctrl_z_shell_leaves_the_terminal_sigpipe_ignored_sighup_ignored",               {ctrlZ}, dash, fg, pipeIgnoredHupIgnored},
    {"sigtstp_from_outside_shell_leaves_the_terminal_sigpipe_default_sighup_default", {tstp},  dash, fg, pipeDefaultHupDefault},
    {"sigtstp_from_outside_shell_leaves_the_terminal_sigpipe_default_sighup_ignored", {tstp},  dash, fg, pipeDefaultHupIgnored},
    {"sigtstp_from_outside_shell_leaves_the_terminal_sigpipe_ignored_sighup_default", {tstp},  dash, fg, pipeIgnoredHupDefault},
    {"sigtstp_from_outside_shell_leaves_the_terminal_sigpipe_ignored_sighup_ignored", {tstp},  dash, fg, pipeIgnoredHupIgnored},
    {"sigstop_from_outside_shell_leaves_the_terminal_sigpipe_default_sighup_default", {stop},  dash, fg, pipeDefaultHupDefault},
    {"sigstop_from_outside_shell_leaves_the_terminal_sigpipe_default_sighup_ignored", {stop},  dash, fg, pipeDefaultHupIgnored},
    {"sigstop_from_outside_shell_leaves_the_terminal_sigpipe_ignored_sighup_default", {stop},  dash, fg, pipeIgnoredHupDefault},
    {"sigstop_from_outside_shell_leaves_the_terminal_sigpipe_ignored_sighup_ignored", {stop},  dash, fg, pipeIgnoredHupIgnored},
    // The same with stty while stopped, under a shell that puts its settings back: the change stays.
    {"ctrl_z_settings_change_sigpipe_default_sighup_default",                         {ctrlZ}, bashStty, fg, pipeDefaultHupDefault},
    {"ctrl_z_settings_change_sigpipe_default_sighup_ignored",                         {ctrlZ}, bashStty, fg, pipeDefaultHupIgnored},
    {"ctrl_z_settings_change_sigpipe_ignored_sighup_default",                         {ctrlZ}, bashStty, fg, pipeIgnoredHupDefault},
    {"ctrl_z_settings_change_sigpipe_ignored_sighup_ignored",                         {ctrlZ}, bashStty, fg, pipeIgnoredHupIgnored},
    {"sigtstp_from_outside_settings_change_sigpipe_default_sighup_default",           {tstp},  bashStty, fg, pipeDefaultHupDefault},
    {"sigtstp_from_outside_settings_change_sigpipe_default_sighup_ignored",           {tstp},  bashStty, fg, pipeDefaultHupIgnored},
    {"sigtstp_from_outside_settings_change_sigpipe_ignored_sighup_default",           {tstp},  bashStty, fg, pipeIgnoredHupDefault},
    {"sigtstp_from_outside_settings_change_sigpipe_ignored_sighup_ignored",           {tstp},  bashStty, fg, pipeIgnoredHupIgnored},
    {"sigstop_from_outside_settings_change_sigpipe_default_sighup_default",           {stop},  bashStty, fg, pipeDefaultHupDefault},
    {"sigstop_from_outside_settings_change_sigpipe_default_sighup_ignored",           {stop},  bashStty, fg, pipeDefaultHupIgnored},
    {"sigstop_from_outside_settings_change_sigpipe_ignored_sighup_default",           {stop},  bashStty, fg, pipeIgnoredHupDefault},
    {"sigstop_from_outside_settings_change_sigpipe_ignored_sighup_ignored",           {stop},  bashStty, fg, pipeIgnoredHupIgnored},
    // stty while stopped under a shell that leaves the terminal as its job left it (after kill -STOP, in the pause's mode).
    {"ctrl_z_shell_leaves_the_terminal_settings_change",    {ctrlZ},                                dashStty, fg,   {}},
    {"sigtstp_shell_leaves_the_terminal_settings_change",   {tstp},                                 dashStty, fg,   {}},
    {"sigstop_shell_leaves_the_terminal_settings_change",   {stop},                                 dashStty, fg,   {}},
    {"all_kinds_in_turn_settings_change",                   {cont, ctrlZ, stop, tstp, cont, ctrlZ}, bashStty, fg,   {}},
    {"all_kinds_in_turn_shell_leaves_the_terminal_settings_change", {cont, stop, ctrlZ, stop, tstp}, dashStty, fg, {}},
    // stty -echo while stopped: one of the pause's own four, put back as found.
    {"ctrl_z_echo_turned_off_while_stopped",                {ctrlZ},                                WhileStopped::EchoTurnedOff, fg, {}},
    // bg, then fg: in the background the pause keeps off the terminal.
    {"ctrl_z_bg_fg",                                        {ctrlZ},                                bash,     bgFg, {}},
    {"sigtstp_bg_fg",                                       {tstp},                                 bash,     bgFg, {}},
    {"sigstop_bg_fg_shell_leaves_the_terminal",             {stop},                                 dash,     bgFg, {}},
    {"ctrl_z_bg_fg_settings_change",                        {ctrlZ},                                bashStty, bgFg, {}},
    {"ctrl_z_bg_fg_twice",                                  {ctrlZ, ctrlZ},                         bash,     bgFg, {}},
    {"ctrl_z_bg_fg_sigttou_ignored",                        {ctrlZ},                                bash,     bgFg, {.ignoredSignals = {SIGTTOU}}},
    {"ctrl_z_bg_fg_sigttou_blocked",                        {ctrlZ},                                bash,     bgFg, {.blockedSignals = {SIGTTOU}}},
    {"sigstop_bg_fg_sigttou_ignored",                       {stop},                                 dash,     bgFg, {.ignoredSignals = {SIGTTOU}}},
    // A terminal that takes no control sequence: the prompt drawn again with a carriage return alone.
    {"ctrl_z_term_dumb",                                    {ctrlZ},                                bash,     fg,   {.setVariables = {{"TERM", "dumb"}}}},
    {"cont_term_dumb",                                      {cont},                                 bash,     fg,   {.setVariables = {{"TERM", "dumb"}}}},
    {"sigstop_term_unset",                                  {stop},                                 dash,     fg,   {.unsetVariables = {"TERM"}}},
    // The screens on a pipe or a socket, TERM taking control sequences: the pipe gets the prompt drawn again with a carriage return alone.
    {"ctrl_z_output_to_a_pipe",                             {ctrlZ},                                bash,     fg,   {.output = Stream::Pipe}},
    {"all_kinds_in_turn_output_to_a_pipe",                  {cont, ctrlZ, stop, tstp},              dash,     fg,   {.output = Stream::Pipe}},
    {"ctrl_z_bg_fg_output_to_a_socket",                     {ctrlZ},                                bash,     bgFg, {.output = Stream::Socket}},
    // A job of two processes (torqway-shop | cat, the second running on), below a shell whose bg and fg continue only a job none of whose processes runs (bash): the pause stops its whole group for the terminal, so fg continues it.
    {"ctrl_z_bg_fg_pipeline_like_bash",                     {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {catProgram}}},
    {"sigtstp_bg_fg_pipeline_like_bash",                    {tstp},                                 bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {catProgram}}},
    {"sigstop_bg_fg_pipeline_like_bash",                    {stop},                                 bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {catProgram}}},
    {"ctrl_z_bg_fg_twice_pipeline_like_bash",               {ctrlZ, ctrlZ},                         bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {catProgram}}},
    {"ctrl_z_bg_fg_pipeline_like_dash",                     {ctrlZ},                                dash,     bgFg, {.pipedInto = {catProgram}}},
    {"ctrl_z_fg_pipeline_like_bash",                        {ctrlZ},                                bash,     fg,   {.shellLike = Like::Bash, .pipedInto = {catProgram}}},
    {"cont_pipeline",                                       {cont},                                 bash,     fg,   {.shellLike = Like::Bash, .pipedInto = {catProgram}}},
    {"ctrl_z_bg_fg_pipeline_like_bash_tostop",              {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {catProgram}}, true},
    // The reader stops a moment after the shop: the job has stopped, and bash's bg continues it, once both have.
    {"ctrl_z_bg_fg_pipeline_like_bash_reader_stops_late",   {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {lateStoppingReader}}},
    {"ctrl_z_bg_fg_twice_pipeline_like_bash_reader_stops_late", {ctrlZ, ctrlZ},                     bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {lateStoppingReader}}},
    // Nothing stops the pause for its terminal (SIGTTOU ignored or blocked): bash's fg continues no job it counts as running, and the pause finds the foreground itself.
    {"ctrl_z_bg_fg_like_bash_sigttou_ignored",              {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .ignoredSignals = {SIGTTOU}}},
    {"ctrl_z_bg_fg_like_bash_sigttou_blocked",              {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .blockedSignals = {SIGTTOU}}},
    {"sigstop_bg_fg_like_bash_sigttou_ignored",             {stop},                                 bash,     bgFg, {.shellLike = Like::Bash, .ignoredSignals = {SIGTTOU}}},
    {"ctrl_z_bg_fg_pipeline_like_bash_sigttou_ignored",     {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {catProgram}, .ignoredSignals = {SIGTTOU}}},
    {"ctrl_z_bg_fg_pipeline_like_bash_sigttou_ignored_by_the_shop_alone", {ctrlZ},                  bash,     bgFg, shopAloneIgnoringSigttou({.shellLike = Like::Bash, .pipedInto = {catProgram}})},
    {"ctrl_z_bg_fg_like_bash_sigttou_ignored_tostop",       {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .ignoredSignals = {SIGTTOU}}, true},
    // Stopped from outside as it waits in the background, then fg: one prompt.
    {"ctrl_z_bg_sigtstp_fg_like_bash_sigttou_ignored",      {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .ignoredSignals = {SIGTTOU}}, false, stoppedThere},
    {"ctrl_z_bg_cont_fg",                                   {ctrlZ},                                bash,     bgFg, {}, false, continuedThere},
    {"ctrl_z_bg_cont_fg_pipeline_like_dash",                 {ctrlZ},                                bash,     bgFg, {.pipedInto = {catProgram}}, false, continuedThere},
    {"ctrl_z_bg_cont_fg_sigttou_ignored",                   {ctrlZ},                                bash,     bgFg, {.ignoredSignals = {SIGTTOU}}, false, continuedThere},
    // A terminal that tells no width: the prompt drawn again as on a wide one.
    {"cont_width_unknown",                                  {cont},                                 bash,     fg,   {.terminalColumns = 0}},
    {"ctrl_z_bg_sigtstp_fg_pipeline_like_bash",             {ctrlZ},                                bash,     bgFg, {.shellLike = Like::Bash, .pipedInto = {catProgram}}, false, stoppedThere},
    // A terminal narrower than the prompt, which wraps: a continue alone erases every row it took; after a stop the shell's report stands above it.
    {"cont_20_columns",                                     {cont},                                 bash,     fg,   {.terminalColumns = 20}},
    {"cont_twice_10_columns",                               {cont, cont},                           dash,     fg,   {.terminalColumns = 10}},
    {"ctrl_z_then_cont_20_columns",                         {ctrlZ, cont},                          bash,     fg,   {.terminalColumns = 20}},
    {"sigstop_shell_puts_its_settings_back_20_columns",     {stop},                                 bash,     fg,   {.terminalColumns = 20}},
    {"cont_20_columns_term_dumb",                           {cont},                                 bash,     fg,   {.terminalColumns = 20, .setVariables = {{"TERM", "dumb"}}}},
    {"cont_32_columns",                                     {cont},                                 bash,     fg,   {.terminalColumns = 32}},
    // The window narrowed between two continues: the second goes by the width the terminal has then.
    {"cont_twice_resized_from_80_to_20_columns",            {cont, cont},                           bash,     fg,   {}, false, InTheBackground::Nothing, 20},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, StopsDuringAPause, testing::ValuesIn(stopRows),
                         testsupport::rowName);

struct ComesInTheBackgroundRow {
  std::string name;
  // The shell's own settings at its prompt: bash's line editor's (echo and
  // line mode off), or dash's, which edits no line (as found).
  bool lineEditor = true;
  bool tostop = false; // stty tostop: a background job's output stops it
  ChildOptions launch{};
  // Once the pause waits in the foreground, a kill -CONT with no stop before
  // it: the cursor stands after the prompt drawn at fg.
  bool continuedThen = false;
  // The line chooses nothing again and again before the rim: the write that
  // waits is one of those screens' (they fill the shop's buffer), and the
  // pause begins with its job in the background.
  bool beginsThere = false;
};

class PauseThatComesInTheBackground : public testing::TestWithParam<ComesInTheBackgroundRow> {};

// The start of a line of answers that chooses nothing again and again, far
// more screens than the shop's output buffer and a pipe hold together: the
// shop writes them while it still has the rest of the line to take.
std::string chooseNothingAgainAndAgain() {
  std::string line;
  for (int screen = 0; screen < 400; ++screen) {
    line += std::string(chooseNothing.substr(0, chooseNothing.find('\n'))) + " ";
  }
  return line;
}

// A pause in the background once its screen has gone out: it stops for its
// terminal where SIGTTOU can stop it, and only there, waits without using the
// processor, writes nothing more and leaves the shell's settings as they are.
testing::AssertionResult waitsInTheBackground(ShopOnPty &shop, pid_t shopGroup, bool ttouStops,
                                              const termios &shells) {
  if (testing::AssertionResult stoppedOrIdle = stopsOrWaitsIdle(shop, shopGroup, ttouStops);
      !stoppedOrIdle) {
    return stoppedOrIdle;
  }
  if (ttouStops != testsupport::processStopped(shopGroup)) {
    return testing::AssertionFailure()
           << "in the background the job must stop where SIGTTOU can stop it, and only there"
           << " (it can" << (ttouStops ? "" : " not") << ")";
  }
  if (testing::AssertionResult same = sameSettings(shells, shop.currentSettings()); !same) {
    return same << " (the pause changed the terminal in the background)";
  }
  return testing::AssertionSuccess();
}

// A pause that comes as its job goes to the background: output stopped
// (Ctrl-S) as the shop reads a line that buys a rim, Ctrl-Z as the screen
// with the pause's prompt waits to go out, Ctrl-Q, the shell's line editor
// on the terminal, bg. That write goes out as any background job's (with
// tostop the system stops the job for it); the pause then writes nothing
// more, sets nothing and takes nothing there: it stops its job for the
// terminal where SIGTTOU can stop it, or waits without using the processor.
// At fg, with the shell's own settings back, its prompt stands once after
// the shell's lines, and it takes those settings as found and its mode;
// after its key the terminal is as found, not in the line editor's mode.
// Where the pause begins in the background, its prompt goes out at fg alone,
// as it stands.
TEST_P(PauseThatComesInTheBackground, WaitsForTheForegroundToTakeTheSettingsAndItsMode) {
  const ComesInTheBackgroundRow &row = GetParam();
  ChildOptions launch = row.launch;
  launch.underJobControl = true;
  ShopOnPty shop(launch);
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  termios found = shop.settingsAtStart();
  if (row.tostop) {
    found.c_lflag |= TOSTOP;
    shop.setSettings(found);
  }
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  const std::optional<testsupport::IoAccounting> before = testsupport::ioAccounting(shopGroup);
  if (!before) {
    GTEST_SKIP() << "this system does not count the shop's reads (/proc/PID/io)";
  }
  shop.type("\x13"); // Ctrl-S
  shop.type((row.beginsThere ? chooseNothingAgainAndAgain() : std::string()) +
            onOneLine({chooseRims, "1\n"}));
  ASSERT_TRUE(shop.child().waitUntil(
      [&] {
        const std::optional<testsupport::IoAccounting> now = testsupport::ioAccounting(shopGroup);
        const std::optional<testsupport::ProcessActivity> activity =
            testsupport::processActivity(shopGroup);
        return now && now->readCalls > before->readCalls && activity && activity->state == 'S';
      },
      "the shop did not read its line and wait to write its screen"));
  shop.type("\x1a"); // Ctrl-Z
  shop.type("\x11"); // Ctrl-Q
  ASSERT_TRUE(shop.waitFor(stopReport)) << "Ctrl-Z must stop the shop as its screen waits";
  const termios shells = row.lineEditor ? keyAtATime(found) : found;
  shop.setSettings(shells);
  const std::size_t backgroundAt = shop.screen().size();
  shop.continueInTheBackground();
  const bool ttouStops = stopsForTheTerminal(launch);
  const bool writtenInTheBackground = !row.tostop || !ttouStops;
  const std::string screen = rimsSoFar(1) + std::string(row.beginsThere ? "" : pausePrompt);
  if (writtenInTheBackground) {
    ASSERT_TRUE(shop.waitFor(screen)) << "the screen's write goes out as any background job's";
  }
  const std::size_t writtenAt = shop.screen().size();
  ASSERT_TRUE(waitsInTheBackground(shop, shopGroup, ttouStops, shells));
  EXPECT_EQ(std::string_view(shop.screen())
                .substr(row.beginsThere ? backgroundAt : writtenAt)
                .find(pausePrompt),
            std::string_view::npos)
      << "the pause wrote in the background: ["
      << visible(std::string_view(shop.screen()).substr(backgroundAt)) << "]";

  shop.setSettings(found); // as bash's line editor leaves it to run fg
  const std::size_t foregroundAt = shop.screen().size();
  shop.continueInTheForeground();
  // Where the screen went out in the background, the shell has written its
  // lines after it since.
  const std::string atFg = row.beginsThere          ? std::string(pausePrompt)
                           : writtenInTheBackground ? pausePromptAgain
                                                    : screen;
  ASSERT_TRUE(shop.waitFor(atFg));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode in the foreground"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for its key";
  const std::string_view sinceForeground = std::string_view(shop.screen()).substr(foregroundAt);
  EXPECT_EQ(sinceForeground.find(pausePrompt), sinceForeground.rfind(pausePrompt))
      << "the prompt must stand once: [" << visible(sinceForeground) << "]";
  if (row.beginsThere) {
    EXPECT_EQ(visible(sinceForeground), visible(pausePrompt))
        << "a pause begun in the background must write its prompt at fg as it stands";
  }
  if (row.continuedThen) {
    // No shell has had the terminal since the prompt was drawn at fg: the
    // redraw erases every row that prompt took, not the last alone.
    const std::size_t continuedAt = shop.screen().size();
    ASSERT_TRUE(signalGroup(shopGroup, SIGCONT));
    const std::string again = pausePromptAgainWrapped(launch.terminalColumns);
    ASSERT_TRUE(pauseTakenUpAgain(shop, again));
    ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must still wait for its key";
    EXPECT_EQ(visible(std::string_view(shop.screen()).substr(continuedAt)), visible(again))
        << "continued with no stop after fg, the pause must draw its prompt again over the one "
           "drawn at fg, on every row it took";
  }
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key must end the pause";
  EXPECT_TRUE(sameSettings(found, shop.currentSettings()))
      << "the pause must put back the settings the shell gave it in the foreground, not its "
         "line editor's";
  ASSERT_TRUE(play(shop, {{"\x04", closingCredit}})) << "Ctrl-D must end the run";
  expectNormalEndWith(shop, found);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, PauseThatComesInTheBackground,
                         testing::Values(
    // name                                 line editor  tostop  started with
    ComesInTheBackgroundRow{"sigttou_default",             true,  false, {}},
    ComesInTheBackgroundRow{"sigttou_ignored",             true,  false, {.ignoredSignals = {SIGTTOU}}},
    ComesInTheBackgroundRow{"no_line_editor",              false, false, {}},
    ComesInTheBackgroundRow{"no_line_editor_sigttou_ignored", false, false, {.ignoredSignals = {SIGTTOU}}},
    ComesInTheBackgroundRow{"tostop",                      true,  true,  {}},
    ComesInTheBackgroundRow{"tostop_sigttou_ignored",      true,  true,  {.ignoredSignals = {SIGTTOU}}},
    ComesInTheBackgroundRow{"no_line_editor_tostop_sigttou_ignored", false, true, {.ignoredSignals = {SIGTTOU}}},
    // On a terminal narrower than the prompt, which wraps it over two rows, a kill -CONT after fg.
    ComesInTheBackgroundRow{"cont_after_fg_20_columns",    true,  false, {.terminalColumns = 20}, true},
    ComesInTheBackgroundRow{"cont_after_fg_20_columns_like_bash_sigttou_ignored", true, false, {.shellLike = Like::Bash, .ignoredSignals = {SIGTTOU}, .terminalColumns = 20}, true},
    // The pause begins in the background, its screen having waited: its prompt goes out at fg alone.
    ComesInTheBackgroundRow{"begins_there",                true,  false, {}, false, true},
    ComesInTheBackgroundRow{"begins_there_cont_after_fg_20_columns", true, false, {.terminalColumns = 20}, true, true},
    ComesInTheBackgroundRow{"begins_there_cont_after_fg_20_columns_like_bash_sigttou_ignored", false, false, {.shellLike = Like::Bash, .ignoredSignals = {SIGTTOU}, .terminalColumns = 20}, true, true}),
                         testsupport::rowName);
// clang-format on

struct NamespaceRow {
  std::string name;
  bool underJobControl = true; // below a shell outside the namespace, or none (a container)
  std::vector<StopEvent> events{StopEvent::CtrlZ};
  Continued continued = Continued::Foreground;
  ChildOptions launch{};
  // With no shell, the shop the leader of a session of its own and of the
  // terminal's foreground group, as docker run -it starts it.
  bool sessionOfItsOwn = false;
};

class InAPidNamespace : public testing::TestWithParam<NamespaceRow> {};

// The shop below unshare, the namespace's first process (Linux's /proc).
std::optional<pid_t> namespacesFirstProcess(pid_t unshare) {
  std::ifstream listed("/proc/" + std::to_string(unshare) + "/task/" + std::to_string(unshare) +
                       "/children");
  pid_t child = 0;
  if (listed >> child) {
    return child;
  }
  return std::nullopt;
}

// The shop as the first process of a PID namespace (a container's only
// process, unshare --pid --fork), which no stop signal of its own or its
// terminal's stops, and whose process group (unshare's) is outside its
// namespace, as the foreground group is: Ctrl-Z stops nothing of the shop,
// and the pause keeps its mode; with no shell the next key ends it. Below a
// shell outside the namespace, which stops unshare and takes the terminal
// for bg, the pause writes nothing and sets nothing while the terminal is
// the shell's, even when continued there, and uses no processor; at fg it
// draws its prompt again once and takes its key.
TEST_P(InAPidNamespace, CtrlZStopsNothingAndTheShellsTerminalIsNotOurs) {
  const NamespaceRow &row = GetParam();
  if (const std::string why = pidNamespaceUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ChildOptions launch = inAPidNamespace(row.launch, row.sessionOfItsOwn);
  launch.underJobControl = row.underJobControl;
  ShopOnPty shop(launch);
  ASSERT_TRUE(reachCamshaftPause(shop));
  pid_t group = shop.pid();
  if (row.underJobControl) {
    ASSERT_TRUE(shop.waitForShopGroup(group));
  }
  const std::optional<pid_t> theShop = namespacesFirstProcess(group);
  ASSERT_TRUE(theShop.has_value()) << "unshare (" << group << ") started no shop";
  for (const StopEvent event : row.events) {
    SCOPED_TRACE(nameOf(event));
    const std::size_t eventAt = shop.screen().size();
    if (row.underJobControl) {
      ASSERT_TRUE(stopBy(shop, group, event)) << "the shell must see unshare stop";
    } else {
      shop.type("\x1a");
    }
    ASSERT_TRUE(testsupport::usesNoProcessorTimeWhile(
        *theShop, [&] { return shop.staysQuiet(quietPeriod); }));
    EXPECT_FALSE(testsupport::processStopped(*theShop))
        << "nothing stops the first process of a PID namespace";
    EXPECT_TRUE(inPauseMode(shop.currentSettings())) << "the pause keeps its mode";
    if (!row.underJobControl) {
      EXPECT_EQ(visible(std::string_view(shop.screen()).substr(eventAt)), "")
          << "nothing stopped: the pause must go on as it was";
      continue;
    }
    if (row.continued == Continued::BackgroundThenForeground) {
      const termios settings = shop.currentSettings();
      const std::size_t backgroundAt = shop.screen().size();
      shop.continueInTheBackground();
      ASSERT_TRUE(testsupport::usesNoProcessorTimeWhile(*theShop, [&] {
        return shop.staysQuiet(quietPeriod);
      })) << "in the background";
      ASSERT_TRUE(sendSignal(*theShop, SIGCONT)); // a stray continue
      ASSERT_TRUE(shop.staysQuiet()) << "continued in the background";
      EXPECT_EQ(visible(std::string_view(shop.screen()).substr(backgroundAt)), "")
          << "the pause wrote while the terminal was the shell's";
      EXPECT_TRUE(sameSettings(settings, shop.currentSettings()))
          << "the pause changed the shell's terminal";
    }
    shop.continueInTheForeground();
    ASSERT_TRUE(pauseTakenUpAgain(shop));
    ASSERT_TRUE(shop.staysQuiet()) << "the continued pause must still wait for its key";
    EXPECT_EQ(visible(std::string_view(shop.screen()).substr(eventAt)),
              visible(stopReport + pausePromptAgain))
        << "once in the foreground the pause must draw its prompt again, once";
  }
  const std::size_t keyAt = shop.screen().size();
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key, without Enter, must end the pause";
  EXPECT_EQ(shop.screen().substr(keyAt, lineBreakAfterTheKey.size()), lineBreakAfterTheKey)
      << "the key must not be echoed";
  ASSERT_TRUE(play(shop, {{chooseRims, rimPitch}, {"\x04", closingCredit}}));
  expectNormalEndWithTheTerminalAsFound(shop);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, InAPidNamespace,
                         testing::Values(
    NamespaceRow{"no_shell_ctrl_z",                   false, {StopEvent::CtrlZ, StopEvent::CtrlZ}},
    NamespaceRow{"no_shell_session_of_its_own_ctrl_z", false, {StopEvent::CtrlZ, StopEvent::CtrlZ}, Continued::Foreground, {}, true},
    NamespaceRow{"ctrl_z_fg",                         true,  {StopEvent::CtrlZ}},
    NamespaceRow{"ctrl_z_bg_cont_fg",                 true,  {StopEvent::CtrlZ}, Continued::BackgroundThenForeground},
    NamespaceRow{"ctrl_z_bg_cont_fg_twice",           true,  {StopEvent::CtrlZ, StopEvent::CtrlZ}, Continued::BackgroundThenForeground},
    NamespaceRow{"ctrl_z_bg_cont_fg_sigttou_ignored", true,  {StopEvent::CtrlZ}, Continued::BackgroundThenForeground, {.ignoredSignals = {SIGTTOU}}}),
                         testsupport::rowName);
// clang-format on

struct BeginsInTheBackgroundRow {
  std::string name;
  bool lineEditor = true; // the shell's own settings, as above
  ChildOptions launch{};
};

class PauseThatBeginsInTheBackground : public testing::TestWithParam<BeginsInTheBackgroundRow> {};

// A pause that begins with its job in the background: the screens go to a
// pipe that nobody reads, one line of answers chooses nothing again and
// again until the pipe is full and then buys a rim; Ctrl-Z as a screen waits
// to go into the pipe, the shell's line editor on the terminal, bg, and the
// pipe read again. The screen before the pause goes out as any background
// job's output; the pause writes no prompt, takes no settings and sets no
// mode there, and stops its job for the terminal where SIGTTOU can stop it,
// or waits without using the processor. At fg it writes its prompt once,
// takes the settings the shell gave it as found, and after its key the
// terminal is as found.
TEST_P(PauseThatBeginsInTheBackground, WritesNoPromptAndTakesNoSettingsThere) {
  const BeginsInTheBackgroundRow &row = GetParam();
  ChildOptions launch = row.launch;
  launch.underJobControl = true;
  launch.output = Stream::Pipe;
  ShopOnPty shop(launch);
  const termios found = shop.settingsAtStart();
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  shop.type(chooseNothingAgainAndAgain() + onOneLine({chooseRims, "1\n"}));
  int pipeHolds = 0;
  ASSERT_TRUE(shop.child().waitUntil(
      [&] {
        const std::optional<testsupport::ProcessActivity> activity =
            testsupport::processActivity(shopGroup);
        return ::ioctl(shop.child().testEnd(STDOUT_FILENO), FIONREAD, &pipeHolds) == 0 &&
               pipeHolds >= 60000 && activity && activity->state == 'S';
      },
      "the shop did not fill the pipe and wait to write into it"));
  shop.type("\x1a"); // Ctrl-Z
  ASSERT_TRUE(shop.waitFor(stopReport)) << "Ctrl-Z must stop the shop as it waits to write";
  const termios shells = row.lineEditor ? keyAtATime(found) : found;
  shop.setSettings(shells);
  shop.continueInTheBackground();
  const bool ttouStops = stopsForTheTerminal(launch);
  const std::string screen = testsupport::rimsSoFar(1);
  ASSERT_TRUE(shop.waitForOutput(screen)) << "the screen goes out as any background job's";
  const std::size_t screenAt = shop.output().size();
  ASSERT_TRUE(waitsInTheBackground(shop, shopGroup, ttouStops, shells));
  EXPECT_EQ(visible(std::string_view(shop.output()).substr(screenAt)), "")
      << "the pause wrote in the background";

  shop.setSettings(found); // as bash's line editor leaves it to run fg
  shop.continueInTheForeground();
  ASSERT_TRUE(shop.waitForOutput(pausePrompt));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode in the foreground"));
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must wait for its key";
  EXPECT_EQ(visible(std::string_view(shop.output()).substr(screenAt)), visible(pausePrompt))
      << "the prompt must stand once, after the screen";
  shop.type("x");
  ASSERT_TRUE(shop.waitForOutput(testsupport::menuPrompt)) << "one key must end the pause";
  EXPECT_TRUE(sameSettings(found, shop.currentSettings()))
      << "the pause must put back the settings the shell gave it in the foreground, not its "
         "line editor's";
  shop.type("\x04");
  ASSERT_TRUE(shop.waitForOutput(closingCredit)) << "Ctrl-D must end the run";
  expectNormalEndWith(shop, found);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, PauseThatBeginsInTheBackground,
                         testing::Values(
    // name                                   line editor  started with
    BeginsInTheBackgroundRow{"sigttou_default",                true,  {}},
    BeginsInTheBackgroundRow{"sigttou_ignored",                true,  {.ignoredSignals = {SIGTTOU}}},
    BeginsInTheBackgroundRow{"no_line_editor",                 false, {}},
    BeginsInTheBackgroundRow{"no_line_editor_sigttou_ignored", false, {.ignoredSignals = {SIGTTOU}}},
    BeginsInTheBackgroundRow{"like_bash_sigttou_ignored",      true,  {.shellLike = Like::Bash, .ignoredSignals = {SIGTTOU}}}),
                         testsupport::rowName);
// clang-format on

struct IntoAFileRow {
  std::string name;
  std::vector<StopEvent> events;
  Continued continued = Continued::Foreground;
};

class StopsDuringAPauseWritingToAFile : public testing::TestWithParam<IntoAFileRow> {};

// The camshaft pause with its screens going to a regular file, stopped and
// continued as the row says, then a key, the rim screen and the end of the
// input; returns what the file holds at the end.
std::string runIntoAFile(const IntoAFileRow &row) {
  ShopOnPty shop({.output = Stream::File, .underJobControl = true});
  std::string failed = "(the run failed)";
  const testing::AssertionResult reached = reachCamshaftPauseWritingToAPipe(shop);
  EXPECT_TRUE(reached);
  pid_t shopGroup = -1;
  if (!reached || !shop.waitForShopGroup(shopGroup)) {
    return failed;
  }
  for (const StopEvent event : row.events) {
    SCOPED_TRACE(nameOf(event));
    const testing::AssertionResult stopped = stopBy(shop, shopGroup, event);
    EXPECT_TRUE(stopped);
    if (!stopped) {
      return failed;
    }
    if (event != StopEvent::ContinueAlone && row.continued == Continued::BackgroundThenForeground) {
      const testing::AssertionResult keptOff = keepsOffTheTerminalInTheBackground(
          shop, shopGroup, {.output = Stream::File}, InTheBackground::Nothing);
      EXPECT_TRUE(keptOff);
      if (!keptOff) {
        return failed;
      }
    } else {
      EXPECT_TRUE(signalGroup(shopGroup, SIGCONT));
    }
    const testing::AssertionResult again =
        shop.waitForSettings(inPauseMode, "the pause's mode once continued");
    EXPECT_TRUE(again);
    if (!again || !shop.staysQuiet()) {
      return failed;
    }
  }
  shop.type("x");
  EXPECT_TRUE(shop.waitForSettings([](const termios &settings) { return !inPauseMode(settings); },
                                   "line mode at the menu once the key ended the pause"));
  shop.type(chooseRims);
  EXPECT_TRUE(shop.waitFor(echoOf(chooseRims)));
  shop.type("\x04");
  int status = 0;
  EXPECT_TRUE(shop.waitForExit(status));
  EXPECT_EQ(describeStatus(status), endedNormally);
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings())) << "at the end";
  return shop.fileOutput();
}

// Nobody watches a file being written: its reader gets each prompt once,
// however the pause was stopped and continued meanwhile, with no carriage
// return to draw it again over itself, so the file is the one a run with no
// stop writes, byte for byte.
TEST_P(StopsDuringAPauseWritingToAFile, GetsThePromptOnceAsIfNothingHappened) {
  const std::string unstopped = runIntoAFile({"no_stop", {}});
  ASSERT_NE(unstopped.find(pausePrompt), std::string::npos)
      << "the file must hold the pause's prompt, or this test shows nothing: ["
      << visible(unstopped) << "]";
  EXPECT_EQ(visible(runIntoAFile(GetParam())), visible(unstopped));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, StopsDuringAPauseWritingToAFile,
                         testing::Values(
    IntoAFileRow{"ctrl_z",                 {StopEvent::CtrlZ}},
    IntoAFileRow{"cont",                   {StopEvent::ContinueAlone}},
    IntoAFileRow{"sigstop_from_outside",   {StopEvent::StopFromOutside}},
    IntoAFileRow{"ctrl_z_bg_fg",           {StopEvent::CtrlZ}, Continued::BackgroundThenForeground},
    IntoAFileRow{"all_kinds_in_turn",      {StopEvent::TstpFromOutside, StopEvent::ContinueAlone, StopEvent::CtrlZ}}),
                         testsupport::rowName);
// clang-format on

// Started where no shell looks after its process group (no job control: a
// script, a terminal running the shop itself), Ctrl-Z cannot stop the shop.
// The pause goes on in its mode, waiting for one key that it does not show.
TEST(CtrlZWithoutJobControl, LeavesThePauseWaitingInItsMode) {
  ShopOnPty shop;
  ASSERT_TRUE(reachCamshaftPause(shop));
  shop.type("\x1a");
  ASSERT_TRUE(shop.staysQuiet()) << "the pause must go on waiting";
  EXPECT_TRUE(inPauseMode(shop.currentSettings())) << "the pause must still be in its mode";
  const std::size_t keyAt = shop.screen().size();
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt)) << "one key, without Enter, must end the pause";
  EXPECT_EQ(shop.screen().substr(keyAt, lineBreakAfterTheKey.size()), lineBreakAfterTheKey)
      << "the key must not be echoed";
  ASSERT_TRUE(play(shop, {{chooseRims, rimPitch}, {"\x04", closingCredit}}));
  expectNormalEndWithTheTerminalAsFound(shop);
}

struct PromptPlace {
  const char *name;
  bool afterAPause; // once a pause has run, the shop handles the stop signals
};

class CtrlZAtAPrompt : public testing::TestWithParam<PromptPlace> {};

// Ctrl-Z at a prompt, outside a pause: the terminal is the shell's as it
// was, and once continued the read takes its answer, with no pause prompt
// shown and no trace of the stop left for the next pause.
TEST_P(CtrlZAtAPrompt, StopsTheShopAndTheReadGoesOnOnceContinued) {
  const PromptPlace &place = GetParam();
  ShopOnPty shop({.underJobControl = true});
  if (place.afterAPause) {
    ASSERT_TRUE(reachCamshaftPause(shop));
    ASSERT_TRUE(play(shop, {leaveThePauseForTheMenu}));
  } else {
    ASSERT_TRUE(shop.waitFor(menuPrompt));
  }
  pid_t shopGroup = -1;
  ASSERT_TRUE(shop.waitForShopGroup(shopGroup));
  shop.type("\x1a");
  ASSERT_TRUE(shop.waitFor(stopReport)) << "Ctrl-Z must stop the shop";
  EXPECT_TRUE(sameSettings(shop.settingsAtStart(), shop.currentSettings()))
      << "while the shop is stopped";
  const std::size_t continuedAt = shop.screen().size();
  ASSERT_TRUE(signalGroup(shopGroup, SIGCONT));
  ASSERT_TRUE(shop.staysQuiet()) << "the continued read must wait for its answer";
  EXPECT_EQ(shop.screen().find(pausePrompt, continuedAt), std::string::npos)
      << "a read is no pause: no pause prompt after it is continued";
  EXPECT_FALSE(inPauseMode(shop.currentSettings()));
  shop.type(chooseRims);
  ASSERT_TRUE(shop.waitFor(rimPrompt)) << "the continued read must take its answer";
  shop.type("4\n");
  ASSERT_TRUE(shop.waitFor(rimsSoFar(4) + std::string(pausePrompt)));
  ASSERT_TRUE(shop.waitForSettings(inPauseMode, "the pause's mode"));
  ASSERT_TRUE(shop.staysQuiet()) << "the next pause must wait for its key";
  EXPECT_TRUE(shop.screen().ends_with(rimsSoFar(4) + std::string(pausePrompt)))
      << "the next pause must show its prompt once: the earlier continue is none of its concern";
  shop.type("x");
  ASSERT_TRUE(shop.waitFor(menuPrompt));
  ASSERT_TRUE(play(shop, {{"\x04", closingCredit}}));
  expectNormalEndWithTheTerminalAsFound(shop);
}

INSTANTIATE_TEST_SUITE_P(Table, CtrlZAtAPrompt,
                         testing::Values(PromptPlace{"first_menu", false},
                                         PromptPlace{"menu_after_a_pause", true}),
                         testsupport::rowName);

} // namespace
} // namespace ptytest
