// Initialisation files from any text: every key a section lists reads back through the lookups,
// the first occurrence winning, and no value spans lines.
#include <cstdlib>
#include <string>
#include <string_view>

#include "sdk/IniFile.h"
#include "sdk/Strings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const morvel::TIniFile ini = morvel::TIniFile::FromText(text);
  Check(ini.Exists());
  for (const std::string& section : ini.Sections()) {
    const auto keys = ini.Keys(section);
    for (size_t i = 0; i < keys.size(); ++i) {
      const auto& [key, value] = keys[i];
      Check(!key.empty());
      Check(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
      Check(ini.HasKey(section, key));
      bool first = true;
      for (size_t k = 0; k < i; ++k) first = first && !morvel::SameText(keys[k].first, key);
      if (first) Check(ini.ReadString(section, key, "\x01") == value);
    }
  }
  Check(ini.ReadString("\x01", "\x01", "fallback") == "fallback");
  return 0;
}
