// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

#include "console/console_buffers.hpp"
#include "console/key_sequence.hpp"

namespace console {

enum class HeldKey {
  None,       // nothing is held for the key: it, or its rest, is still to come
  Whole,      // the key is whole, and taken
  Unfinished, // the held bytes were all part of the key, and taken; its rest is still to come
};

// One pause's key, decoded from the input buffer, wherever its bytes came
// from: typed ahead, or read by the pause itself and appended here.
//
// Which held bytes a key may take: those beyond the line being read, that is
// after its next line feed, and those the pause appended, which count as
// beyond that line even where it has no line feed yet (ended with Ctrl-D):
// that line stays marked off from them for as long as the pause lasts. The
// rest of the line being read is never a key: it answers the screen that
// reads it. Once the pause is over (this object gone), what it appended and
// its key did not use is input as any other, and joins the line being read
// where that line has no line feed yet.
//
// The pause reads a byte at a time, so there is always room to append it:
// InputBuffer::SPARE_ROOM behind a full refill, more than a whole key, and
// never less than a byte, since a pause takes out at least a byte of what it
// reads and the shop reads at least one between two pauses.
class KeyFromInput {
public:
  explicit KeyFromInput(InputBuffer &input) : input_(input) {}
  KeyFromInput(const KeyFromInput &) = delete;
  KeyFromInput &operator=(const KeyFromInput &) = delete;

  // Each held byte of the key (all of an escape sequence or a character as
  // much as a letter) is fed to the key and taken out of the input; the
  // byte after a key that ends before it stays, for the shop's next read.
  HeldKey takeHeld();

  // Puts bytes the pause read behind what the input holds, as the key's;
  // returns how many there was room for.
  std::size_t append(std::string_view bytes);

  // What the input holds for the key.
  [[nodiscard]] std::string_view held() const;
  [[nodiscard]] const KeySequence &key() const { return key_; }

private:
  [[nodiscard]] std::size_t keyStart() const;

  static constexpr std::size_t NOT_READ = static_cast<std::size_t>(-1);

  InputBuffer &input_;
  KeySequence key_;
  // Where in input_.held() the bytes the pause appended begin, once it has
  // appended any. The shop reads nothing while a pause lasts, and an append
  // keeps offsets into held(), so they stay where they began.
  std::size_t appendedFrom_ = NOT_READ;
};

static_assert(InputBuffer::SPARE_ROOM > KeySequence::MAX_LENGTH, "room for a whole key");

} // namespace console
