// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// Collects the bytes of one key press. A terminal sends several bytes for
// some keys (ESC [ A for an arrow, ESC O P or ESC [ 1 5 ~ for a function key,
// ESC ESC [ A for Alt with an arrow, two to four bytes for a non-ASCII
// character); a pause must consume them all and nothing more, so the next read
// sees neither the rest of the key nor a gap where an answer was.
class KeySequence {
public:
  // Bytes of a sequence that belong together arrive within this time; a lone
  // ESC that is not followed by more within it is the Escape key itself.
  static constexpr int CONTINUATION_WAIT_MILLIS = 60;

  enum class Added {
    Incomplete, // the byte belongs to the key, and more bytes must follow
    Complete,   // the byte belongs to the key, which is now whole
    NotPart,    // the byte cannot continue the key: the key ended before it,
                // and the byte belongs to whatever follows
  };

  Added add(unsigned char byte);
  // Bytes taken into the key so far (a byte that was NotPart is not counted).
  [[nodiscard]] std::size_t size() const { return size_; }

  // Longer sequences are cut off here: no terminal sends one.
  static constexpr std::size_t MAX_LENGTH = 32;

private:
  enum class State : std::uint8_t {
    Start,
    Escape,               // ESC
    EscapeEscape,         // ESC ESC: Alt with an Escape, or with the sequence that follows
    ControlSequenceStart, // ESC [
    ControlSequence,      // ESC [ ...: parameters, then a final byte
    LinuxFunction,        // ESC [ [: the Linux console's F1 to F5, one letter follows
    SingleShift,          // ESC O ...: a final byte, maybe after parameters
    Utf8,                 // inside a multi-byte character
  };

  Added take(State next);
  Added finish();
  Added startKey(unsigned char byte);
  Added afterEscape(unsigned char byte);
  Added afterEscapeEscape(unsigned char byte);
  Added continueControlSequence(unsigned char byte);
  Added continueSingleShift(unsigned char byte);
  Added startCharacter(unsigned char lead);
  Added continueCharacter(unsigned char byte);

  State state_ = State::Start;
  std::size_t size_ = 0;
  // Inside a character: continuation bytes still to come, and the range the
  // next one must lie in.
  std::size_t continuationsLeft_ = 0;
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
};

} // namespace console
