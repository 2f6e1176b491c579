// SPDX-License-Identifier: MIT
#pragma once

#include "console/console_buffers.hpp"
#include "console/key_sequence.hpp"

namespace console {

enum class TypedAhead {
  None,       // nothing is held beyond the line being read: the key is still to come
  Whole,      // a whole key was held there, and is taken
  Unfinished, // the held bytes end inside a key: its rest is still to come
};

// A pause takes its key from what was typed after the line the shop is
// reading, wherever those bytes are by now: where the input already holds
// some, the first key among them is taken out of it (all of its bytes, an
// escape sequence or a character as much as a letter) and fed to `key`.
// The rest of the line being read is never a key: it answers the screen
// that reads it.
TypedAhead takeKeyTypedAhead(InputBuffer &input, KeySequence &key);

} // namespace console
