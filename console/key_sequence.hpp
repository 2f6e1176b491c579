// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>

namespace console {

// Collects the bytes of one key press. A terminal sends several bytes for
// some keys (ESC [ A for an arrow, ESC O P or ESC [ 1 5 ~ for a function key,
// two to four bytes for a non-ASCII character); a pause must consume them
// all and nothing more, so the next read does not see the rest of the key.
class KeySequence {
public:
  // Bytes of a sequence that belong together arrive within this time; a lone
  // ESC that is not followed by more within it is the Escape key itself.
  static constexpr int continuationWaitMillis = 60;

  void add(unsigned char byte);
  // True once the bytes added form a whole key press.
  [[nodiscard]] bool complete() const;
  [[nodiscard]] std::size_t size() const { return size_; }

private:
  static constexpr std::size_t maxLength = 32;
  std::array<unsigned char, maxLength> bytes_{};
  std::size_t size_ = 0;
};

} // namespace console
