// SPDX-License-Identifier: MIT
#include "console/key_sequence.hpp"

namespace console {

namespace {

constexpr unsigned char ESCAPE = 0x1b;

bool isUtf8Lead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }

// Parameter and intermediate bytes of a control sequence (ESC [ 1 ; 2 C).
bool isParameter(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }

// The byte that ends a control sequence or a single-shift sequence.
bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

} // namespace

KeySequence::Added KeySequence::take(State next) {
  ++size_;
  state_ = next;
  return size_ >= MAX_LENGTH ? Added::Complete : Added::Incomplete;
}

KeySequence::Added KeySequence::finish() {
  ++size_;
  state_ = State::Start;
  return Added::Complete;
}

// UTF-8 as the standard defines it: the first continuation byte of some lead
// bytes has a narrower range (no overlong forms, no surrogates, nothing past
// U+10FFFF), so a byte outside it already shows the character is broken.
KeySequence::Added KeySequence::startCharacter(unsigned char lead) {
  lowest_ = 0x80;
  highest_ = 0xBF;
  if (lead <= 0xDF) {
    continuationsLeft_ = 1;
  } else if (lead <= 0xEF) {
    continuationsLeft_ = 2;
    if (lead == 0xE0) {
      lowest_ = 0xA0;
    } else if (lead == 0xED) {
      highest_ = 0x9F;
    }
  } else {
    continuationsLeft_ = 3;
    if (lead == 0xF0) {
      lowest_ = 0x90;
    } else if (lead == 0xF4) {
      highest_ = 0x8F;
    }
  }
  return take(State::Utf8);
}

KeySequence::Added KeySequence::continueCharacter(unsigned char byte) {
  if (byte < lowest_ || byte > highest_) {
    return Added::NotPart; // a broken character ends here; the byte is the next key's
  }
  lowest_ = 0x80;
  highest_ = 0xBF;
  --continuationsLeft_;
  return continuationsLeft_ == 0 ? finish() : take(State::Utf8);
}

KeySequence::Added KeySequence::startKey(unsigned char byte) {
  if (byte == ESCAPE) {
    return take(State::Escape);
  }
  return isUtf8Lead(byte) ? startCharacter(byte) : finish();
}

KeySequence::Added KeySequence::afterEscape(unsigned char byte) {
  switch (byte) {
  case '[':
    return take(State::ControlSequenceStart);
  case 'O':
    return take(State::SingleShift);
  case ESCAPE:
    return take(State::EscapeEscape);
  default:
    return isUtf8Lead(byte) ? startCharacter(byte) : finish(); // Alt and a key
  }
}

// Alt with an arrow or function key: ESC and the key's own sequence.
KeySequence::Added KeySequence::afterEscapeEscape(unsigned char byte) {
  if (byte == '[' || byte == 'O') {
    return afterEscape(byte);
  }
  return Added::NotPart; // Alt with Escape; the byte is the next key's
}

KeySequence::Added KeySequence::continueControlSequence(unsigned char byte) {
  if (isParameter(byte)) {
    return take(State::ControlSequence);
  }
  return isFinal(byte) ? finish() : Added::NotPart;
}

KeySequence::Added KeySequence::continueSingleShift(unsigned char byte) {
  if (byte >= 0x30 && byte <= 0x3F) {
    return take(State::SingleShift); // ESC O 2 P: a modifier before the key
  }
  return isFinal(byte) ? finish() : Added::NotPart;
}

KeySequence::Added KeySequence::add(unsigned char byte) {
  if (size_ >= MAX_LENGTH) {
    return Added::NotPart;
  }
  switch (state_) {
  case State::Start:
    return startKey(byte);
  case State::Escape:
    return afterEscape(byte);
  case State::EscapeEscape:
    return afterEscapeEscape(byte);
  case State::ControlSequenceStart:
    // The Linux console's F1 to F5: ESC [ [ and a letter.
    return byte == '[' ? take(State::LinuxFunction) : continueControlSequence(byte);
  case State::ControlSequence:
    return continueControlSequence(byte);
  case State::LinuxFunction:
    return isFinal(byte) ? finish() : Added::NotPart;
  case State::SingleShift:
    return continueSingleShift(byte);
  case State::Utf8:
    return continueCharacter(byte);
  }
  return Added::NotPart;
}

} // namespace console
