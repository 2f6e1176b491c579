// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace console {

// The two ways an amount of money is shown. Price format is the start; the
// receipt switches to receipt format once and for all.
enum class MoneyFormat {
  Price,   // general notation, 6 significant digits: 123.45, 120, 1e+06
  Receipt, // fixed notation, two decimals: 123.45, 120.00, 1000000.00
};

// An amount as text. Room for the longest: the largest single-precision value
// in receipt format has 39 digits before the point.
class MoneyText {
public:
  [[nodiscard]] std::string_view view() const { return {chars_.data(), size_}; }

private:
  friend MoneyText formatMoney(float amount, MoneyFormat format);
  std::array<char, 48> chars_{};
  std::size_t size_ = 0;
};

// The exact value of the amount, widened to double without change, correctly
// rounded to the digits the format shows (an exact tie to the even digit).
MoneyText formatMoney(float amount, MoneyFormat format);

} // namespace console
