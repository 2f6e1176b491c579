// SPDX-License-Identifier: MIT
#include "console/typed_ahead_key.hpp"

#include <cstddef>
#include <string_view>

namespace console {

// Feeds the bytes held beyond the current line to the key one by one until the key ends, then
// removes from the input only those it used.
TypedAhead takeKeyTypedAhead(InputBuffer &input, KeySequence &key) {
  const std::string_view held = input.beyondLine();
  if (held.empty()) {
    return TypedAhead::None;
  }
  for (std::size_t used = 0; used < held.size(); ++used) {
    switch (key.add(static_cast<unsigned char>(held[used]))) {
    case KeySequence::Added::Incomplete:
      break;
    case KeySequence::Added::Complete:
      input.removeBeyondLine(used + 1);
      return TypedAhead::Whole;
    case KeySequence::Added::NotPart: // the key ended before this byte, which stays
      input.removeBeyondLine(used);
      return TypedAhead::Whole;
    }
  }
  // The held bytes ran out inside the key, which keeps them while the pause reads on.
  input.removeBeyondLine(held.size());
  return TypedAhead::Unfinished;
}

} // namespace console
