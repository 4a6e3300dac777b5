// Checks on the text a command printed or a screen shows.
#pragma once

#include <string>

namespace morvel::testing {

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace morvel::testing
