// Initialisation files with the platform's semantics: section and key names compared without
// regard to case, values trimmed (and unquoted), the first occurrence winning.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvel {

class TIniFile {
 public:
  // Reads the file; a missing or unreadable file reads as empty.
  explicit TIniFile(const std::string& path);
  static TIniFile FromText(std::string_view text);

  bool Exists() const { return FExists; }
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback = {}) const;
  bool HasKey(std::string_view section, std::string_view key) const;
  const std::vector<std::string>& Sections() const { return FSections; }
  // The keys of a section with their values, in file order.
  std::vector<std::pair<std::string, std::string>> Keys(std::string_view section) const;

 private:
  TIniFile() = default;
  void Parse(std::string_view text);

  struct Entry {
    std::string Key;
    std::string Value;
  };
  std::vector<Entry> FEntries;
  std::vector<std::string> FSections;
  // Upper-cased section name to its entries in file order, so that a lookup reads one section
  // rather than the whole file.
  std::unordered_map<std::string, std::vector<size_t>> FBySection;
  const std::vector<size_t>* SectionEntries(std::string_view section) const;
  bool FExists = false;
};

}  // namespace morvel
