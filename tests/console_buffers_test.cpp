// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_buffers.hpp"
#include "tests/support/named_rows.hpp"

namespace {

using console::InputBuffer;

// Records every block the output buffer hands on and every refill of the
// input buffer, in the order they happen.
struct Console {
  // Holds both kinds of event, "write:" plus the block's bytes and a bare "wait", so one
  // comparison checks contents and order together.
  std::vector<std::string> events;
  std::vector<std::string> inputBlocks;
  // What the sink returns for each block: 0 is success, any other value reaches lose() as the
  // error.
  int sinkError = 0;
  // A list rather than one value, so that a second report of the same loss would show.
  std::vector<int> lostErrors;

  // Must stay above input, which is given its address: a refill first flushes this buffer, so
  // pending text appears before the wait.
  console::OutputBuffer output{record, this, lose};
  InputBuffer input{refill, this, &output};

  void write(std::string_view text) { output.write(text.data(), text.size()); }

  static int record(void *context, const char *data, std::size_t size) {
    auto &self = *static_cast<Console *>(context);
    self.events.push_back("write:" + std::string(data, size));
    return self.sinkError;
  }
  static void lose(void *context, int error) {
    static_cast<Console *>(context)->lostErrors.push_back(error);
  }
  static std::size_t refill(void *context, char *buffer, std::size_t size) {
    auto &self = *static_cast<Console *>(context);
    // Recorded before looking for a block, so a refill that finds nothing counts as a wait too.
    self.events.emplace_back("wait");
    if (self.inputBlocks.empty()) {
      // A refill of zero bytes is how the buffer learns that the input has ended.
      return 0;
    }
    const std::string block = self.inputBlocks.front();
    self.inputBlocks.erase(self.inputBlocks.begin());
    EXPECT_LE(block.size(), size);
    std::copy(block.begin(), block.end(), buffer);
    return block.size();
  }

  // Everything the input still holds or can be refilled with.
  std::string rest() {
    std::string left;
    for (int c = input.take(); c != InputBuffer::END_OF_INPUT; c = input.take()) {
      left.push_back(static_cast<char>(c));
    }
    return left;
  }

  [[nodiscard]] std::vector<std::size_t> blockSizes() const {
    std::vector<std::size_t> sizes;
    for (const std::string &event : events) {
      // Only valid while events holds no "wait": that is shorter than the prefix, and the unsigned
      // subtraction would wrap around.
      sizes.push_back(event.size() - std::string_view("write:").size());
    }
    return sizes;
  }
};

TEST(ConsoleBuffers, OutputIsHandedOnOnlyBeforeTheProgramWaits) {
  Console console;
  console.inputBlocks = {"1 3\n", "4\n"};
  console.write("menu: ");
  EXPECT_TRUE(console.events.empty()) << "nothing may be written before a wait";
  EXPECT_EQ(console.input.take(), '1');
  console.write("camshafts: ");
  // "1 3\n" is already held, so reading on needs no wait and no flush.
  EXPECT_EQ(console.input.take(), ' ');
  EXPECT_EQ(console.input.peek(), '3');
  EXPECT_EQ(console.input.takeAndPeek(), '\n');
  EXPECT_EQ(console.input.take(), '\n');
  console.write("menu again: ");
  EXPECT_EQ(console.input.take(), '4');
  EXPECT_EQ(console.input.take(), '\n');
  EXPECT_EQ(console.input.peek(), InputBuffer::END_OF_INPUT);
  const std::vector<std::string> expected = {"write:menu: ", "wait",
                                             "write:camshafts: menu again: ", "wait", "wait"};
  EXPECT_EQ(console.events, expected);
}

TEST(ConsoleBuffers, BytesAbove127AreReadAsThemselves) {
  Console console;
  console.inputBlocks = {"\xff\x80"};
  EXPECT_EQ(console.input.take(), 0xFF);
  EXPECT_EQ(console.input.take(), 0x80);
  EXPECT_EQ(console.input.take(), InputBuffer::END_OF_INPUT);
}

TEST(ConsoleBuffers, EndedInputStaysEndedWithoutAnotherWait) {
  Console console;
  EXPECT_EQ(console.input.peek(), InputBuffer::END_OF_INPUT);
  console.inputBlocks = {"late\n"};
  EXPECT_EQ(console.input.peek(), InputBuffer::END_OF_INPUT);
  EXPECT_EQ(console.input.take(), InputBuffer::END_OF_INPUT);
  EXPECT_EQ(console.events, std::vector<std::string>{"wait"});
}

// Many small texts and one text larger than the buffer both leave in whole
// 64 KiB blocks; only the last block may be shorter.
TEST(ConsoleBuffers, LargeOutputGoesOutInLargeBlocks) {
  const std::string screen(1000, 'x');
  for (const bool oneText : {false, true}) {
    Console console;
    if (oneText) {
      std::string all;
      for (int i = 0; i < 200; ++i) {
        all += screen;
      }
      console.write(all);
    } else {
      for (int i = 0; i < 200; ++i) {
        console.write(screen);
      }
    }
    EXPECT_TRUE(console.output.flush());
    // 200 texts of 1000 bytes make 200000, and three full blocks take 196608, leaving 3392. The
    // first block ends 536 bytes into the 66th text, so texts are split to fill blocks.
    const std::vector<std::size_t> expected = {65536, 65536, 65536, 200000 - 3 * 65536};
    EXPECT_EQ(console.blockSizes(), expected) << (oneText ? "one text" : "many texts");
  }
}

TEST(ConsoleBuffers, AFlushWithNothingWrittenWritesNothing) {
  Console console;
  EXPECT_TRUE(console.output.flush());
  console.write("");
  EXPECT_TRUE(console.output.flush());
  EXPECT_TRUE(console.events.empty());
}

TEST(ConsoleBuffers, LostOutputIsReportedOnceWithItsErrorAndThenDropped) {
  Console console;
  console.sinkError = ENOSPC;
  console.write("first");
  EXPECT_FALSE(console.output.flush());
  EXPECT_EQ(console.lostErrors, std::vector<int>{ENOSPC});
  EXPECT_TRUE(console.output.lost());
  console.write("second");
  EXPECT_FALSE(console.output.flush());
  // Larger than the buffer, so this would reach the sink during the write itself, without a flush,
  // if lost output were not dropped.
  console.write(std::string(200000, 'y'));
  EXPECT_EQ(console.lostErrors, std::vector<int>{ENOSPC});
  EXPECT_EQ(console.events, std::vector<std::string>{"write:first"});
}

// What is appended (a pause's read for its key, and what the key leaves of
// it): read after whatever is still pending, before any further refill.
struct KeyReadCase {
  const char *name;
  std::vector<std::string> blocks; // the source's refills
  std::size_t readFirst;           // bytes taken before the pause's read
  std::string kept;
  std::string expected; // everything read from then on
  std::vector<std::string> events;
};

using testsupport::PrintTo;

class InputAppended : public testing::TestWithParam<KeyReadCase> {};

TEST_P(InputAppended, IsReadAfterThePendingInputAndBeforeTheNextRefill) {
  const KeyReadCase &c = GetParam();
  Console console;
  console.inputBlocks = c.blocks;
  for (std::size_t i = 0; i < c.readFirst; ++i) {
    ASSERT_NE(console.input.take(), InputBuffer::END_OF_INPUT);
  }
  EXPECT_EQ(console.input.append(c.kept), c.kept.size());
  EXPECT_EQ(console.rest(), c.expected);
  EXPECT_EQ(console.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputAppended,
    testing::Values(
        KeyReadCase{"before_any_input", {"4\n"}, 0, "[A", "[A4\n", {"wait", "wait"}},
        KeyReadCase{
            "after_what_is_pending", {"1 3\n", "0\n"}, 2, "x", "3\nx0\n", {"wait", "wait", "wait"}},
        KeyReadCase{"after_the_block_is_used_up",
                    {"12", "5\n"},
                    2,
                    "ab",
                    "ab5\n",
                    {"wait", "wait", "wait"}},
        KeyReadCase{"after_the_end", {"7"}, 1, "q", "q", {"wait", "wait"}},
        KeyReadCase{"nothing", {"7\n"}, 1, "", "\n", {"wait", "wait"}}),
    testsupport::rowName);

TEST(ConsoleBuffers, InputAppendedIsReadEvenOnceTheInputHasEnded) {
  Console console;
  EXPECT_EQ(console.input.peek(), InputBuffer::END_OF_INPUT);
  EXPECT_EQ(console.input.append("5\n"), 2U);
  EXPECT_EQ(console.rest(), "5\n");
  EXPECT_EQ(console.events, std::vector<std::string>{"wait"}) << "the ended input was asked again";
}

// An append has the room behind what is held, and a full refill leaves
// room for a key.
TEST(ConsoleBuffers, AnAppendHasTheRoomBehindWhatIsHeld) {
  Console console;
  console.inputBlocks = {std::string(console::CONSOLE_BUFFER_SIZE, 'a')};
  EXPECT_EQ(console.input.take(), 'a');
  // One byte was taken, so there is room for exactly one more beside the spare room.
  EXPECT_EQ(console.input.append(std::string(InputBuffer::SPARE_ROOM + 2, 'b')),
            InputBuffer::SPARE_ROOM + 1);
  const std::string left = console.rest();
  EXPECT_EQ(left.size(), console::CONSOLE_BUFFER_SIZE + InputBuffer::SPARE_ROOM);
  EXPECT_EQ(left.find('b'), console::CONSOLE_BUFFER_SIZE - 1) << "the appended bytes come last";
}

} // namespace
