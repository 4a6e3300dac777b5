// Terminal text: escaping and tables.
#include "core/TerminalText.h"

#include <algorithm>

namespace morvel::host {

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Tab passes so cells and indents keep their spacing; every other byte below 0x20 and DEL
    // become four characters, e.g. ESC (0x1B) gives "\x1B". Bytes from 0x80 up pass unchanged, so
    // multi-byte UTF-8 text is kept.
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        std::string_view indent) {
  std::vector<size_t> widths;
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      // A cell longer than kMaxColumnWidth counts as only 60 wide, so it spills past its column on
      // its own row instead of widening the column for every row.
      widths[c] = std::max(widths[c], std::min(row[c].size(), kMaxColumnWidth));
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line(indent);
    for (size_t c = 0; c < row.size(); ++c) {
      line += Printable(row[c]);
      if (c + 1 < row.size())
        line += std::string(widths[c] - std::min(widths[c], row[c].size()) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace morvel::host
