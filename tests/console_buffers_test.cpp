// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "console/console_buffers.hpp"

namespace {

// Records every block the output buffer hands on and every refill of the
// input buffer, in the order they happen.
struct Console {
  std::vector<std::string> events;
  std::vector<std::string> inputBlocks;
  bool sinkWorks = true;
  int lostCalls = 0;

  console::ConsoleOutputBuffer output{[this](const char *data, std::size_t size) {
                                        events.push_back("write:" + std::string(data, size));
                                        return sinkWorks;
                                      },
                                      [this] { ++lostCalls; }};
  console::ConsoleInputBuffer input{[this](char *buffer, std::size_t size) -> std::size_t {
                                      events.emplace_back("wait");
                                      if (inputBlocks.empty()) {
                                        return 0;
                                      }
                                      std::string block = inputBlocks.front();
                                      inputBlocks.erase(inputBlocks.begin());
                                      EXPECT_LE(block.size(), size);
                                      std::copy(block.begin(), block.end(), buffer);
                                      return block.size();
                                    },
                                    &output};
};

TEST(ConsoleBuffers, OutputIsHandedOnOnlyBeforeTheProgramWaits) {
  Console console;
  console.inputBlocks = {"1 3\n", "4\n"};
  std::ostream out(&console.output);
  out << "menu: ";
  EXPECT_TRUE(console.events.empty()) << "nothing may be written before a wait";
  EXPECT_EQ(console.input.sbumpc(), '1');
  out << "camshafts: ";
  // "1 3\n" is already held, so reading on needs no wait and no flush.
  EXPECT_EQ(console.input.sbumpc(), ' ');
  EXPECT_EQ(console.input.sbumpc(), '3');
  EXPECT_EQ(console.input.sbumpc(), '\n');
  out << "menu again: ";
  EXPECT_EQ(console.input.sbumpc(), '4');
  EXPECT_EQ(console.input.sbumpc(), '\n');
  EXPECT_EQ(console.input.sgetc(), std::char_traits<char>::eof());
  const std::vector<std::string> expected = {"write:menu: ", "wait",
                                             "write:camshafts: menu again: ", "wait", "wait"};
  EXPECT_EQ(console.events, expected);
}

TEST(ConsoleBuffers, EndedInputStaysEndedWithoutAnotherWait) {
  Console console;
  EXPECT_EQ(console.input.sgetc(), std::char_traits<char>::eof());
  console.inputBlocks = {"late\n"};
  EXPECT_EQ(console.input.sgetc(), std::char_traits<char>::eof());
  EXPECT_EQ(console.events, std::vector<std::string>{"wait"});
}

TEST(ConsoleBuffers, LargeOutputGoesOutInLargeBlocks) {
  Console console;
  std::ostream out(&console.output);
  const std::string screen(1000, 'x');
  for (int i = 0; i < 200; ++i) {
    out << screen;
  }
  out.flush();
  // Every block but the last fills the whole buffer.
  ASSERT_EQ(console.events.size(), 4U);
  std::size_t total = 0;
  for (std::size_t i = 0; i < console.events.size(); ++i) {
    const std::size_t block = console.events[i].size() - std::strlen("write:");
    total += block;
    if (i + 1 < console.events.size()) {
      EXPECT_EQ(block, 64U * 1024U) << "block " << i;
    }
  }
  EXPECT_EQ(total, 200U * 1000U);
}

TEST(ConsoleBuffers, LostOutputIsReportedOnceAndThenDropped) {
  Console console;
  console.sinkWorks = false;
  std::ostream out(&console.output);
  out << "first" << std::flush;
  EXPECT_EQ(console.lostCalls, 1);
  EXPECT_TRUE(console.output.lost());
  out.clear();
  out << "second" << std::flush;
  EXPECT_EQ(console.lostCalls, 1);
  EXPECT_EQ(console.events, std::vector<std::string>{"write:first"});
}

} // namespace
