// Initialisation-file reading.
#include "sdk/IniFile.h"

#include <fstream>
#include <iterator>

#include "sdk/Strings.h"

namespace morvel {

// A file that cannot be opened leaves FExists false and no sections, so every read falls back to
// its default. Binary mode keeps CR bytes, and Trim in Parse strips them from each line.
TIniFile::TIniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  FExists = true;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Parse(text);
}

// Builds the same index as the file constructor from text in memory, and marks the result as
// existing.
TIniFile TIniFile::FromText(std::string_view text) {
  TIniFile ini;
  ini.FExists = true;
  ini.Parse(text);
  return ini;
}

void TIniFile::Parse(std::string_view text) {
  // A byte-order mark is not part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Points at the index list of the current section. It is null before the first header and after
  // a broken one, and key lines read while it is null are dropped.
  std::vector<size_t>* section = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    // Moves one past the newline, so a last line without one still ends the loop: for "a=1", end
    // is 3 and start becomes 4.
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) {
        section = nullptr;  // a broken header: its keys belong to no section
        continue;
      }
      // Sections are keyed by their upper-cased name, so [Main] and [MAIN] feed one list.
      // FSections still records each header line as spelled, once per header.
      FSections.push_back(Trim(line.substr(1, close - 1)));
      section = &FBySection[UpperCase(FSections.back())];
      continue;
    }
    const size_t eq = line.find('=');
    if (section == nullptr || eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    // Only a value with the same quote mark at both ends loses one outer pair: "a b" gives a b,
    // while "a' stays as written.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    if (key.empty()) continue;
    // Entries sit in one flat list in file order, and each section keeps the indexes of its own
    // entries.
    section->push_back(FEntries.size());
    FEntries.push_back({std::move(key), std::move(value)});
  }
}

const std::vector<size_t>* TIniFile::SectionEntries(std::string_view section) const {
  const auto it = FBySection.find(UpperCase(section));
  return it == FBySection.end() ? nullptr : &it->second;
}

// Keys match without case. If a key is repeated in a section, the first one in the file wins.
std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
  if (const auto* entries = SectionEntries(section))
    for (const size_t i : *entries)
      if (SameText(FEntries[i].Key, key)) return FEntries[i].Value;
  return std::string(fallback);
}

bool TIniFile::HasKey(std::string_view section, std::string_view key) const {
  if (const auto* entries = SectionEntries(section))
    for (const size_t i : *entries)
      if (SameText(FEntries[i].Key, key)) return true;
  return false;
}

// Returns every entry of the section in file order, repeats included. An unknown section gives an
// empty list.
std::vector<std::pair<std::string, std::string>> TIniFile::Keys(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> keys;
  if (const auto* entries = SectionEntries(section))
    for (const size_t i : *entries) keys.emplace_back(FEntries[i].Key, FEntries[i].Value);
  return keys;
}

}  // namespace morvel
