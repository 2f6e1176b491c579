// SPDX-License-Identifier: MIT
#pragma once

// Texts of the shop that the tests wait for or compare with, each once, so
// that a change to a screen changes these lines and the transcripts, not
// every test that meets the screen. As a pipe gets them: a terminal gets
// "\r\n" for each line break.

#include <filesystem>
#include <string>
#include <string_view>

#include "console/money_format.hpp"
#include "shop/catalogue.hpp"
#include "tests/support/test_text.hpp"

namespace testsupport {

// An amount as the order screens show it (price format) and as the receipt
// does (receipt format). The prices come from the catalogue, never written
// here, so that a price changes in the catalogue and the transcripts alone.
inline std::string shownAsPrice(shop::Money amount) {
  return std::string(console::formatMoney(amount, console::MoneyFormat::Price).view());
}
inline std::string shownOnReceipt(shop::Money amount) {
  return std::string(console::formatMoney(amount, console::MoneyFormat::Receipt).view());
}

inline constexpr std::string_view banner =
    "\f\n\n                         Torqway Parts & Tuning\n"
    "<><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><><>\n";
inline const std::string camshaftPrompt =
    "* Camshafts are sold individually however we recommend buying them in pairs.  How many "
    "would you like to buy?\n* Price of one camshaft: $" +
    shownAsPrice(shop::CAMSHAFT_PRICE) + " - on sale for 30% off!\n : ";
inline constexpr std::string_view camshaftError =
    "Error: Sorry, you can only buy 4 camshafts at a time!\n       I wouldn't buy more than 4 "
    "camshafts!  I've never heard of a motor having more than 4 camshafts!\n\n";
inline const std::string rimPrompt =
    "* Rims are sold as one unit, however, you probably need to buy four at a time.  How many "
    "would you like to buy?\n* Price of one rim: $" +
    shownAsPrice(shop::RIM_PRICE) + "\n : ";
inline constexpr std::string_view rimError =
    "Error: Sorry, you can only buy 4 rims at a time!\n       A passenger vehicle or truck only "
    "has four tires.  If you drive a commercial vehicle, buy those rims elsewhere - sorry.\n\n";

// The menu's last words, without the checkout's number, which a new menu
// line would move.
inline constexpr std::string_view menuPrompt = "Give me the Total!)\n: ";
inline constexpr std::string_view tireQuestion = "Would you like to buy them? (1 for yes)\n : ";
inline constexpr std::string_view seniorQuestion =
    "Are you a senior citizen? (enter 1 for yes)\n: ";
inline constexpr std::string_view employeeQuestion = "Are you an employee? (enter 1 for yes)\n: ";
inline constexpr std::string_view closingCredit =
    "Torqway Parts & Tuning wishes you a safe drive home!";

// The confirmations of an order screen.
inline std::string camshaftsSoFar(int count) {
  return "So far, you've purchased " + std::to_string(count) + " camshafts.\n\n";
}
inline std::string rimsSoFar(int count) {
  return "So far, you've purchased " + std::to_string(count) + " rims.\n\n";
}

// What stands last before the pause of the other screens that pause, each
// with the empty line that ends the screen.
inline constexpr std::string_view farewellText =
    "Thanks for stopping by!  Maybe we'll have what you're looking\nfor next time!\n\n";
inline constexpr std::string_view tiresWithoutRims =
    "\nYou can't buy tires unless you buy some rims!\n\n";
inline std::string tiresBought(int count) {
  return "You just purchased " + std::to_string(count) + " tires for your rims.\n\n";
}
inline constexpr std::string_view tireLimitReached =
    "You are unable to purchase more tires - max limit reached!  You must buy more rims in order "
    "to buy more tires.\n\n";
// A tire lot declined: after the answer, the screen's end alone.
inline constexpr std::string_view tireLotDeclined = "\n\n";
inline constexpr std::string_view receiptRule = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
inline const std::string receiptEnd =
    "|that you consume.  Eat at own risk!|\n" + std::string(receiptRule) + "\n\n";

// An item's price line on the receipt, and the receipt's total line.
inline std::string receiptPriceLine(shop::Money price, int count) {
  return "Price: $" + shownOnReceipt(price) + "; Qty: " + std::to_string(count) + "\n";
}
inline std::string receiptTotalLine(shop::Money total) {
  return "Total        : $" + shownOnReceipt(total) + "\n";
}

// The one line on standard error for an output that cannot be written,
// without its line break: `error` is the system's words for the cause.
inline std::string cannotWrite(std::string_view error) {
  return "torqway-shop: cannot write to standard output: " + std::string(error);
}

// The run that checks out at once (farewell-nothing-bought) writes the menu
// screen, then the farewell; its transcript gives both.
struct FarewellRun {
  std::string menu;   // the whole menu screen, its banner and its prompt
  std::string output; // the whole run: the menu, the farewell, the closing line
};

inline FarewellRun farewellRun(const std::filesystem::path &sourceDir) {
  FarewellRun run;
  run.output = readFile(sourceDir / "tests/transcripts/farewell-nothing-bought.out");
  run.menu = run.output.substr(0, run.output.find(": ") + 2);
  return run;
}

// The menu's last line and its prompt: once they have come, the shop waits
// for a choice.
inline std::string menuEnd(const FarewellRun &run) {
  const std::size_t lastBreak = run.menu.rfind('\n');
  const std::size_t lineStart =
      lastBreak == 0 ? std::string::npos : run.menu.rfind('\n', lastBreak - 1);
  return run.menu.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
}

} // namespace testsupport
