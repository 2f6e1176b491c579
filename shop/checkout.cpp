// SPDX-License-Identifier: MIT
#include <cstdint>
#include <string_view>

#include "console/console_io.hpp"
#include "console/number_entry.hpp"
#include "console/screen_commands.hpp"
#include "shop/catalogue.hpp"
#include "shop/closing.hpp"
#include "shop/receipt_arithmetic.hpp"
#include "shop/screens.hpp"
#include "shop/tally.hpp"

namespace shop {

namespace {

// Ends the run in one of two ways: a goodbye when nothing was bought, or two questions and a
// receipt. The receipt takes its counts from shopTally and its amounts from computeReceipt, so the
// tally must not change between the two. Both ways pause before closeShop, which clears the
// console and would wipe the text unread.
void farewell() {
  console::clearScreen();
  console::writeText(
      "Thanks for stopping by!  Maybe we'll have what you're looking\nfor next time!\n\n");
  console::pauseForKey();
  closeShop();
}

// Anything but a number leaves the answer at its 0, a no; an ended input
// answers no to every question still to come.
std::int32_t askQuestion(std::string_view question) {
  std::int32_t answer = 0;
  console::writeText(question);
  (void)console::readAnswer(answer);
  return answer;
}

void writeItemBlock(std::string_view name, Money unitPrice, std::uint32_t count, Money lineTotal) {
  console::writeText(name);
  console::writeText("        Price: $");
  console::writeMoney(unitPrice);
  console::writeText("; Qty: ");
  console::writeCount(count);
  console::writeText("\n");
  console::writeText("        Total: $");
  console::writeMoney(lineTotal);
}

void printReceipt(const ReceiptAmounts &amounts) {
  console::writeText("\n-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  console::writeText("\n|            Purchase List          |");
  console::writeText("\n-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  console::useReceiptFormat();
  // The unit price is shown undiscounted while the line total already holds the sale: two
  // camshafts at 120.45 come to about 168.63, not 240.90.
  writeItemBlock("\nCamshafts:\n", CAMSHAFT_PRICE, shopTally.camshaftCount,
                 amounts.camshaftLineTotal);
  writeItemBlock("\nRims:\n", RIM_PRICE, shopTally.rimCount, amounts.rimLineTotal);
  writeItemBlock("\nTires:\n", TIRE_PRICE, shopTally.tireCount, amounts.tireLineTotal);
  // A senior or employee answer of 1 has already been applied here, so the subtotal can differ
  // from the sum of the three line totals.
  console::writeText("\n\nSubtotal     : $");
  console::writeMoney(amounts.subtotal);
  console::writeText("\nTaxes        : $");
  console::writeMoney(amounts.taxes);
  console::writeText("\n");
  console::writeText("\nTotal        : $");
  console::writeMoney(amounts.grandTotal);
  console::writeText("\n\n\n-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  console::writeText("\n|   Thanks for shopping with us!!   |");
  console::writeText("\n|We are not responsible for the food|");
  console::writeText("\n|that you consume.  Eat at own risk!|");
  console::writeText("\n-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n\n");
}

} // namespace

void checkout() {
  if (shopTally.camshaftCount == 0 && shopTally.rimCount == 0 && shopTally.tireCount == 0) {
    // Does not return, since closeShop ends the process; the questions below need at least one
    // item.
    farewell();
  }
  // Both questions are asked whatever the first answer; when both are 1, computeReceipt applies
  // the senior factor alone.
  const std::int32_t seniorAnswer = askQuestion("Are you a senior citizen? (enter 1 for yes)\n: ");
  const std::int32_t employeeAnswer = askQuestion("Are you an employee? (enter 1 for yes)\n: ");
  console::clearScreen();
  printReceipt(computeReceipt(shopTally, seniorAnswer, employeeAnswer));
  console::pauseForKey();
  closeShop();
}

} // namespace shop
