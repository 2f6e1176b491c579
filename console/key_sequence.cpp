// SPDX-License-Identifier: MIT
#include "console/key_sequence.hpp"

namespace console {

namespace {

constexpr unsigned char escape = 0x1b;

// Length of a UTF-8 character from its first byte; 1 for anything else.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 1;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A control sequence (ESC [) ends with a byte from @ to ~; parameter and
// intermediate bytes (0x20 to 0x3F) come before it. The Linux console's
// ESC [ [ A for F1 carries one more letter after the second [.
bool controlSequenceComplete(const unsigned char *bytes, std::size_t size) {
  if (size < 3) {
    return false;
  }
  if (bytes[2] == '[') {
    return size >= 4;
  }
  const unsigned char last = bytes[size - 1];
  return last >= 0x40 && last <= 0x7E;
}

} // namespace

void KeySequence::add(unsigned char byte) {
  if (size_ < maxLength) {
    bytes_[size_] = byte;
  }
  ++size_;
}

bool KeySequence::complete() const {
  if (size_ == 0) {
    return false;
  }
  if (size_ >= maxLength) {
    return true;
  }
  const unsigned char first = bytes_[0];
  if (first != escape) {
    const std::size_t length = utf8Length(first);
    if (size_ > 1 && !isContinuation(bytes_[size_ - 1])) {
      return true; // a broken character: stop rather than swallow the next key
    }
    return size_ >= length;
  }
  if (size_ == 1) {
    return false;
  }
  switch (bytes_[1]) {
  case '[':
    return controlSequenceComplete(bytes_.data(), size_);
  case 'O':
    return size_ >= 3; // ESC O P and the like
  default:
    return true; // Alt and a key
  }
}

} // namespace console
