// SPDX-License-Identifier: MIT
// Huge input in constant memory: a line of digits, a line of junk, blanks
// before a number and a run of menu passes, each at a size and at ten times
// that size. Each run must end correctly, with its exact output, and the
// shop's peak resident memory must stay under 8 MiB (beyond the emulator's
// own, in a cross build) and not grow with the input. The sizes here run in
// seconds; bench/run.sh takes the largest.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

#include "shop_process.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/named_rows.hpp"
#include "tests/support/shop_keys.hpp"
#include "tests/support/shop_texts.hpp"

namespace {

constexpr long residentLimitKiB = 8L * 1024;
// The kernel's count of resident pages is approximate: the same run peaks a
// few hundred KiB higher or lower from one time to the next. A shop that kept
// even a tenth of what the larger input adds would still exceed this.
constexpr long growthToleranceKiB = 1024;

// Compares the output as it arrives with `count` copies of `unit` and then
// `tail`, so that hundreds of megabytes need not be kept.
class ExpectedOutput {
public:
  ExpectedOutput(std::string unit, std::size_t count, std::string tail)
      : unit_(std::move(unit)), count_(count), tail_(std::move(tail)) {}

  void take(const char *data, std::size_t size) {
    while (size > 0 && firstDifference_ == npos) {
      // The longest stretch that stays within one copy of the unit or the tail.
      const std::size_t repeated = unit_.size() * count_;
      std::string_view expected;
      if (position_ < repeated) {
        expected = std::string_view(unit_).substr(position_ % unit_.size());
      } else if (position_ - repeated < tail_.size()) {
        expected = std::string_view(tail_).substr(position_ - repeated);
      }
      const std::size_t part = std::min(size, expected.size());
      const auto mismatch = std::mismatch(data, data + part, expected.begin());
      if (part == 0 || mismatch.first != data + part) {
        firstDifference_ = position_ + static_cast<std::size_t>(mismatch.first - data);
        return;
      }
      position_ += part;
      data += part;
      size -= part;
    }
  }
  // The first byte that differs, or npos when the whole output was right.
  [[nodiscard]] std::size_t firstDifference(std::size_t outputSize) const {
    if (firstDifference_ == npos && outputSize != length()) {
      return std::min(outputSize, length());
    }
    return firstDifference_;
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
  [[nodiscard]] std::size_t length() const { return unit_.size() * count_ + tail_.size(); }

  std::string unit_;
  std::size_t count_;
  std::string tail_;
  std::size_t position_ = 0;
  std::size_t firstDifference_ = npos;
};

struct HugeCase {
  const char *name;
  std::string unit;      // repeated `size` times
  std::string tail;      // then this
  std::size_t size;      // the smaller size; the larger is ten times it
  std::size_t menusMore; // menus shown before the farewell: per unit, and once
  std::size_t menusOnce;
};

struct Measured {
  long peakKiB;
  double seconds;
};

Measured runAndCheck(const HugeCase &c, std::size_t size) {
  // The farewell transcript is a menu followed by the farewell; every other
  // menu of these runs is the same menu once more.
  const testsupport::FarewellRun farewell = testsupport::farewellRun(TORQWAY_SOURCE_DIR);
  const std::size_t menus = c.menusMore * size + c.menusOnce;
  ExpectedOutput expected(farewell.menu, menus, farewell.output);

  const auto started = std::chrono::steady_clock::now();
  testsupport::ShopChild run(
      dialogues::asAScript({.inputSource = dialogues::repeatedInput(c.unit, size, c.tail),
                            .outputSink = [&expected](const char *data, std::size_t bytes) {
                              expected.take(data, bytes);
                            }}));
  const bool ended = run.waitForTheEnd(6 * testsupport::waitLimit);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

  EXPECT_TRUE(ended) << run.whatWasSeen();
  EXPECT_EQ(testsupport::describeStatus(run.exitStatus().value_or(-1)), testsupport::endedNormally)
      << run.whatWasSeen();
  EXPECT_EQ(run.recorded(STDERR_FILENO), "");
  EXPECT_EQ(expected.firstDifference(run.recordedSize(STDOUT_FILENO)), ExpectedOutput::npos)
      << "the output differs; " << run.whatWasSeen();
  return {ended ? dialogues::peakResidentKiB(run) : 0, took.count()};
}

using testsupport::PrintTo;

class HugeInput : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeInput, EndsCorrectlyInConstantMemory) {
  const HugeCase &c = GetParam();
  const Measured small = runAndCheck(c, c.size);
  const Measured large = runAndCheck(c, c.size * 10);
  RecordProperty("peak_kib_small", static_cast<int>(small.peakKiB));
  RecordProperty("peak_kib_large", static_cast<int>(large.peakKiB));
  std::cout << c.name << ": peak " << small.peakKiB << " KiB at " << c.size << " (" << small.seconds
            << " s), " << large.peakKiB << " KiB at " << c.size * 10 << " (" << large.seconds
            << " s)";
  if (dialogues::emulatedBuild()) {
    std::cout << "; the emulator alone: " << dialogues::emulatorFootprintKiB() << " KiB";
  }
  std::cout << "\n";
  EXPECT_LE(large.peakKiB, small.peakKiB + growthToleranceKiB) << "memory grows with the input";
  if (dialogues::sanitizedBuild()) {
    return; // AddressSanitizer's shadow memory alone is far above the limit
  }
  // Under an emulator every figure includes the emulator's own memory, which
  // alone exceeds the limit: there the limit is on what the shop adds to it.
  const long emulator = dialogues::emulatorFootprintKiB();
  EXPECT_LT(small.peakKiB - emulator, residentLimitKiB)
      << "the emulator alone: " << emulator << " KiB";
  EXPECT_LT(large.peakKiB - emulator, residentLimitKiB)
      << "the emulator alone: " << emulator << " KiB";
}

// 10^n - 1 is -1 modulo 2^32 for n >= 32, so the digit line selects nothing;
// the checkout that follows every case ends the run through the farewell.
const std::string checkout(testsupport::chooseCheckout);
INSTANTIATE_TEST_SUITE_P(
    Table, HugeInput,
    testing::Values(HugeCase{"digit_line", "9", "\n" + checkout, 1'000'000, 0, 1},
                    HugeCase{"junk_line", "x", "\n" + checkout, 1'000'000, 0, 1},
                    HugeCase{"blanks_before_a_number", " ", checkout, 1'000'000, 0, 0},
                    HugeCase{"menu_passes", std::string(testsupport::chooseNothing), checkout,
                             100'000, 1, 0}),
    testsupport::rowName);

} // namespace
