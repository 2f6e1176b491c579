// SPDX-License-Identifier: MIT
#include "console/key_from_input.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace console {

std::size_t KeyFromInput::keyStart() const {
  const std::string_view held = input_.held();
  const std::size_t feed = held.find('\n');
  const std::size_t lineEnd = feed == std::string_view::npos ? held.size() : feed + 1;
  return std::min(lineEnd, appendedFrom_);
}

std::string_view KeyFromInput::held() const {
  std::string_view held = input_.held();
  held.remove_prefix(keyStart()); // substr would bring the C++ runtime's exceptions in
  return held;
}

HeldKey KeyFromInput::takeHeld() {
  const std::size_t from = keyStart();
  const std::string_view bytes = held();
  if (bytes.empty()) {
    return HeldKey::None;
  }
  for (std::size_t used = 0; used < bytes.size(); ++used) {
    switch (key_.add(static_cast<unsigned char>(bytes[used]))) {
    case KeySequence::Added::Incomplete:
      break;
    case KeySequence::Added::Complete:
      input_.erase(from, used + 1);
      return HeldKey::Whole;
    case KeySequence::Added::NotPart: // the key ended before this byte, which stays
      input_.erase(from, used);
      return HeldKey::Whole;
    }
  }
  input_.erase(from, bytes.size());
  return HeldKey::Unfinished;
}

std::size_t KeyFromInput::append(std::string_view bytes) {
  if (appendedFrom_ == NOT_READ) {
    appendedFrom_ = input_.pending();
  }
  return input_.append(bytes);
}

} // namespace console
