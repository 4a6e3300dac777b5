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

// Parses the object or array that opens at `at`, calling take(key, valueAt) for its members
// (key empty for an array's elements), which answers where the value ends (kNone: it does not
// parse). Answers the position past the close, kNone when the text does not parse.
template <class F>
size_t SplitAt(std::string_view t, size_t at, F take) {
  if (at >= t.size() || (t[at] != '{' && t[at] != '[')) return kNone;
  const char open = t[at];
  const char close = open == '{' ? '}' : ']';
  at = SkipBlanks(t, at + 1);
  if (at < t.size() && t[at] == close) return at + 1;
  while (at < t.size()) {
    std::string_view key;
    if (open == '{') {
      if (t[at] != '"') return kNone;
      const size_t end = StringEnd(t, at);
      if (end == kNone) return kNone;
      key = t.substr(at, end - at);
      at = SkipBlanks(t, end);
      if (at >= t.size() || t[at] != ':') return kNone;
      at = SkipBlanks(t, at + 1);
    }
    const size_t end = take(key, at);
    if (end == kNone || end <= at) return kNone;
    at = SkipBlanks(t, end);
    if (at >= t.size()) return kNone;
    if (t[at] == close) return at + 1;
    if (t[at] != ',') return kNone;
    at = SkipBlanks(t, at + 1);
  }
  return kNone;
}

}  // namespace

bool IsJson(std::string_view text) {
  return nlohmann::json::accept(text);
}

namespace {

// Where a value that read `old` before ends in t, when t holds the same text at `at`; kNone
// otherwise. Only for values whose text closes them (objects, arrays, strings): a number that
// reads the same may go on beyond it.
size_t SameValueEnd(std::string_view t, size_t at, std::string_view old) {
  if (old.empty() || (old[0] != '{' && old[0] != '[' && old[0] != '"')) return kNone;
  return t.compare(at, old.size(), old) == 0 ? at + old.size() : kNone;
}

}  // namespace

std::optional<DescriptionPieces> SplitDescription(std::string_view t, std::string_view before,
                                                  const DescriptionPieces* hint) {
  DescriptionPieces pieces;
  const size_t at = SkipBlanks(t, 0);
  if (at >= t.size() || t[at] != '{') return std::nullopt;
  // One pass: an array member's elements are found as its end is, and a member or element that
  // reads as it did before is compared rather than parsed.
  const size_t end = SplitAt(t, at, [&](std::string_view key, size_t valueAt) {
    const DescriptionPieces::Member* was = nullptr;
    if (hint != nullptr)
      for (const DescriptionPieces::Member& m : hint->Members)
        if (m.Key == key) was = &m;
    DescriptionPieces::Member member;
    member.Key = key;
    member.At = valueAt;
    size_t valueEnd = kNone;
    if (was != nullptr) valueEnd = SameValueEnd(t, valueAt, before.substr(was->At, was->Length));
    if (valueEnd != kNone) {
      member.Array = was->Array;
      member.Elements = was->Elements;
    } else if (t[valueAt] == '[') {
      member.Array = true;
      const bool wasArray = was != nullptr && was->Array;
      valueEnd = SplitAt(t, valueAt, [&](std::string_view, size_t elementAt) {
        const size_t i = member.Elements.size();
        size_t elementEnd = kNone;
        if (wasArray && i < was->Elements.size())
          elementEnd = SameValueEnd(
              t, elementAt,
              before.substr(was->At + was->Elements[i].first, was->Elements[i].second));
        if (elementEnd == kNone) elementEnd = ValueEnd(t, elementAt);
        if (elementEnd != kNone)
          member.Elements.emplace_back(elementAt - valueAt, elementEnd - elementAt);
        return elementEnd;
      });
    } else {
      valueEnd = ValueEnd(t, valueAt);
    }
    if (valueEnd != kNone) {
      member.Length = valueEnd - valueAt;
      pieces.Members.push_back(std::move(member));
    }
    return valueEnd;
  });
  if (end == kNone || SkipBlanks(t, end) != t.size()) return std::nullopt;
  return pieces;
}

std::optional<std::string> DescriptionPatch(std::string_view before, std::string_view now) {
  const std::optional<DescriptionPieces> was = SplitDescription(before);
  if (!was) return std::nullopt;
  const std::optional<DescriptionPieces> is = SplitDescription(now, before, &*was);
  if (!is) return std::nullopt;
  return DescriptionPatch(before, *was, now, *is);
}

std::optional<std::string> DescriptionPatch(std::string_view before,
                                            const DescriptionPieces& beforePieces,
                                            std::string_view now,
                                            const DescriptionPieces& nowPieces) {
  std::map<std::string_view, const DescriptionPieces::Member*> old;
  for (const DescriptionPieces::Member& m : beforePieces.Members) old.emplace(m.Key, &m);
  std::string set;
  std::string arrays;
  std::string drop;
  for (const DescriptionPieces::Member& m : nowPieces.Members) {
    if (!IsJson(m.Key)) return std::nullopt;
    const std::string_view value = now.substr(m.At, m.Length);
    const auto it = old.find(m.Key);
    if (it != old.end()) {
      const DescriptionPieces::Member& w = *it->second;
      old.erase(it);
      const std::string_view was = before.substr(w.At, w.Length);
      if (was == value) continue;
      if (w.Array && m.Array) {
        const auto element = [](std::string_view text, const DescriptionPieces::Member& member,
                                size_t i) {
          return text.substr(member.At + member.Elements[i].first, member.Elements[i].second);
        };
        std::string at;
        for (size_t i = 0; i < m.Elements.size(); ++i) {
          const std::string_view e = element(now, m, i);
          if (i < w.Elements.size() && element(before, w, i) == e) continue;
          if (!IsJson(e)) return std::nullopt;
          at += (at.empty() ? "\"" : ",\"") + std::to_string(i) + "\":";
          at += e;
        }
        // An array that changed throughout goes whole.
        if (at.size() < value.size()) {
          arrays += (arrays.empty() ? "" : ",") + m.Key +
                    ":{\"len\":" + std::to_string(m.Elements.size()) + ",\"at\":{" + at + "}}";
          continue;
        }
      }
    }
    if (!IsJson(value)) return std::nullopt;
    set += (set.empty() ? "" : ",") + m.Key + ":" + std::string(value);
  }
  for (const auto& [key, member] : old) drop += (drop.empty() ? "" : ",") + std::string(key);
  std::string patch = "{\"set\":{" + set + "},\"drop\":[" + drop + "],\"arrays\":{" + arrays + "}}";
  if (patch.size() >= now.size()) return std::nullopt;
  return patch;
}

}  // namespace morvel::host
