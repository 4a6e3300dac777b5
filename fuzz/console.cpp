// The console runner's text handling on any bytes. Output: the lines do not depend on how the
// pipe cut the bytes into reads, and no line holds a line end. Parameters: a text splits into
// arguments or is refused with std::invalid_argument, and the arguments quoted again split into
// themselves.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/flow/ConsoleApplication.h"

namespace {

using morvel::TConsoleAppWrapper;
using morvel::TConsoleLineAssembler;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Run {
  std::vector<std::string> Events;  // "n" or "u" (new or updated line), then the line
  uint64_t Completed = 0;
};

// Feeds the output in reads of the given sizes (cycled; none: all of it at once).
Run Assemble(std::string_view output, const std::vector<uint8_t>& reads) {
  Run run;
  size_t afterLine = 0;
  TConsoleLineAssembler assembler(
      [&run](const std::string& line) { run.Events.push_back("n" + line); },
      [&run](const std::string& line) { run.Events.push_back("u" + line); },
      [&afterLine] { ++afterLine; });
  size_t pos = 0;
  for (size_t i = 0; pos < output.size(); ++i) {
    const size_t size = reads.empty() ? output.size() : 1 + reads[i % reads.size()];
    assembler.Feed(output.substr(pos, size));
    pos += size;
  }
  run.Completed = assembler.CompletedLines();
  assembler.Finish();
  Check(afterLine == run.Events.size());
  return run;
}

std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte counts the read sizes that follow it (1 to 8); the rest is the output.
  if (size == 0) return 0;
  const size_t n = std::min<size_t>(1 + data[0] % 8, size - 1);
  const std::vector<uint8_t> reads(data + 1, data + 1 + n);
  const std::string output(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n);

  const Run whole = Assemble(output, {});
  const Run cut = Assemble(output, reads);
  Check(whole.Events == cut.Events && whole.Completed == cut.Completed);
  for (const std::string& event : whole.Events)
    Check(event.find_first_of("\r\n") == std::string::npos);

  std::vector<std::string> words;
  try {
    words = TConsoleAppWrapper::SplitParameters(output);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  std::string again;
  for (const std::string& word : words) again += (again.empty() ? "" : " ") + Quoted(word);
  Check(TConsoleAppWrapper::SplitParameters(again) == words);
  return 0;
}
