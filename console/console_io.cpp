// SPDX-License-Identifier: MIT
#include "console/console_io.hpp"

#include <cstdlib>

#include "console/console_buffers.hpp"
#include "console/platform.hpp"

namespace console {

namespace {

std::ostream shopOutput(nullptr);
std::streambuf *shopInput = nullptr;
bool inputTerminal = false;
bool outputTerminal = false;
// Set once the process has begun to exit: from then on a lost output must not
// call exit again.
bool exiting = false;

void bindStreams(std::streambuf &in, std::streambuf &out, bool inTerminal, bool outTerminal) {
  shopInput = &in;
  shopOutput.rdbuf(&out);
  shopOutput.clear();
  setPriceFormat(shopOutput);
  inputTerminal = inTerminal;
  outputTerminal = outTerminal;
}

} // namespace

void useStandardStreams(int lostOutputStatus) {
  static ConsoleOutputBuffer standardOutput(
      [](const char *data, std::size_t size) { return platform::writeStandardOutput(data, size); },
      [lostOutputStatus] {
        if (!exiting) {
          exiting = true;
          std::exit(lostOutputStatus);
        }
      });
  static ConsoleInputBuffer standardInput(
      [](char *buffer, std::size_t size) { return platform::readStandardInput(buffer, size); },
      &standardOutput);
  bindStreams(standardInput, standardOutput, platform::standardInputIsTerminal(),
              platform::standardOutputIsTerminal());
  // Whatever is still buffered reaches the console when the process exits.
  static const bool flushAtExit = [] {
    return std::atexit([] {
             exiting = true;
             shopOutput.flush();
           }) == 0;
  }();
  (void)flushAtExit;
}

void useStreams(std::streambuf &input, std::streambuf &output, bool inputIsTerminal,
                bool outputIsTerminal) {
  bindStreams(input, output, inputIsTerminal, outputIsTerminal);
}

std::streambuf &input() { return *shopInput; }
std::ostream &output() { return shopOutput; }
bool inputIsTerminal() { return inputTerminal; }
bool outputIsTerminal() { return outputTerminal; }

void keepForNextRead(const char *data, std::size_t size) {
  if (auto *buffered = dynamic_cast<ConsoleInputBuffer *>(shopInput)) {
    buffered->append(data, size);
  }
}

void flushOutput() { shopOutput.flush(); }

void writeText(std::string_view text) { shopOutput << text; }
void writeCount(std::uint32_t count) { shopOutput << count; }
void writeMoney(Money amount) { console::writeMoney(shopOutput, amount); }

void useReceiptFormat() { setReceiptFormat(shopOutput); }

} // namespace console
