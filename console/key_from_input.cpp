// SPDX-License-Identifier: MIT
#include "console/key_from_input.hpp"

#include <cstddef>
#include <string_view>

namespace console {

HeldKey takeHeldKey(InputBuffer &input, KeySequence &key) {
  const std::string_view held = input.heldForKey();
  if (held.empty()) {
    return HeldKey::None;
  }
  for (std::size_t used = 0; used < held.size(); ++used) {
    switch (key.add(static_cast<unsigned char>(held[used]))) {
    case KeySequence::Added::Incomplete:
      break;
    case KeySequence::Added::Complete:
      input.takeForKey(used + 1);
      return HeldKey::Whole;
    case KeySequence::Added::NotPart: // the key ended before this byte, which stays
      input.takeForKey(used);
      return HeldKey::Whole;
    }
  }
  input.takeForKey(held.size());
  return HeldKey::Unfinished;
}

} // namespace console
