// SPDX-License-Identifier: MIT
// The two screen commands on POSIX systems, done by the program itself:
// clearing with escape sequences (and the TERM rule that says whether the
// terminal takes them), and the pause with its prompt and its key loop. They
// sit above console_io: they write their texts through it and flush it
// before the pause waits. The pause takes its key out of the shop's input
// buffer (console/key_from_input.hpp), appending what it reads through the
// byte layer's one read beneath console_io (console/platform_posix.hpp), with
// a deadline and the pause's signals (console/pause_signals_posix.hpp) let
// in during the wait alone, with the terminal in the pause's mode
// (console/pause_mode_posix.hpp). What the key does not use stays in that
// buffer for the shop's next read. The terminal's width is asked with
// TIOCGWINSZ, which every POSIX system in use has.

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/console_io.hpp"
#include "console/key_from_input.hpp"
#include "console/key_sequence.hpp"
#include "console/pause_mode_posix.hpp"
#include "console/pause_signals_posix.hpp"
#include "console/platform_posix.hpp"
#include "console/screen_commands.hpp"

namespace console {

namespace {

constexpr std::string_view PAUSE_PROMPT = "Press any key to continue . . . ";

// Where TERM is unset, empty or "dumb" (editors' shell buffers, some job
// runners), the terminal understands no control sequence at all; every other
// terminal in use understands cursor home and erase display. The usual rule
// of terminal tools, without loading a terminal database. Decided once, at
// the first screen written to a terminal.
bool controlSequencesOnOutput() {
  if (!outputIsTerminal()) {
    return false;
  }
  static const bool taken = [] {
    const char *type = std::getenv("TERM");
    return type != nullptr && *type != '\0' && std::string_view(type) != "dumb";
  }();
  return taken;
}

// Where the screens go to a regular file nobody watches it being written: a
// prompt drawn again there would only stand twice in it for its reader.
bool outputIsARegularFile() {
  struct stat status {};
  return ::fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

// The rows of the terminal the prompt takes, from the start of a line (each
// screen's text before a pause ends with a line break): 1 where the width
// is not known.
std::size_t rowsOfThePrompt() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 1;
  }
  return (PAUSE_PROMPT.size() + size.ws_col - 1) / size.ws_col;
}

// The prompt drawn again in place, the cursor being after the prompt (a
// continue with no stop, or after a kill -STOP that no shell reported),
// or at the start of a line of a shell's own (fg): a carriage return, an
// erase of the line (of every row of a wrapped prompt, where the cursor is
// still after it), where the terminal takes control sequences, and the
// prompt, with no line feed.
void drawThePromptAgain(bool cursorAfterThePrompt) {
  if (outputIsARegularFile()) {
    return;
  }
  writeText("\r");
  if (controlSequencesOnOutput()) {
    const std::size_t rowsAbove = cursorAfterThePrompt ? rowsOfThePrompt() - 1 : 0;
    if (rowsAbove == 0) {
      writeText("\x1b[K"); // erase to the end of the line
    } else {
      writeText("\x1b[");
      writeCount(static_cast<std::uint32_t>(rowsAbove));
      writeText("A\x1b[J"); // up to the prompt's first row, erase below
    }
  }
  writeText(PAUSE_PROMPT);
  flushOutput();
}

// After a continue, once in the foreground: the settings found now, so
// that a change made while the shop was stopped stays; the prompt drawn
// again in place, with the pause's settings put back, since the shell may
// have written over it; then the pause's mode again, on top of whatever
// settings the shell put on the terminal.
void takeUpThePauseAgain(PauseSignals &signals) {
  signals.waitForTheForeground();
  const bool stillInThePausesMode = takeFoundSettingsAgain();
  disablePauseMode();
  drawThePromptAgain(stillInThePausesMode && !signals.shellTookTheTerminal());
  signals.promptDrawn();
  applyPauseMode();
}

enum class KeyEnd { Taken, OutputLost };

// The time by which the next byte of a key must have come: bytes that
// belong together come at most KeySequence::CONTINUATION_WAIT_MILLIS apart,
// each after the last, whatever the pause does meanwhile (a signal, a stop).
platform::MonotonicTime continuationDeadline() {
  return platform::monotonicNow() +
         std::chrono::milliseconds(KeySequence::CONTINUATION_WAIT_MILLIS);
}

// Reads the rest of one key press from the terminal into the input, however
// many bytes it sends, and takes the key out of it. `started`: the key's
// first bytes were held already.
KeyEnd readKeyPress(KeyFromInput &key, bool started, PauseSignals &signals) {
  std::optional<platform::MonotonicTime> deadline;
  if (started) {
    deadline = continuationDeadline();
  }
  for (;;) {
    // A byte at a time: what follows the key stays with the terminal, as
    // typed after the pause (the BSDs type it again in line mode, echoed
    // and edited, once the pause's mode is off).
    char byte = 0;
    const platform::InputRead got =
        platform::readStandardInputUntil(&byte, 1, deadline, &signals.waitMask());
    switch (got.event) {
    case platform::InputEvent::Signal:
      if (signals.answerArrivals()) {
        takeUpThePauseAgain(signals);
      }
      continue;
    case platform::InputEvent::Refused:
      // A shell took the terminal while the pause waited, and nothing
      // stopped the shop (the first process of a PID namespace).
      if (!inTheForeground()) {
        takeUpThePauseAgain(signals);
        continue;
      }
      return KeyEnd::Taken;              // the terminal has gone: no key is to come
    case platform::InputEvent::TimedOut: // the key is complete as it stands
    case platform::InputEvent::Ended:    // no key is to come
      return KeyEnd::Taken;
    case platform::InputEvent::OutputLost:
      return KeyEnd::OutputLost;
    case platform::InputEvent::Bytes:
      break;
    }
    (void)key.append({&byte, got.count});
    switch (key.takeHeld()) {
    case HeldKey::Whole:
      return KeyEnd::Taken;
    case HeldKey::Unfinished:
      deadline = continuationDeadline();
      break;
    case HeldKey::None:
      break;
    }
  }
}

} // namespace

void clearScreen() {
  if (!outputIsTerminal()) {
    writeText("\f"); // what separates the screens of a transcript
    return;
  }
  // A dumb terminal gets each screen after the last.
  if (controlSequencesOnOutput()) {
    writeText("\x1b[H\x1b[2J"); // cursor home, erase the display
  }
}

// A pause never begins in the background: the screen's text before it is
// any job's output, but the prompt, the settings it takes as found and its
// mode wait for the foreground, where the settings are the ones the shell
// gives its job there.
void pauseForKey() {
  if (!inputIsTerminal()) {
    return; // no key can be pressed
  }
  KeyFromInput key(input());
  const HeldKey held = key.takeHeld();
  if (held == HeldKey::Whole) {
    // Its key was typed ahead: nothing waits, and the prompt is output as
    // any other.
    writeText(PAUSE_PROMPT);
    flushOutput();
    writeText("\n");
    return;
  }
  // The prompt goes with the screen's text, in one write, where the job is
  // in the foreground: with the signals as found, so that the write is
  // stopped as any other.
  const bool promptWithTheScreen = inTheForeground();
  if (promptWithTheScreen) {
    writeText(PAUSE_PROMPT);
  }
  flushOutput();
  bool outputLost = false;
  {
    // Blocked from before the terminal's mode is looked at: a signal at
    // any moment of the pause is answered in its wait.
    PauseSignals signals;
    signals.waitForTheForeground();
    if (!promptWithTheScreen) {
      writeText(PAUSE_PROMPT);
      flushOutput();
    } else if (signals.shellTookTheTerminal()) {
      // The job went to the background as the write went out (a stop in
      // it, then bg): the shell has written its lines after it.
      drawThePromptAgain(false);
    }
    signals.promptDrawn();
    if (enablePauseMode()) {
      outputLost = readKeyPress(key, held == HeldKey::Unfinished, signals) == KeyEnd::OutputLost;
    }
  }
  writeText("\n");
  if (outputLost) {
    flushOutput(); // meets the lost output, which ends the run
  }
}

} // namespace console
