// SPDX-License-Identifier: MIT
// The pause's mode of the terminal (console/pause_mode_posix.hpp), with
// termios alone: one code path for every POSIX system.

#include "console/pause_mode_posix.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace console {

namespace {

constexpr tcflag_t PAUSE_FLAGS = ECHO | ICANON; // both off in the pause's mode
constexpr cc_t PAUSE_MINIMUM_BYTES = 1;
constexpr cc_t PAUSE_TIMEOUT = 0;

struct FoundSettings {
  tcflag_t flags = PAUSE_FLAGS; // the ECHO and ICANON bits as found
  cc_t minimumBytes = PAUSE_MINIMUM_BYTES;
  cc_t timeout = PAUSE_TIMEOUT;
};

FoundSettings found;
bool pauseModeOn = false;

void putPauseModeOn(termios &settings) {
  settings.c_lflag &= ~PAUSE_FLAGS;
  settings.c_cc[VMIN] = PAUSE_MINIMUM_BYTES;
  settings.c_cc[VTIME] = PAUSE_TIMEOUT;
}

void putFoundSettingsOn(termios &settings) {
  settings.c_lflag = (settings.c_lflag & ~PAUSE_FLAGS) | found.flags;
  settings.c_cc[VMIN] = found.minimumBytes;
  settings.c_cc[VTIME] = found.timeout;
}

// Takes the four from the settings as the ones found. After a continue,
// one that still holds the pause's own value is the pause's leftover (a
// kill -STOP under a shell that leaves the terminal as its job left it):
// it keeps the value found before.
void takeFoundSettings(const termios &settings, bool afterAContinue) {
  for (const tcflag_t flag : {tcflag_t{ECHO}, tcflag_t{ICANON}}) {
    if (!afterAContinue || (settings.c_lflag & flag) != 0) {
      found.flags = (found.flags & ~flag) | (settings.c_lflag & flag);
    }
  }
  if (!afterAContinue || settings.c_cc[VMIN] != PAUSE_MINIMUM_BYTES) {
    found.minimumBytes = settings.c_cc[VMIN];
  }
  if (!afterAContinue || settings.c_cc[VTIME] != PAUSE_TIMEOUT) {
    found.timeout = settings.c_cc[VTIME];
  }
}

} // namespace

void disablePauseMode() {
  if (pauseModeOn) {
    pauseModeOn = false;
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
      putFoundSettingsOn(settings);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
  }
}

// TCSANOW keeps what was already typed, so a key pressed just before the
// pause still counts.
void applyPauseMode() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
    putPauseModeOn(settings);
    pauseModeOn = ::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
  }
}

bool takeFoundSettingsAgain() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
    takeFoundSettings(settings, true);
    return (settings.c_lflag & PAUSE_FLAGS) == 0;
  }
  return false;
}

bool enablePauseMode() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == -1) {
    return false;
  }
  static const bool restoreAtExit = std::atexit(disablePauseMode) == 0;
  (void)restoreAtExit;
  takeFoundSettings(settings, false);
  applyPauseMode();
  return pauseModeOn;
}

} // namespace console
