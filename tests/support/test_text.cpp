// SPDX-License-Identifier: MIT
#include "tests/support/test_text.hpp"

#include <fstream>
#include <iterator>

namespace testsupport {

// Helps tests compare and show raw output: it makes control and non-ASCII bytes readable, shortens
// long output to its end, and reads whole files.
std::string visible(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and spoil the comparisons and the
    // hex index.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1b) {
      shown += "\\e";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\f') {
      shown += "\\f";
    } else if (byte == '\\') {
      // Doubled, so that a real backslash cannot be mistaken for an escape.
      shown += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      constexpr std::string_view hex = "0123456789abcdef";
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string visibleEnd(std::string_view bytes, std::size_t count) {
  return visible(bytes.size() > count ? bytes.substr(bytes.size() - count) : bytes);
}

std::string readFile(const std::filesystem::path &file) {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testsupport
