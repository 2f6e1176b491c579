// SPDX-License-Identifier: MIT
#include <cstdint>

#include "console/number_entry.hpp"
#include "shop/closing.hpp"
#include "shop/screens.hpp"
#include "shop/tally.hpp"

namespace shop {

void menuRound() {
  showBanner();
  showMenu();
  // Read afresh on every pass: a read that finds no number chooses nothing,
  // so an earlier choice never carries over.
  std::uint32_t menuChoice = 0;
  switch (console::readCount(menuChoice)) {
  case console::ReadResult::EndOfInput:
    closeShop();
  case console::ReadResult::NotANumber:
    return; // nothing chosen: the next pass shows the menu again
  case console::ReadResult::Number:
    break;
  }
  switch (menuChoice) {
  case 1:
    buyCamshafts();
    break;
  case 2:
    buyRims();
    break;
  case 3:
    buyTires();
    break;
  case 4:
    checkout();
  default:
    break; // any other value selects nothing
  }
}

} // namespace shop
