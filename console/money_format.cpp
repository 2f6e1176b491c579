// SPDX-License-Identifier: MIT
#include "console/money_format.hpp"

#include <ios>

namespace console {

void setPriceFormat(std::ostream &out) {
  out.unsetf(std::ios::floatfield | std::ios::showpoint | std::ios::adjustfield);
  out.precision(6);
}

void setReceiptFormat(std::ostream &out) {
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.setf(std::ios::showpoint);
  out.setf(std::ios::right, std::ios::adjustfield);
  out.precision(2);
}

void writeMoney(std::ostream &out, Money amount) { out << static_cast<double>(amount); }

} // namespace console
