// SPDX-License-Identifier: MIT
#include <cstdint>

#include "console/console_io.hpp"
#include "console/number_entry.hpp"
#include "console/screen_commands.hpp"
#include "shop/catalogue.hpp"
#include "shop/closing.hpp"
#include "shop/screens.hpp"
#include "shop/tally.hpp"

namespace shop {

namespace {

// Offers the outstanding lot, one tire for every rim not yet matched; only
// the answer 1 takes it, and it is never split.
void offerTires() {
  const std::uint32_t lot = shopTally.rimCount - shopTally.tireCount;
  console::writeText("You can purchase ");
  console::writeCount(lot);
  console::writeText(" tires.  Would you like to buy them? (1 for yes)\n : ");
  std::uint32_t tireAnswer = 0;
  switch (console::readCount(tireAnswer)) {
  case console::ReadResult::EndOfInput:
    closeShop();
  case console::ReadResult::NotANumber:
    return; // declined; an earlier answer must not buy this lot
  case console::ReadResult::Number:
    break;
  }
  if (tireAnswer == 1) {
    console::writeText("You just purchased ");
    console::writeCount(lot);
    console::writeText(" tires for your rims.");
    shopTally.tireCount = shopTally.rimCount;
  }
}

} // namespace

void buyTires() {
  showBanner();
  console::writeText("* We sell one tire for every rim.  You have purchased ");
  console::writeCount(shopTally.rimCount);
  console::writeText(" rims so far...\n");
  console::writeText("* Each tire costs $");
  console::writeMoney(TIRE_PRICE);
  console::writeText(".\n");
  if (shopTally.rimCount == 0) {
    console::writeText("\nYou can't buy tires unless you buy some rims!");
  } else if (shopTally.tireCount < shopTally.rimCount) {
    offerTires();
  } else {
    shopTally.tireCount = shopTally.rimCount;
    console::writeText("You are unable to purchase more tires - max limit reached!  You must buy "
                       "more rims in order to buy more tires.");
  }
  console::writeText("\n\n");
  console::pauseForKey();
}

} // namespace shop
