// SPDX-License-Identifier: MIT
#include "console/money_format.hpp"

#include <cstdio>

// The C library's snprintf rounds the exact binary value of a double, ties to
// even, as both money formats require. On Windows that is the C99 snprintf of
// mingw-w64, not the system's older one, which rounds differently.
#if defined(_WIN32) && !(defined(__USE_MINGW_ANSI_STDIO) && __USE_MINGW_ANSI_STDIO)
#error "money display needs the C99 snprintf of mingw-w64 (__USE_MINGW_ANSI_STDIO)"
#endif

namespace console {

MoneyText formatMoney(float amount, MoneyFormat format) {
  MoneyText text;
  const auto value = static_cast<double>(amount);
  const int length = format == MoneyFormat::Price
                         ? std::snprintf(text.chars_.data(), text.chars_.size(), "%.6g", value)
                         : std::snprintf(text.chars_.data(), text.chars_.size(), "%.2f", value);
  if (length > 0) {
    text.size_ = static_cast<std::size_t>(length) < text.chars_.size()
                     ? static_cast<std::size_t>(length)
                     : text.chars_.size() - 1;
  }
  return text;
}

} // namespace console
