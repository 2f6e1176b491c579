// SPDX-License-Identifier: MIT
// The shop's receipt arithmetic as a filter, for
// tests/receipt_precision_table.py --range, which compares it with its own
// model of the rules on every receipt of a generated range. Each line read
// is a receipt to work out: the camshaft, rim and tire counts and the senior
// and employee answers, as whole numbers. Each line written is its amounts
// as computeReceipt stores them, in the receipt's order (camshafts, rims,
// tires, subtotal, taxes, total), each as the eight hexadecimal digits of its
// single-precision bits, so that the comparison is to the bit and no
// conversion to decimal stands between the two.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "shop/receipt_arithmetic.hpp"

namespace {

constexpr std::size_t AMOUNT_DIGITS = 8;

// The digits of one amount's bits, most significant first.
void appendBits(std::string &line, shop::Money amount) {
  static constexpr std::array<char, 16> HEX{'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  const auto bits = std::bit_cast<std::uint32_t>(amount);
  for (std::size_t digit = AMOUNT_DIGITS; digit-- > 0;) {
    line += HEX.at((bits >> (4 * digit)) & 0xFU);
  }
}

} // namespace

int main() {
  std::ios::sync_with_stdio(false);
  shop::ShopTally tally{};
  std::int32_t senior = 0;
  std::int32_t employee = 0;
  std::string line;
  while (std::cin >> tally.camshaftCount >> tally.rimCount >> tally.tireCount >> senior >>
         employee) {
    const shop::ReceiptAmounts amounts = shop::computeReceipt(tally, senior, employee);
    line.clear();
    for (const shop::Money amount :
         {amounts.camshaftLineTotal, amounts.rimLineTotal, amounts.tireLineTotal, amounts.subtotal,
          amounts.taxes, amounts.grandTotal}) {
      if (!line.empty()) {
        line += ' ';
      }
      appendBits(line, amount);
    }
    line += '\n';
    std::cout << line;
  }
  // A line that is not five whole numbers ends the run as a failure, so that
  // the script never takes a short answer for a whole one.
  if (!std::cin.eof()) {
    std::cerr << "receipt amounts: a line that is not five whole numbers\n";
    return EXIT_FAILURE;
  }
  std::cout.flush();
  return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
}
