// Descriptions compared piece by piece as text, for the browser screen's deltas.
#include "ui/ScreenDiff.h"

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

namespace morvel::host {

namespace {

constexpr size_t kNone = std::string_view::npos;

size_t SkipBlanks(std::string_view t, size_t at) {
  while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\n' || t[at] == '\r')) ++at;
  return at;
}

// The end of the string that starts at `at` (past its closing quote). Descriptions are mostly
// strings: the quotes are found with memchr, a quote after an odd run of backslashes is text.
size_t StringEnd(std::string_view t, size_t at) {
  const char* const begin = t.data();
  const char* const end = begin + t.size();
  for (const char* p = begin + at + 1; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
    if (p == nullptr) return kNone;
    size_t backslashes = 0;
    for (const char* b = p - 1; b > begin + at && *b == '\\'; --b) ++backslashes;
    if (backslashes % 2 == 0) return static_cast<size_t>(p - begin) + 1;
  }
  return kNone;
}

// The end of the value that starts at `at`; brackets are matched, strings skipped whole.
size_t ValueEnd(std::string_view t, size_t at) {
  if (at >= t.size()) return kNone;
  if (t[at] == '"') return StringEnd(t, at);
  if (t[at] != '{' && t[at] != '[') {
    while (at < t.size() && t[at] != ',' && t[at] != '}' && t[at] != ']' && t[at] != ' ' &&
           t[at] != '\n' && t[at] != '\r' && t[at] != '\t')
      ++at;
    return at;
  }
  std::vector<char> open;
  for (; at < t.size(); ++at) {
    const char c = t[at];
    if (c == '"') {
      at = StringEnd(t, at);
      if (at == kNone) return kNone;
      --at;
    } else if (c == '{' || c == '[') {
      open.push_back(c == '{' ? '}' : ']');
    } else if (c == '}' || c == ']') {
      if (open.empty() || open.back() != c) return kNone;
      open.pop_back();
      if (open.empty()) return at + 1;
    }
  }
  return kNone;
}

// Calls take(key, value) for an object's members (key empty for an array's elements).
template <class F>
bool Split(std::string_view t, char open, char close, F take) {
  size_t at = SkipBlanks(t, 0);
  if (at >= t.size() || t[at] != open) return false;
  at = SkipBlanks(t, at + 1);
  if (at < t.size() && t[at] == close) return SkipBlanks(t, at + 1) == t.size();
  while (at < t.size()) {
    std::string_view key;
    if (open == '{') {
      if (t[at] != '"') return false;
      const size_t end = StringEnd(t, at);
      if (end == kNone) return false;
      key = t.substr(at, end - at);
      at = SkipBlanks(t, end);
      if (at >= t.size() || t[at] != ':') return false;
      at = SkipBlanks(t, at + 1);
    }
    const size_t end = ValueEnd(t, at);
    if (end == kNone || end == at) return false;
    take(key, t.substr(at, end - at));
    at = SkipBlanks(t, end);
    if (at >= t.size()) return false;
    if (t[at] == close) return SkipBlanks(t, at + 1) == t.size();
    if (t[at] != ',') return false;
    at = SkipBlanks(t, at + 1);
  }
  return false;
}

}  // namespace

bool SplitObject(std::string_view text,
                 std::vector<std::pair<std::string_view, std::string_view>>& members) {
  members.clear();
  return Split(text, '{', '}',
               [&](std::string_view k, std::string_view v) { members.emplace_back(k, v); });
}

bool SplitArray(std::string_view text, std::vector<std::string_view>& elements) {
  elements.clear();
  return Split(text, '[', ']',
               [&](std::string_view, std::string_view v) { elements.push_back(v); });
}

bool IsJson(std::string_view text) {
  return nlohmann::json::accept(text);
}

std::optional<std::string> DescriptionPatch(std::string_view before, std::string_view now) {
  std::vector<std::pair<std::string_view, std::string_view>> oldMembers;
  std::vector<std::pair<std::string_view, std::string_view>> newMembers;
  if (!SplitObject(before, oldMembers) || !SplitObject(now, newMembers)) return std::nullopt;
  std::map<std::string_view, std::string_view> old(oldMembers.begin(), oldMembers.end());
  std::string set;
  std::string arrays;
  std::string drop;
  std::vector<std::string_view> oldElements;
  std::vector<std::string_view> newElements;
  for (const auto& [key, value] : newMembers) {
    if (!IsJson(key)) return std::nullopt;
    const auto it = old.find(key);
    if (it != old.end()) {
      const std::string_view was = it->second;
      old.erase(it);
      if (was == value) continue;
      if (SplitArray(was, oldElements) && SplitArray(value, newElements)) {
        std::string at;
        for (size_t i = 0; i < newElements.size(); ++i) {
          if (i < oldElements.size() && oldElements[i] == newElements[i]) continue;
          if (!IsJson(newElements[i])) return std::nullopt;
          at += (at.empty() ? "\"" : ",\"") + std::to_string(i) + "\":";
          at += newElements[i];
        }
        // An array that changed throughout goes whole.
        if (at.size() < value.size()) {
          arrays += (arrays.empty() ? "" : ",") + std::string(key) +
                    ":{\"len\":" + std::to_string(newElements.size()) + ",\"at\":{" + at + "}}";
          continue;
        }
      }
    }
    if (!IsJson(value)) return std::nullopt;
    set += (set.empty() ? "" : ",") + std::string(key) + ":" + std::string(value);
  }
  for (const auto& [key, value] : old) drop += (drop.empty() ? "" : ",") + std::string(key);
  std::string patch = "{\"set\":{" + set + "},\"drop\":[" + drop + "],\"arrays\":{" + arrays + "}}";
  if (patch.size() >= now.size()) return std::nullopt;
  return patch;
}

}  // namespace morvel::host
