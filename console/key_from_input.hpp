// SPDX-License-Identifier: MIT
#pragma once

#include "console/console_buffers.hpp"
#include "console/key_sequence.hpp"

namespace console {

enum class HeldKey {
  None,       // nothing is held for the key: it, or its rest, is still to come
  Whole,      // the key is whole, and taken
  Unfinished, // the held bytes were all part of the key, and taken; its rest is still to come
};

// A pause decodes its key from what the input holds for it
// (InputBuffer::heldForKey: typed ahead after the line the shop is reading,
// or read by the pause itself), wherever those bytes came from: each byte of
// the key (all of an escape sequence or a character as much as a letter) is
// fed to `key` and taken out of the input; the byte after a key that ends
// before it stays, for the shop's next read. The rest of the line being read
// is never a key: it answers the screen that reads it.
HeldKey takeHeldKey(InputBuffer &input, KeySequence &key);

} // namespace console
