// SPDX-License-Identifier: MIT
// Whole runs of the built shop on seeded random input: sensible orders mixed
// with junk, huge numbers, signs, empty lines, CR LF, NUL and non-ASCII bytes,
// cut off anywhere. Whatever the input, what must always hold is checked:
// the run ends with exit status 208 and nothing on standard error, the output
// stays within a constant per input byte, the counts that the screens report
// never decrease and the tires never exceed the rims.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "shop_process.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/shop_keys.hpp"
#include "tests/support/test_text.hpp"

namespace {

// The longest stretch of output that one consumed input byte can bring is a
// refused rim order: banner, error text and the prompt again, under 512
// bytes. The receipt and the closing line come once, within the fixed part.
constexpr std::size_t outputPerInputByte = 512;
constexpr std::size_t fixedOutput = 2048;

class DialogueMaker {
public:
  explicit DialogueMaker(std::uint64_t seed) : random_(seed) {}

  std::string make() {
    std::string text;
    const std::size_t entries = pick(1, 120);
    for (std::size_t i = 0; i < entries; ++i) {
      text += entry();
      text += separator();
    }
    if (chance(50)) {
      text.resize(pick(0, text.size())); // cut off anywhere, even inside an entry
    }
    return text;
  }

private:
  std::size_t pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }
  bool chance(std::size_t percent) { return pick(1, 100) <= percent; }
  template <std::size_t N> std::string_view oneOf(const std::array<std::string_view, N> &choices) {
    return choices[pick(0, N - 1)];
  }

  std::string digits(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += static_cast<char>('0' + pick(0, 9));
    }
    return text;
  }

  // Mostly what a customer would type, single entries or whole orders; the
  // checkout is rarer, as at the menu it ends the run.
  std::string entry() {
    using testsupport::withoutLineBreak;
    static constexpr std::array<std::string_view, 8> sensible{"0", "1", "2", "3",
                                                              "5", "6", "1", "2"};
    // A menu choice and the first answer on its screen, which the separator
    // ends: a quantity, added below, or the answer to the tire offer.
    static const std::array<std::string, 6> orders{
        std::string(testsupport::chooseCamshafts),
        std::string(testsupport::chooseRims),
        std::string(testsupport::chooseRims),
        std::string(testsupport::chooseTires) +
            std::string(withoutLineBreak(testsupport::answerYes)),
        std::string(testsupport::chooseTires) +
            std::string(withoutLineBreak(testsupport::answerNo)),
        std::string(testsupport::chooseTires) +
            std::string(withoutLineBreak(testsupport::answerYes))};
    static constexpr std::array<std::string_view, 8> signs{"-1",  "+2",          "- 3", "-0",
                                                           "+ 1", "-4294967295", "-",   "+"};
    static constexpr std::array<std::string_view, 6> bigs{
        "4294967295", "4294967296", "4294967297", "18446744073709551617", "0004", "007"};
    static constexpr std::array<std::string_view, 12> junk{
        "abc", "x", ".5", "1.5", "12abc", "0x1A", "-x", "+-3", "\xc3\xa9", "\x1b[A", "yes", "4,5"};
    const std::size_t kind = pick(1, 100);
    if (kind <= 40) {
      return std::string(oneOf(sensible));
    }
    if (kind <= 52) {
      std::string order = orders[pick(0, orders.size() - 1)];
      if (order.back() == '\n') {
        order += std::to_string(pick(0, 4)); // a quantity for camshafts or rims
      }
      return order;
    }
    if (kind <= 57) {
      return std::string(withoutLineBreak(testsupport::chooseCheckout));
    }
    if (kind <= 66) {
      return std::string(oneOf(signs));
    }
    if (kind <= 72) {
      return std::string(oneOf(bigs));
    }
    if (kind <= 76) {
      return digits(pick(11, 60));
    }
    if (kind <= 91) {
      return std::string(oneOf(junk));
    }
    std::string bytes;
    for (std::size_t i = pick(1, 4); i > 0; --i) {
      bytes += static_cast<char>(pick(0, 255)); // NUL and non-ASCII bytes among them
    }
    return bytes;
  }

  std::string separator() {
    static constexpr std::array<std::string_view, 12> separators{
        "\n", "\n", "\n", "\n", "\n", "\r\n", "\r\n", " ", "\t", "\n\n\n", "", "\v\f\n"};
    return std::string(oneOf(separators));
  }

  std::mt19937_64 random_;
};

// A number that a screen reports, found in the output between two texts.
struct Report {
  std::size_t at;
  int kind;
  std::uint64_t value;
};

enum Kind {
  camshaftsSoFar,
  rimsSoFar,
  rimsSeenByTires,
  tiresOffered,
  tiresBought,
  receiptQuantity
};

void collect(const std::string &output, std::string_view before, std::string_view after, int kind,
             std::vector<Report> &into) {
  for (std::size_t at = output.find(before); at != std::string::npos;
       at = output.find(before, at + 1)) {
    std::size_t end = at + before.size();
    std::uint64_t value = 0;
    while (end < output.size() && output[end] >= '0' && output[end] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(output[end] - '0');
      ++end;
    }
    if (end > at + before.size() && output.compare(end, after.size(), after) == 0) {
      into.push_back({at, kind, value});
    }
  }
}

std::string where(const Report &r) { return " (at output byte " + std::to_string(r.at) + ")"; }

// Follows the reports in the order the screens wrote them. Each step returns
// what is wrong, or "" while every invariant holds.
class CountFollower {
public:
  std::string follow(const Report &r) {
    switch (r.kind) {
    case camshaftsSoFar:
      return grow(camshafts_, r, "camshaft");
    case rimsSoFar:
      return grow(rims_, r, "rim");
    case rimsSeenByTires:
      return r.value == rims_ ? ""
                              : "the tire screen reports " + std::to_string(r.value) +
                                    " rims, not " + std::to_string(rims_) + where(r);
    case tiresOffered:
      return offer(r);
    case tiresBought:
      return buy(r);
    default:
      quantities_.push_back(r.value);
      return "";
    }
  }

  // The receipt, if there is one, bills what the screens reported.
  [[nodiscard]] std::string finish() const {
    if (!quantities_.empty() &&
        quantities_ != std::vector<std::uint64_t>{camshafts_, rims_, tires_}) {
      return "the receipt's quantities differ from the counts reported on the way";
    }
    return "";
  }

private:
  // An accepted order adds at most 4, and a count never decreases.
  static std::string grow(std::uint64_t &count, const Report &r, const std::string &item) {
    if (r.value < count || r.value > count + 4) {
      return item + " count went from " + std::to_string(count) + " to " + std::to_string(r.value) +
             where(r);
    }
    count = r.value;
    return "";
  }

  std::string offer(const Report &r) {
    if (r.value == 0 || r.value != rims_ - tires_) {
      return "offered " + std::to_string(r.value) + " tires with " + std::to_string(rims_) +
             " rims and " + std::to_string(tires_) + " tires" + where(r);
    }
    offered_ = r.value;
    return "";
  }

  std::string buy(const Report &r) {
    if (r.value != offered_) {
      return "bought " + std::to_string(r.value) + " tires of an offer of " +
             std::to_string(offered_) + where(r);
    }
    tires_ += r.value;
    if (tires_ > rims_) {
      return std::to_string(tires_) + " tires exceed " + std::to_string(rims_) + " rims" + where(r);
    }
    return "";
  }

  std::uint64_t camshafts_ = 0;
  std::uint64_t rims_ = 0;
  std::uint64_t tires_ = 0;
  std::uint64_t offered_ = 0;
  std::vector<std::uint64_t> quantities_;
};

std::string checkReports(const std::string &output) {
  std::vector<Report> reports;
  collect(output, "So far, you've purchased ", " camshafts.\n", camshaftsSoFar, reports);
  collect(output, "So far, you've purchased ", " rims.\n", rimsSoFar, reports);
  collect(output, "You have purchased ", " rims so far...\n", rimsSeenByTires, reports);
  collect(output, "You can purchase ", " tires.  Would you", tiresOffered, reports);
  collect(output, "You just purchased ", " tires for your rims.", tiresBought, reports);
  collect(output, "; Qty: ", "\n", receiptQuantity, reports);
  std::sort(reports.begin(), reports.end(),
            [](const Report &a, const Report &b) { return a.at < b.at; });
  CountFollower follower;
  for (const Report &r : reports) {
    std::string wrong = follower.follow(r);
    if (!wrong.empty()) {
      return wrong;
    }
  }
  return follower.finish();
}

constexpr std::string_view closingLine =
    "\fTorqway Parts & Tuning wishes you a safe drive home!\n\n\n";

// Each block of seeds is one test, so ctest runs the blocks side by side.
constexpr std::uint64_t seedsPerBlock = 50;

class RandomDialogues : public testing::TestWithParam<std::uint64_t> {};

TEST_P(RandomDialogues, KeepTheInvariants) {
  const std::uint64_t firstSeed = GetParam() * seedsPerBlock;
  for (std::uint64_t seed = firstSeed; seed < firstSeed + seedsPerBlock; ++seed) {
    const std::string input = DialogueMaker(seed).make();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", input \"" + testsupport::visible(input) +
                 "\"");
    testsupport::ShopChild run(dialogues::asAScript({.inputSource = dialogues::fixedInput(input)}));
    ASSERT_TRUE(run.waitForTheEnd(2 * testsupport::waitLimit));
    EXPECT_EQ(testsupport::describeStatus(*run.exitStatus()), testsupport::endedNormally)
        << run.whatWasSeen();
    const std::string &output = run.recorded(STDOUT_FILENO);
    EXPECT_EQ(run.recorded(STDERR_FILENO), "");
    EXPECT_LE(output.size(), fixedOutput + outputPerInputByte * input.size());
    EXPECT_TRUE(output.ends_with(closingLine)) << "the output does not end with the closing line";
    EXPECT_EQ(checkReports(output), "");
    if (HasFailure()) {
      return; // one failing dialogue is enough to look at
    }
  }
}

// Under a cross build's emulator each dialogue is a process that takes a
// tenth of a second to start: there the first two blocks run, a hundred
// dialogues; the processor's own builds run all eight.
std::uint64_t blocksToRun() { return dialogues::emulatedBuild() ? 2 : 8; }

INSTANTIATE_TEST_SUITE_P(Seeds, RandomDialogues, testing::Range<std::uint64_t>(0, blocksToRun()));

} // namespace
