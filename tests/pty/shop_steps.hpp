// SPDX-License-Identifier: MIT
#pragma once

// What the tests look for on the shop's terminal, built from the texts a
// pipe gets, and the steps the terminal tests share.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/pty/shop_on_pty.hpp"
#include "tests/support/shop_keys.hpp"
#include "tests/support/shop_texts.hpp"

namespace ptytest {

using testsupport::answerNo;
using testsupport::answerYes;
using testsupport::chooseCamshafts;
using testsupport::chooseCheckout;
using testsupport::chooseNothing;
using testsupport::chooseRims;
using testsupport::chooseTires;

// A text of the shop as the terminal shows it: the terminal turns each line
// break the shop writes, and each Enter it echoes, into \r\n.
inline std::string onTerminal(std::string_view text) {
  std::string shown;
  for (const char byte : text) {
    shown += byte == '\n' ? std::string_view("\r\n") : std::string_view(&byte, 1);
  }
  return shown;
}

// The job-control shell's report of a stop, as the terminal shows it: a line
// of its own. The shell writes it in one write, but the terminal hands that
// on in pieces (each line break it turns into \r\n goes on by itself, and
// may be read after the rest), so a test waits for the whole line: one that
// waited for the marker alone could see the line's end come later, as if the
// shop had written it.
inline const std::string stopReport = onTerminal("\n" + std::string(stoppedMarker) + "\n");

// The last line of a screen's text and the prompt after it.
inline std::string_view lastLineOf(std::string_view text) {
  const std::size_t lastBreak = text.rfind('\n');
  const std::size_t lineStart = lastBreak == 0 || lastBreak == std::string_view::npos
                                    ? std::string_view::npos
                                    : text.rfind('\n', lastBreak - 1);
  return text.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
}

// The shop's texts (tests/support/shop_texts.hpp) as the terminal shows
// them.
inline const std::string menuPrompt = onTerminal(testsupport::menuPrompt);
inline const std::string camshaftPrompt = onTerminal(lastLineOf(testsupport::camshaftPrompt));
// The rim screen's first words.
inline const std::string rimPitch(testsupport::rimPrompt.substr(0,
                                                                testsupport::rimPrompt.find(',')));
inline const std::string rimPrompt = onTerminal(lastLineOf(testsupport::rimPrompt));
inline const std::string tireQuestion = onTerminal(testsupport::tireQuestion);
inline const std::string seniorQuestion = onTerminal(testsupport::seniorQuestion);
inline const std::string employeeQuestion = onTerminal(testsupport::employeeQuestion);
using testsupport::closingCredit;
inline std::string camshaftsSoFar(int count) {
  return onTerminal(testsupport::camshaftsSoFar(count));
}
inline std::string rimsSoFar(int count) { return onTerminal(testsupport::rimsSoFar(count)); }

// What only a terminal shows: the sequence that clears it (a pipe gets a
// form feed), and the pause's prompt (a pipe's run does not pause).
inline constexpr std::string_view clearSequence = "\x1b[H\x1b[2J";
// The banner that starts each screen, cleared where a pipe gets a form feed.
static_assert(testsupport::banner.starts_with('\f'));
inline const std::string bannerOnTerminal =
    std::string(clearSequence) + onTerminal(testsupport::banner.substr(1));
inline constexpr std::string_view pausePrompt = "Press any key to continue . . . ";
// A continued pause draws its prompt again in place: a carriage return, an
// erase to the end of the line where TERM takes control sequences, the
// prompt, and no line feed.
inline const std::string pausePromptAgain = "\r\x1b[K" + std::string(pausePrompt);
// What the pause writes once its key has come: a line break, so that the
// next text starts on a line of its own.
inline const std::string lineBreakAfterTheKey = onTerminal("\n");
inline const std::string pausePromptAgainOnADumbTerminal = "\r" + std::string(pausePrompt);
// On a terminal narrower than the prompt, which wraps it over several rows,
// a pause continued with the cursor still after its prompt (no stop came
// between) goes up to the prompt's first row (ESC [ n A) and erases from
// there (ESC [ J): 32 characters take 2 rows of 20 columns, 4 of 10.
inline std::string pausePromptAgainWrapped(unsigned short columns) {
  if (columns == 0) { // a terminal that tells no width
    return pausePromptAgain;
  }
  const std::size_t rows = (pausePrompt.size() + columns - 1) / columns;
  if (rows <= 1) {
    return pausePromptAgain;
  }
  return "\r\x1b[" + std::to_string(rows - 1) + "A\x1b[J" + std::string(pausePrompt);
}
// Where the screens go to a pipe or a socket, whatever TERM says, the prompt
// drawn again takes no control sequence either: a carriage return, the
// prompt, as a dumb terminal gets it.
inline const std::string &pausePromptAgainOnAPipe = pausePromptAgainOnADumbTerminal;

// What the terminal echoes of keys typed in line mode: each Enter as \r\n.
inline std::string echoOf(std::string_view typed) { return onTerminal(typed); }

// Answers and keys typed in one go, as a script or a paste sends them.
inline std::string typedTogether(std::initializer_list<std::string_view> pieces) {
  std::string all;
  for (const std::string_view piece : pieces) {
    all += piece;
  }
  return all;
}

// Answers typed on one line, a blank between them, as the shop's reads take
// them one after another from a single line.
inline std::string onOneLine(std::initializer_list<std::string_view> answers) {
  std::string line;
  for (const std::string_view answer : answers) {
    line += line.empty() ? "" : " ";
    line += answer.substr(0, answer.find('\n'));
  }
  return line + "\n";
}

using testsupport::endedByAWriteError;
using testsupport::endedNormally;
// The line on standard error for a lost output when SIGPIPE is ignored,
// with its line break.
inline const std::string brokenPipeLine =
    onTerminal(testsupport::cannotWrite("Broken pipe") + "\n");

// Sends a signal as kill(2) does: to a process, or, to minus a group's
// number, to every process of that group.
inline testing::AssertionResult sendSignal(pid_t target, int signalNumber) {
  if (::kill(target, signalNumber) != 0) {
    return testing::AssertionFailure()
           << "kill(" << target << ", " << signalNumber << "): " << std::strerror(errno);
  }
  return testing::AssertionSuccess();
}

// The signal to every process of the group, as a shell's kill -SIG %job.
inline testing::AssertionResult signalGroup(pid_t group, int signalNumber) {
  return sendSignal(-group, signalNumber);
}

// What `stty erase ^H werase ^K ixany min 3 time 2` (ixany turned the other
// way) in another shell on the same terminal, or at the shell while the shop
// is stopped, would leave. The minimum bytes and timeout are two of the four
// settings that the pause changes itself.
inline termios changedSettings(const termios &found) {
  termios changed = found;
  changed.c_cc[VERASE] = 0x08;
  changed.c_cc[VWERASE] = 0x0b;
  changed.c_cc[VMIN] = 3;
  changed.c_cc[VTIME] = 2;
  changed.c_iflag ^= IXANY;
  return changed;
}

// What can stop a pause under job control, or continue it without a stop.
enum class StopEvent {
  CtrlZ,           // typed at the terminal
  TstpFromOutside, // kill -TSTP from another process, a job-control wrapper
  StopFromOutside, // kill -STOP, a debugger: the shop cannot see it coming
  ContinueAlone,   // kill -CONT with no stop before it
};

inline const char *nameOf(StopEvent event) {
  switch (event) {
  case StopEvent::CtrlZ:
    return "ctrl_z";
  case StopEvent::TstpFromOutside:
    return "sigtstp_from_outside";
  case StopEvent::StopFromOutside:
    return "sigstop_from_outside";
  case StopEvent::ContinueAlone:
    return "cont";
  }
  return "?";
}

// Stops the shop, whose process group is given, as the event says, and waits
// until its shell reports it stopped; ContinueAlone stops nothing.
inline testing::AssertionResult stopBy(ShopOnPty &shop, pid_t group, StopEvent event) {
  switch (event) {
  case StopEvent::ContinueAlone:
    return testing::AssertionSuccess();
  case StopEvent::CtrlZ:
    shop.type("\x1a");
    break;
  case StopEvent::TstpFromOutside:
  case StopEvent::StopFromOutside:
    if (testing::AssertionResult sent =
            signalGroup(group, event == StopEvent::TstpFromOutside ? SIGTSTP : SIGSTOP);
        !sent) {
      return sent;
    }
    break;
  }
  if (testing::AssertionResult stopped = shop.waitFor(stopReport); !stopped) {
    return stopped << " (" << nameOf(event) << " must stop the shop)";
  }
  return testing::AssertionSuccess();
}

// One step of a dialogue: keys to type (maybe none), then the text that the
// terminal must show next.
// The text is kept whole, so a step may show a text made for it.
struct Step {
  Step(std::string_view typedKeys, std::string_view shownText)
      : typed(typedKeys), shown(shownText) {}
  std::string_view typed;
  std::string shown;
};

// Plays the steps in order and stops at the first text that does not come.
inline testing::AssertionResult play(ShopOnPty &shop, std::initializer_list<Step> steps) {
  for (const Step &step : steps) {
    shop.type(step.typed);
    if (testing::AssertionResult shownNow = shop.waitFor(step.shown); !shownNow) {
      return shownNow;
    }
  }
  return testing::AssertionSuccess();
}

// From the start of a run: orders 3 camshafts and stops at the pause that
// confirms them, once the terminal is in the pause's mode.
inline testing::AssertionResult reachCamshaftPause(ShopOnPty &shop) {
  if (testing::AssertionResult played = play(shop, {{"", menuPrompt},
                                                    {chooseCamshafts, camshaftPrompt},
                                                    {"3\n", camshaftsSoFar(3)},
                                                    {"", pausePrompt}});
      !played) {
    return played;
  }
  return shop.waitForSettings(inPauseMode, "the pause's mode (no echo, no line editing)");
}

// The same with the screens going to a pipe or a socket (Stream::Pipe,
// Stream::Socket as output), not to the terminal: the answers are typed
// ahead and the terminal's mode shows the pause. The terminal echoes the
// answers as it takes them, before the shop can read them, but hands the
// echo on to the test whenever it gets to it, maybe after the shop has
// changed the mode: the test waits for the echo too, or it would see it
// come later, as if the shop had written to the terminal.
inline testing::AssertionResult reachCamshaftPauseWritingToAPipe(ShopOnPty &shop) {
  const std::string answers = typedTogether({chooseCamshafts, "3\n"});
  shop.type(answers);
  if (testing::AssertionResult echoed = shop.waitFor(echoOf(answers)); !echoed) {
    return echoed;
  }
  return shop.waitForSettings(inPauseMode, "the camshaft pause's mode");
}

// Once continued, a pause draws its prompt again and takes up its mode
// again.
inline testing::AssertionResult pauseTakenUpAgain(ShopOnPty &shop,
                                                  std::string_view promptAgain = pausePromptAgain) {
  if (testing::AssertionResult shown = shop.waitFor(promptAgain); !shown) {
    return shown;
  }
  return shop.waitForSettings(inPauseMode, "the pause's mode once continued");
}

} // namespace ptytest
