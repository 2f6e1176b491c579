// SPDX-License-Identifier: MIT
#include <cstdint>
#include <limits>
#include <string_view>

#include "console/console_io.hpp"
#include "console/number_entry.hpp"
#include "console/screen_commands.hpp"
#include "shop/catalogue.hpp"
#include "shop/closing.hpp"
#include "shop/screens.hpp"
#include "shop/tally.hpp"

namespace shop {

namespace {

// The camshaft and rim screens follow one procedure; this is what differs.
struct OrderScreen {
  std::string_view pitch;
  std::string_view priceLabel;
  Money unitPrice;
  std::string_view saleNotice;
  std::uint32_t &order;
  std::uint32_t &count;
  std::string_view errorText;
  bool pauseAfterError;
  std::string_view closingText;
};

void writePrompt(const OrderScreen &screen) {
  console::writeText(screen.pitch);
  console::writeText(screen.priceLabel);
  console::writeMoney(screen.unitPrice);
  console::writeText(screen.saleNotice);
  console::writeText("\n : ");
}

// An order is refused above the per-order limit, and also when adding it
// would take the running count past what it can hold.
bool refused(std::uint32_t order, std::uint32_t count) {
  return order > ORDER_LIMIT || order > std::numeric_limits<std::uint32_t>::max() - count;
}

void takeOrder(const OrderScreen &screen) {
  showBanner();
  for (;;) {
    writePrompt(screen);
    switch (console::readCount(screen.order)) {
    case console::ReadResult::EndOfInput:
      closeShop();
    case console::ReadResult::NotANumber:
      showBanner(); // start over; the old entry must not count again
      continue;
    case console::ReadResult::Number:
      break;
    }
    if (refused(screen.order, screen.count)) {
      showBanner();
      console::writeText(screen.errorText);
      if (screen.pauseAfterError) {
        console::pauseForKey();
      }
      continue;
    }
    screen.count += screen.order;
    console::writeText("\n\nSo far, you've purchased ");
    console::writeCount(screen.count);
    console::writeText(screen.closingText);
    console::pauseForKey();
    return;
  }
}

} // namespace

// Each visit reads its quantity afresh (a read that finds no number starts the
// screen over), so the quantity lives only as long as the visit.
void buyCamshafts() {
  std::uint32_t camshaftOrder = 0;
  takeOrder({
      .pitch = "* Camshafts are sold individually however we recommend buying them in pairs.  "
               "How many would you like to buy?",
      .priceLabel = "\n* Price of one camshaft: $",
      .unitPrice = CAMSHAFT_PRICE,
      .saleNotice = " - on sale for 30% off!",
      .order = camshaftOrder,
      .count = shopTally.camshaftCount,
      .errorText = "Error: Sorry, you can only buy 4 camshafts at a time!\n"
                   "       I wouldn't buy more than 4 camshafts!  I've never heard of a motor "
                   "having more than 4 camshafts!\n\n",
      .pauseAfterError = false,
      .closingText = " camshafts.\n\n",
  });
}

void buyRims() {
  std::uint32_t rimOrder = 0;
  takeOrder({
      .pitch = "* Rims are sold as one unit, however, you probably need to buy four at a time.  "
               "How many would you like to buy?",
      .priceLabel = "\n* Price of one rim: $",
      .unitPrice = RIM_PRICE,
      .saleNotice = "",
      .order = rimOrder,
      .count = shopTally.rimCount,
      .errorText = "Error: Sorry, you can only buy 4 rims at a time!\n"
                   "       A passenger vehicle or truck only has four tires.  If you drive a "
                   "commercial vehicle, buy those rims elsewhere - sorry.\n\n",
      .pauseAfterError = true,
      .closingText = " rims.\n\n",
  });
}

} // namespace shop
