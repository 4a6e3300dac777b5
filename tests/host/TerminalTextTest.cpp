// What the host's terminal shows of text from outside: no control characters, and tables that
// a huge cell cannot stretch.
#include <gtest/gtest.h>

#include <string>

#include "core/TerminalText.h"

namespace morvel::testing {
namespace {

// Control bytes become \x followed by two upper-case hex digits. Tab and multi-byte UTF-8 pass
// through unchanged, while CR, LF and DEL are escaped.
TEST(TerminalText, ControlCharactersAreShownEscaped) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1b[2J\x1b]0;title\a", "\\x1B[2J\\x1B]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tkept", "tab\tkept"},
      {"del\x7f", "del\\x7F"},
      {"line\r\nend", "line\\x0D\\x0Aend"},
      {"caf\xC3\xA9 \xC2\xA6", "caf\xC3\xA9 \xC2\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::Printable(c.in), c.out);
}

TEST(TerminalText, AHugeCellOverflowsOnlyItsOwnRow) {
  const std::string huge(100000, 'c');
  // The table has three rows. The 100000-character cell sits in the first column of the second
  // row.
  const std::string table =
      host::FormatTable({{"Item", "Value"}, {huge, "1 ns"}, {"clk", "2 ns"}}, "  ");
  // The first column stays at kMaxColumnWidth despite the huge cell. "Item" (4 characters) is
  // padded to that width, and two more spaces separate it from "Value".
  const std::string padding(host::kMaxColumnWidth - 4 + 2, ' ');
  EXPECT_NE(table.find("  Item" + padding + "Value\n"), std::string::npos) << table.substr(0, 200);
  // The huge cell is printed whole and followed only by the two-space separator.
  EXPECT_NE(table.find("  " + huge + "  1 ns\n"), std::string::npos);
  EXPECT_NE(table.find("  clk" + std::string(host::kMaxColumnWidth - 3 + 2, ' ') + "2 ns\n"),
            std::string::npos);
  // Under 300 characters beyond the huge cell means no other row was padded out to its width.
  EXPECT_LT(table.size(), huge.size() + 300);
}

}  // namespace
}  // namespace morvel::testing
