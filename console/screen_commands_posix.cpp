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
// buffer for the shop's next read.

#include <chrono>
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

// After a continue, once in the foreground: the settings found now, so
// that a change made while the shop was stopped stays; the prompt drawn
// again in place, with the pause's settings put back, since the shell may have
// written over it (a carriage return and an erase of the line, with no line
// feed: a continue with no stop, or after a kill -STOP that the pause could
// not see coming, leaves the cursor after the prompt, a shell's fg at the
// start of a line of its own); then the pause's mode again, on top of
// whatever settings the shell put on the terminal.
void takeUpThePauseAgain(PauseSignals &signals) {
  signals.waitForTheForeground();
  takeFoundSettingsAgain();
  disablePauseMode();
  writeText("\r");
  if (controlSequencesOnOutput()) {
    writeText("\x1b[K"); // erase to the end of the line
  }
  writeText(PAUSE_PROMPT);
  flushOutput();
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

void pauseForKey() {
  if (!inputIsTerminal()) {
    return; // no key can be pressed
  }
  writeText(PAUSE_PROMPT);
  flushOutput();
  KeyFromInput key(input());
  const HeldKey held = key.takeHeld();
  bool outputLost = false;
  if (held != HeldKey::Whole) {
    // Blocked from before the terminal's mode is looked at: a signal at
    // any moment of the pause is answered in its wait.
    PauseSignals signals;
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
