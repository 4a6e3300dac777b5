// Text as the host's terminal screens show it: nothing read from outside moves the cursor or
// rings the bell, and tables stay readable whatever their cells hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvel::host {

// Control characters other than tab, and DEL, become "\xHH".
std::string Printable(std::string_view text);

// Rows in columns as wide as their widest cell, up to kMaxColumnWidth: a longer cell overflows
// its own row instead of widening every row. Each line starts with the indent and ends with a
// line feed; cells are made printable.
inline constexpr size_t kMaxColumnWidth = 60;
std::string FormatTable(const std::vector<std::vector<std::string>>& rows, std::string_view indent);

}  // namespace morvel::host
