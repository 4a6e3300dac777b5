// Parameter strings and the shared parse cache.
#include "sdk/Param.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "sdk/Strings.h"

namespace morvel {

// Name and value are trimmed here and in both setters, so a parameter never holds leading or
// trailing blanks or control bytes.
TParameter::TParameter(std::string_view name, std::string_view value)
    : FName(Trim(name)), FValue(Trim(value)) {}

void TParameter::SetName(std::string_view name) {
  FName = Trim(name);
}
void TParameter::SetValue(std::string_view value) {
  FValue = Trim(value);
}

// Parses text of the form name=value|name=value. Segments without '=' and segments with a blank
// name are skipped. A value is cut at the first '|', so it cannot itself hold one. Duplicate names
// are all kept.
void TParameterList::SetState(std::string_view state) {
  FItems.clear();
  size_t start = 0;
  // The <= lets the segment after a trailing '|' be read as an empty segment, which then adds
  // nothing.
  while (start <= state.size()) {
    size_t bar = state.find('|', start);
    if (bar == std::string_view::npos) bar = state.size();
    const std::string_view segment = state.substr(start, bar - start);
    const size_t eq = segment.find('=');
    // Splits at the first '=', so in "a=b=c" the name is a and the value is b=c.
    if (eq != std::string_view::npos)
      SetState_AddParameter(segment.substr(0, eq), segment.substr(eq + 1));
    start = bar + 1;
  }
}

// Writes the items back in list order with the same separators that SetState reads, so a list
// survives a round trip through text.
std::string TParameterList::GetState() const {
  std::string out;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i > 0) out += '|';
    out += FItems[i]->Name();
    out += '=';
    // An empty value is written as one blank, which reads back as empty.
    out += FItems[i]->Value().empty() ? std::string(" ") : FItems[i]->Value();
  }
  return out;
}

// A name that trims to nothing is ignored. A name that is already present is not replaced: a
// second item is appended, and lookups by name find the first one.
void TParameterList::SetState_AddParameter(std::string_view name, std::string_view value) {
  if (Trim(name).empty()) return;
  FItems.push_back(std::make_unique<TParameter>(name, value));
}

void TParameterList::SetState_AddParameterAsBoolean(std::string_view name, bool value) {
  SetState_AddParameter(name, value ? "True" : "False");
}

void TParameterList::SetState_AddParameterAsInteger(std::string_view name, int32_t value) {
  SetState_AddParameter(name, std::to_string(value));
}

void TParameterList::SetState_AddParameterAsInt64(std::string_view name, int64_t value) {
  SetState_AddParameter(name, std::to_string(value));
}

// Uses FormatHostReal, so the text reads back through ParseHostReal to the same double whenever 15
// significant digits can hold it.
void TParameterList::SetState_AddParameterAsDouble(std::string_view name, double value) {
  SetState_AddParameter(name, FormatHostReal(value));
}

// Removes only the first item whose trimmed name matches without case, and reports whether one was
// found.
bool TParameterList::SetState_RemoveByName(std::string_view name) {
  const std::string key = Trim(name);
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (SameText((*it)->Name(), key)) {
      FItems.erase(it);
      return true;
    }
  return false;
}

// Linear search, case-insensitive, over trimmed names. The first match wins.
TParameter* TParameterList::GetState_ParameterByName(std::string_view name) {
  const std::string key = Trim(name);
  for (auto& p : FItems)
    if (SameText(p->Name(), key)) return p.get();
  return nullptr;
}

const TParameter* TParameterList::GetState_ParameterByName(std::string_view name) const {
  // Reuses the non-const search, which changes nothing in the list.
  return const_cast<TParameterList*>(this)->GetState_ParameterByName(name);
}

// A missing name still sets value to empty, so the output never keeps what the caller passed in.
bool TParameterList::GetState_ParameterAsString(std::string_view name, std::string& value) const {
  const TParameter* p = GetState_ParameterByName(name);
  value = p != nullptr ? p->Value() : std::string();
  return p != nullptr;
}

// Leaves value untouched when the name is missing or the text is not an integer.
bool TParameterList::GetState_ParameterAsInt64(std::string_view name, int64_t& value) const {
  const TParameter* p = GetState_ParameterByName(name);
  int64_t v = 0;
  if (p == nullptr || !ParseHostInteger(p->Value(), v)) return false;
  value = v;
  return true;
}

bool TParameterList::GetState_ParameterAsLongInt(std::string_view name, int32_t& value) const {
  int64_t v = 0;
  // Accepts the union of the signed and unsigned 32-bit ranges. Anything above INT32_MAX keeps its
  // bit pattern: 4294967295 reads as -1.
  if (!GetState_ParameterAsInt64(name, v) || v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX))
    return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

bool TParameterList::GetState_ParameterAsSmallInt(std::string_view name, int16_t& value) const {
  int32_t v = 0;
  if (!GetState_ParameterAsLongInt(name, v)) return false;
  // Keeps the low 16 bits of the 32-bit result. The Word and Byte readers below narrow the same
  // way to 16 and 8 bits.
  value = static_cast<int16_t>(v);
  return true;
}

bool TParameterList::GetState_ParameterAsWord(std::string_view name, uint16_t& value) const {
  int32_t v = 0;
  if (!GetState_ParameterAsLongInt(name, v)) return false;
  value = static_cast<uint16_t>(v);
  return true;
}

bool TParameterList::GetState_ParameterAsByte(std::string_view name, uint8_t& value) const {
  int32_t v = 0;
  if (!GetState_ParameterAsLongInt(name, v)) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

bool TParameterList::GetState_ParameterAsReal(std::string_view name, float& value) const {
  const TParameter* p = GetState_ParameterByName(name);
  double v = 0;
  if (p == nullptr || !ParseHostReal(p->Value(), v)) return false;
  value = static_cast<float>(v);
  return true;
}

// Unlike the other readers, malformed text here throws instead of returning false. A missing name
// still returns false.
bool TParameterList::GetState_ParameterAsDouble(std::string_view name, double& value) const {
  const TParameter* p = GetState_ParameterByName(name);
  if (p == nullptr) return false;
  if (!ParseHostReal(p->Value(), value))
    throw std::invalid_argument("'" + p->Value() + "' is not a valid floating point value");
  return true;
}

bool TParameterList::GetState_ParameterAsBoolean(std::string_view name, bool& value) const {
  const TParameter* p = GetState_ParameterByName(name);
  if (p == nullptr) return false;
  // Only "True", in any case, reads as true. Every other text reads as false, and the call still
  // reports the name as found.
  value = SameText(Trim(p->Value()), "True");
  return true;
}

bool TParameterList::GetState_ParameterAsWordBool(std::string_view name, int16_t& value) const {
  bool b = false;
  if (!GetState_ParameterAsBoolean(name, b)) return false;
  // True maps to -1, all bits set, and false to 0.
  value = b ? static_cast<int16_t>(-1) : static_cast<int16_t>(0);
  return true;
}

namespace {
// One list for every caller, as the host SDK keeps it; the plug-in runs on one thread.
struct SharedParse {
  // Raw state text that List was last parsed from.
  std::string Last;
  // False until the first parse, so an empty Last is never taken as a match.
  bool Valid = false;
  TParameterList List;
};
SharedParse& Shared() {
  static SharedParse shared;
  return shared;
}
}  // namespace

bool GetParameterValue(std::string_view state, std::string_view name, std::string& value) {
  value.clear();
  if (state.empty()) return false;
  SharedParse& cache = Shared();
  // Parses again only when the state text differs from the previous call's. Repeated lookups in
  // one state cost one parse.
  if (!cache.Valid || cache.Last != state) {
    cache.List.SetState(state);
    cache.Last = std::string(state);
    cache.Valid = true;
  }
  return cache.List.GetState_ParameterAsString(name, value);
}

// Sets the first parameter with this name, or appends one if none exists, then writes the whole
// list back into state.
void SetParameterValue(std::string& state, std::string_view name, std::string_view value) {
  TParameterList list(state);
  if (TParameter* p = list.GetState_ParameterByName(name))
    p->SetValue(value);
  else
    list.SetState_AddParameter(name, value);
  state = list.GetState_ToString();
}

// Accepts an optional sign and a hex prefix of either '$' or 0x, followed by digits with nothing
// after them. Blanks around the text are trimmed first.
bool ParseHostInteger(std::string_view text, int64_t& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  size_t pos = 0;
  bool negative = false;
  if (t[pos] == '-' || t[pos] == '+') {
    negative = t[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < t.size() && t[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos + 1 < t.size() && t[pos] == '0' && (t[pos + 1] == 'x' || t[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos >= t.size()) return false;
  uint64_t magnitude = 0;
  const char* first = t.data() + pos;
  const char* last = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
  // from_chars into an unsigned type takes no sign, so text like "--5" or "-+5" fails here.
  if (ec != std::errc() || ptr != last) return false;
  // Unsigned hex may use all 64 bits: $FFFFFFFFFFFFFFFF gives -1. Decimal is range-checked below.
  if (base == 16 && !negative) {
    value = static_cast<int64_t>(magnitude);  // hexadecimal keeps its bit pattern
    return true;
  }
  if (negative) {
    // Permits a magnitude one past INT64_MAX, so that INT64_MIN itself parses. The unsigned
    // negation then wraps to that value.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

bool ParseHostReal(std::string_view text, double& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  // Skips one leading '+', which from_chars does not accept.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
  // Rejects trailing text and out-of-range input. It also rejects infinity and NaN even when they
  // are spelled out in full.
  if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FormatHostReal(double value) {
  // Shortest text with up to 15 significant digits, "." whatever the locale.
  char buf[64];
  // Tries more digits until the text reads back to the same value: 0.1 stops at one digit, while
  // 1.0/3 runs to 15 digits and is returned as the readable 15-digit text.
  for (int digits = 1; digits <= 15; ++digits) {
    const auto [ptr, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    if (ec != std::errc()) break;
    double back = 0;
    const bool readable = std::from_chars(buf, ptr, back).ec == std::errc();
    if (back == value) return std::string(buf, ptr);
    // Near the largest double, 15 digits round up past it: such a text reads as nothing.
    if (digits == 15 && readable) return std::string(buf, ptr);
  }
  // Reached only if to_chars fails or the 15-digit text cannot be read back. The plain overload
  // writes the shortest text that round-trips.
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, ptr) : std::to_string(value);
}

}  // namespace morvel
