// SPDX-License-Identifier: MIT
#include "console/console_io.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/money_format.hpp"
#include "console/platform.hpp"

namespace console {

namespace {

// Set once the process has begun to exit: from then on a lost output must not
// call exit again.
bool exiting = false;

// Standard output can no longer be written: the run cannot go on, and a
// script must be able to tell this from a good end.
void reportLostOutput(void * /*context*/, int error) {
  std::array<char, 256> line{};
  const int length =
      std::snprintf(line.data(), line.size(), "torqway-shop: cannot write to standard output: %s\n",
                    std::strerror(error));
  if (length > 0) {
    auto size = static_cast<std::size_t>(length);
    if (size >= line.size()) { // cut short, but still one whole line
      size = line.size() - 1;
      line[size - 1] = '\n';
    }
    platform::writeStandardError(line.data(), size);
  }
  if (exiting) {
    std::_Exit(EXIT_FAILURE);
  }
  exiting = true;
  std::exit(EXIT_FAILURE);
}

int writeToStandardOutput(void * /*context*/, const char *data, std::size_t size) {
  return platform::writeStandardOutput(data, size);
}

std::size_t readFromStandardInput(void * /*context*/, char *buffer, std::size_t size) {
  return platform::readStandardInput(buffer, size);
}

// The process's own buffers. Nothing runs for them at exit: the final flush
// is flushAtExit's.
OutputBuffer standardOutput(writeToStandardOutput, nullptr, reportLostOutput);
InputBuffer standardInput(readFromStandardInput, nullptr, &standardOutput);

// What the shop is bound to: the buffers, whether each side is a terminal,
// and how money is shown.
struct Console {
  InputBuffer *input;
  OutputBuffer *output;
  bool inputIsTerminal;
  bool outputIsTerminal;
  MoneyFormat moneyFormat;
};

constinit Console shopConsole{&standardInput, &standardOutput, false, false, MoneyFormat::Price};

void flushAtExit() {
  exiting = true;
  (void)standardOutput.flush();
}

} // namespace

void useStandardStreams() {
  shopConsole = {&standardInput, &standardOutput, platform::standardInputIsTerminal(),
                 platform::standardOutputIsTerminal(), MoneyFormat::Price};
  static bool flushRegistered = false;
  if (!flushRegistered) {
    flushRegistered = std::atexit(flushAtExit) == 0;
  }
}

void useStreams(InputBuffer &input, OutputBuffer &output, bool inputIsTerminal,
                bool outputIsTerminal) {
  shopConsole = {&input, &output, inputIsTerminal, outputIsTerminal, MoneyFormat::Price};
}

InputBuffer &input() { return *shopConsole.input; }
bool inputIsTerminal() { return shopConsole.inputIsTerminal; }
bool outputIsTerminal() { return shopConsole.outputIsTerminal; }

void flushOutput() { (void)shopConsole.output->flush(); }

void writeText(std::string_view text) { shopConsole.output->write(text.data(), text.size()); }

// Plain decimal digits, no sign, grouping or fill, the same in either money
// format: exactly what to_chars gives.
void writeCount(std::uint32_t count) {
  std::array<char, 10> digits{};
  const std::to_chars_result end =
      std::to_chars(digits.data(), digits.data() + digits.size(), count);
  shopConsole.output->write(digits.data(), static_cast<std::size_t>(end.ptr - digits.data()));
}

void writeMoney(float amount) {
  const MoneyText text = formatMoney(amount, shopConsole.moneyFormat);
  writeText(text.view());
}

void useReceiptFormat() { shopConsole.moneyFormat = MoneyFormat::Receipt; }

} // namespace console
