// The option classes, the filter test, project storage and line generation of an option set.
#include "plugin/options/FPGAOptions.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "plugin/options/ScriptQuoting.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Param.h"
#include "sdk/Strings.h"

namespace morvel {

namespace {

// Every byte up to the space, control characters included, counts as blank; the unsigned cast
// keeps bytes above 127 from reading as negative and so as blank.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Returns the value of a hexadecimal digit in either case, or -1 for any other character, which
// callers use to reject an escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Membership without regard to case, so "Virtex" matches "VIRTEX".
bool ContainsText(const TFPGAStringList& list, std::string_view value) {
  for (const std::string& item : list)
    if (SameText(item, value)) return true;
  return false;
}

// A generated line as pieces of the definitions' own text and of option values.
struct TSegment {
  // The piece's characters, exactly as they will be handed to the quoter.
  std::string Text;
  // True for text taken from an option value, which is quoted as data; false for definition text,
  // which passes as code.
  bool Data;
};
using TSegmentLine = std::vector<TSegment>;

// The line as plain text, used to look for "$" and to tell whether a pass changed anything; the
// pieces' kinds are lost.
std::string JoinSegments(const TSegmentLine& line) {
  std::string text;
  for (const TSegment& s : line) text += s.Text;
  return text;
}

// Raises std::invalid_argument naming the option; GetLines lets it through, so one bad value stops
// the whole generation before the output list is touched.
void CheckScriptValue(const TFPGAOption_Abstract& option, std::string_view value) {
  if (HasLineBreakOrNul(value))
    throw std::invalid_argument("The value of the option \"" + option.Name +
                                "\" holds a line break or a NUL character, which no script "
                                "or command line can take");
}

// The option's fragment: the definitions' own text, except for the value that the command-line
// switch of an option without fragments carries.
TSegmentLine FragmentSegments(const TFPGAOption_Abstract& option, bool IsCmd) {
  std::string fragment = option.GetValueFor(IsCmd);
  // An option that contributes nothing gives no pieces, and GetLines skips it.
  if (fragment.empty()) return {};
  // Only the command line of a non-boolean option without fragments is split, because there
  // GetValueFor built "-Flag value" itself; for Flag "opt" and value "a b" the fragment "-opt a b"
  // becomes code "-opt " and data "a b", so the blank inside the value is quoted rather than
  // splitting the argument.
  if (!IsCmd && option.Scripts.empty() && option.Commands.empty() &&
      option.Kind != eFPGAOption_Boolean) {
    const std::string value = option.GetValue();
    const std::string prefix = "-" + option.Flag + " ";
    if (fragment == prefix + value) {
      CheckScriptValue(option, value);
      return {{prefix, false}, {value, true}};
    }
  }
  // Any other fragment, script entries included, is the definitions' text and stays code in one
  // piece.
  return {{std::move(fragment), false}};
}

// Replaces a reference (upper-cased pattern) in every piece without regard to case. In the
// line's own text the replacement keeps its pieces; inside a value all of it is more of the
// value. Stops growing the line past the expansion limit.
TSegmentLine ReplaceInSegments(const TSegmentLine& line, const std::string& upperPattern,
                               const TSegmentLine& replacement, size_t& length,
                               const TFPGAOption_Abstract& option) {
  // Total replacement length, used to predict the line's growth before each replacement.
  size_t replacementLength = 0;
  for (const TSegment& r : replacement) replacementLength += r.Text.size();
  TSegmentLine out;
  // Adds a piece, merging it into the previous one when both have the same kind and dropping empty
  // text, so the result never holds empty or adjacent same-kind pieces.
  const auto add = [&out](std::string_view text, bool data) {
    if (text.empty()) return;
    if (!out.empty() && out.back().Data == data)
      out.back().Text += text;
    else
      out.push_back({std::string(text), data});
  };
  for (const TSegment& s : line) {
    // The search runs over an upper-cased copy, and the positions found cut the original text.
    const std::string upper = UpperCase(s.Text);
    size_t from = 0;
    for (size_t pos = upper.find(upperPattern); pos != std::string::npos;
         pos = upper.find(upperPattern, from)) {
      // When this replacement would pass the limit, the piece's remaining matches stay as written;
      // for a length of 1,048,570, a 12-character pattern and a 20-character replacement the sum
      // 1,048,578 exceeds 1,048,576 and the loop stops.
      if (length - upperPattern.size() + replacementLength > kMaxExpandedLineLength) break;
      add(std::string_view(s.Text).substr(from, pos - from), s.Data);
      for (const TSegment& r : replacement) {
        // Every value brought in is checked, so a line break cannot enter a line through a
        // reference.
        if (r.Data) CheckScriptValue(option, r.Text);
        // In code the replacement keeps its own kinds; inside data the "or" makes all of it data.
        add(r.Text, s.Data || r.Data);
      }
      // The running length is shared with the caller, so it covers every reference applied to the
      // line in this pass.
      length = length - upperPattern.size() + replacementLength;
      // The search resumes after the pattern in the original piece, so text just inserted is not
      // searched until the next pass.
      from = pos + upperPattern.size();
    }
    // Keeps the text after the last match, the whole piece when nothing matched, or the unsearched
    // rest after the limit stopped the loop.
    add(std::string_view(s.Text).substr(from), s.Data);
  }
  return out;
}

}  // namespace

// Each turn takes the text up to the next CR or LF, then skips a CR, an LF or a CR LF pair as one
// break; "a\r\nb\n" gives "a" and "b", "a\n\nb" keeps an empty middle line, and empty text adds
// nothing.
void AppendLines(std::string_view text, TFPGAStringList& lines) {
  size_t p = 0;
  while (p < text.size()) {
    const size_t start = p;
    while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
    lines.emplace_back(text.substr(start, p - start));
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
}

// Leading blanks are skipped first, so text of blanks alone gives an empty list; for  a, "b c"
// ,"x""y", the entries are a, b c, x"y and a final empty one.
TFPGAStringList ParseCommaText(std::string_view text) {
  TFPGAStringList items;
  const size_t n = text.size();
  size_t p = 0;
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      // An unterminated quote takes the rest of the text.
      ++p;
      // Inside quotes every character is kept, blanks and commas included, until a quote that is
      // not doubled.
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      // An unquoted entry ends at the first blank or comma, so "a b" gives two entries.
      const size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      // The empty entry is added only when the comma is the very last character; "a, " ends with a
      // blank and gives only "a".
      if (p + 1 == n) items.emplace_back();  // a trailing comma ends with an empty entry
      do ++p;
      while (p < n && IsBlank(text[p]));
    }
  }
  return items;
}

// One empty entry is written as "" because empty text reads back as no entries at all; empty
// entries in longer lists are written as nothing between commas, which ParseCommaText reads back
// as empty entries.
std::string FormatCommaText(const TFPGAStringList& items) {
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ',';
    const std::string& item = items[i];
    bool quote = false;
    // An entry needs quotes when it holds a blank, a quote or a comma, exactly the characters
    // ParseCommaText would split or unquote on.
    for (char c : item) quote = quote || IsBlank(c) || c == '"' || c == ',';
    if (!quote) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      // Quotes are doubled, the form ParseCommaText reads as one quote.
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

// A tab is written as "#09" and "#" itself as "#23", so every "#" in the output starts an escape
// and UnescapeOptionText restores the text exactly; bytes from 128 up pass unchanged.
std::string EscapeOptionText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || c == '#') {
      out += '#';
      out += kHex[code >> 4];
      out += kHex[code & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// A "#" becomes a character only when two hexadecimal digits follow; otherwise it is kept, so
// "#G1" and a "#" at the end stay as written.
std::string UnescapeOptionText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The first digit is read only when two characters follow, and the second only when the first
    // is valid, so neither read runs past the text.
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (text[i] != '#' || low < 0) {
      out += text[i];
      continue;
    }
    const int code = high * 16 + low;
    // A code is a character, so codes above 127 become that character's UTF-8 bytes.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      // For "#E9" the code 233 gives the bytes 0xC3 and 0xA9; EscapeOptionText never writes codes
      // this high, so only stored text written some other way takes this path.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    // Skips the two digits just decoded.
    i += 2;
  }
  return out;
}

// ---- Options ----

TFPGAOption_Abstract::TFPGAOption_Abstract(TFPGAOptionKind AKind, std::string_view ASection,
                                           std::string_view AName, std::string_view AFlag,
                                           std::string_view AValue)
    : DefaultValue(AValue),
      Section(ASection),
      Name(AName),
      Flag(AFlag),
      Kind(AKind),
      FValue(AValue) {}

// During an edit an unspecified option shows its default through the overridable GetDefaultValue
// and a specified one shows the edited value; otherwise the stored value.
std::string TFPGAOption_Abstract::GetValue() const {
  if (!TemporaryActive) return FValue;
  return TemporaryUnspecified ? GetDefaultValue() : TemporaryValue;
}

// Changes the stored value and, during an edit, also the edited one, which then counts as
// specified.
void TFPGAOption_Abstract::SetValue(std::string_view Value) {
  FValue = Value;
  if (TemporaryActive) {
    TemporaryValue = Value;
    TemporaryUnspecified = false;
  }
}

// The edit state (TemporaryActive, TemporaryUnspecified), WasLoaded, Scripts and Commands are not
// copied. The edited value is assigned first so that SetValue can overwrite it with the source's
// value in force when the target is being edited; for a boolean source that value is its written
// text.
void TFPGAOption_Abstract::CopyTo(TFPGAOption_Abstract& AOption) const {
  AOption.ValidFamilies = ValidFamilies;
  AOption.ValidBaseDevices = ValidBaseDevices;
  AOption.ValidPackages = ValidPackages;
  AOption.ValidSpeedGrades = ValidSpeedGrades;
  AOption.ValidTools = ValidTools;
  AOption.Section = Section;
  AOption.Name = Name;
  AOption.Flag = Flag;
  AOption.Kind = Kind;
  AOption.DefaultValue = DefaultValue;
  AOption.TemporaryValue = TemporaryValue;
  AOption.SetValue(GetValue());
  AOption.Position = Position;
  AOption.ToolTip = ToolTip;
  AOption.Advanced = Advanced;
  AOption.ValueOnly = ValueOnly;
  AOption.Enabled = Enabled;
  AOption.Data = Data;
  AOption.SourceSection = SourceSection;
  AOption.Conditions = Conditions;
}

bool TFPGAOption_Abstract::CheckValue(std::string_view /*AValue*/) const {
  return true;
}

// GetParameters joins these with "|".
std::string TFPGAOption_Abstract::Parameters() const {
  return Name + "=" + GetValue();
}

// Looks through Scripts; HasDefaultCommand does the same for Commands.
bool TFPGAOption_Abstract::HasDefaultScript() const {
  for (const TFPGAScript& s : Scripts)
    if (s.Default) return true;
  return false;
}

bool TFPGAOption_Abstract::HasDefaultCommand() const {
  for (const TFPGAScript& s : Commands)
    if (s.Default) return true;
  return false;
}

// During an edit, whether the edit gave a value; otherwise whether LoadFromProject found a stored
// one.
bool TFPGAOption_Abstract::IsSpecified() const {
  return TemporaryActive ? !TemporaryUnspecified : WasLoaded;
}

// An empty value yields no fragment, whatever entries exist. The command line of an option without
// fragments gets a switch built from Flag; otherwise the entries of the list chosen by IsCmd are
// combined, and with no entries the result is empty.
std::string TFPGAOption_Abstract::GetValueFor(bool IsCmd) const {
  const std::string value = GetValue();
  if (value.empty()) return {};
  const bool specified = IsSpecified();
  if (!IsCmd && Scripts.empty() && Commands.empty()) {
    // A switch without a name would reach the tool as a lone "-".
    if (Flag.empty()) return {};
    if (const auto* b = dynamic_cast<const TFPGAOption_Boolean*>(this)) {
      // An unspecified boolean switches on by its default text, not by its current value.
      const bool on = specified ? b->IsTrue() : b->IsTrueText(DefaultValue);
      return on ? "-" + Flag : std::string();
    }
    // An unspecified non-boolean adds no switch, even when it has a value.
    return specified ? "-" + Flag + " " + value : std::string();
  }
  std::string fragment;
  for (const TFPGAScript& entry : IsCmd ? Commands : Scripts) {
    // For a specified option, entries whose Id equals the value and entries with neither Id nor
    // Default are appended in order; a Default entry without Id only fills a fragment still empty.
    // With entries fast→"A", (none)→"B", Default→"C" and the value "slow" the result is "B";
    // without the "B" entry it is "C".
    if (specified) {
      if (SameText(entry.Id, value) || (!entry.Default && entry.Id.empty())) {
        fragment += entry.Value;
      } else if (entry.Default && entry.Id.empty() && fragment.empty()) {
        fragment = entry.Value;
      }
    } else if (entry.Default) {
      fragment = entry.Value;
    }
  }
  return fragment;
}

TFPGAOption_Boolean::TFPGAOption_Boolean(std::string_view ASection, std::string_view AName,
                                         std::string_view AFlag, std::string_view AValue)
    : TFPGAOption_Abstract(eFPGAOption_Boolean, ASection, AName, AFlag, AValue) {}

bool TFPGAOption_Boolean::IsTrueText(std::string_view AValue) const {
  // The text written for true counts as true too, so that a value read back from the
  // project (or copied from another option) keeps its meaning.
  return SameText(AValue, "True") ||
         (BooleanValues.size() >= 2 && SameText(AValue, BooleanValues[1]));
}

// With two written texts any value maps to one of them: for texts "off,on" a stored "True" or "on"
// reads as "on", and "yes" reads as "off"; with fewer texts the value is returned unchanged.
std::string TFPGAOption_Boolean::GetValue() const {
  std::string value = TFPGAOption_Abstract::GetValue();
  if (BooleanValues.size() < 2) return value;
  return IsTrueText(value) ? BooleanValues[1] : BooleanValues[0];
}

// Compares the mapped value with the true text, or with "True" when no texts are given.
bool TFPGAOption_Boolean::IsTrue() const {
  const std::string value = GetValue();
  return BooleanValues.size() < 2 ? SameText(value, "True") : SameText(value, BooleanValues[1]);
}

// Carries only section, name, flag and the mapped value; the written texts and all other fields
// need CopyTo.
std::unique_ptr<TFPGAOption_Abstract> TFPGAOption_Boolean::Replicate() const {
  return std::make_unique<TFPGAOption_Boolean>(Section, Name, Flag, GetValue());
}

void TFPGAOption_Boolean::CopyTo(TFPGAOption_Abstract& AOption) const {
  TFPGAOption_Abstract::CopyTo(AOption);
  // The written texts are copied only to a boolean target.
  if (auto* target = dynamic_cast<TFPGAOption_Boolean*>(&AOption))
    target->BooleanValues = BooleanValues;
}

// Only "True" and "False" in any case pass, not the written texts.
bool TFPGAOption_Boolean::CheckValue(std::string_view AValue) const {
  return SameText(AValue, "TRUE") || SameText(AValue, "FALSE");
}

std::unique_ptr<TFPGAOption_Abstract> TFPGAOption_String::Replicate() const {
  return std::make_unique<TFPGAOption_String>(Section, Name, Flag, GetValue());
}

bool TFPGAOption_String::CheckValue(std::string_view /*AValue*/) const {
  return true;
}

std::unique_ptr<TFPGAOption_Abstract> TFPGAOption_Enum::Replicate() const {
  return std::make_unique<TFPGAOption_Enum>(Section, Name, Flag, GetValue());
}

void TFPGAOption_Enum::CopyTo(TFPGAOption_Abstract& AOption) const {
  TFPGAOption_String::CopyTo(AOption);
  if (auto* target = dynamic_cast<TFPGAOption_Enum*>(&AOption))
    target->DisplayValues = DisplayValues;
}

// An enum with no display values accepts nothing.
bool TFPGAOption_Enum::CheckValue(std::string_view AValue) const {
  return ContainsText(DisplayValues, AValue);
}

void TFPGAOption_AbstractNumber::CopyTo(TFPGAOption_Abstract& AOption) const {
  TFPGAOption_Abstract::CopyTo(AOption);
  // Limits are copied only to a number target.
  if (auto* target = dynamic_cast<TFPGAOption_AbstractNumber*>(&AOption)) {
    target->MinValue = MinValue;
    target->MaxValue = MaxValue;
  }
}

std::unique_ptr<TFPGAOption_Abstract> TFPGAOption_Integer::Replicate() const {
  return std::make_unique<TFPGAOption_Integer>(Section, Name, Flag, GetValue());
}

// Empty text passes. Text holding "$", "x" or "X" anywhere counts as hexadecimal and may reach
// 4294967295; decimal text stops at 2147483647, and both go down to -2147483648.
bool TFPGAOption_Integer::CheckValue(std::string_view AValue) const {
  if (AValue.empty()) return true;
  int64_t v = 0;
  if (!ParseHostInteger(AValue, v)) return false;
  // Hexadecimal text may give the full 32-bit pattern, as for the host's integer reads.
  const bool hex = AValue.find_first_of("$xX") != std::string_view::npos;
  const int64_t high = hex ? int64_t{std::numeric_limits<uint32_t>::max()}
                           : int64_t{std::numeric_limits<int32_t>::max()};
  return v >= std::numeric_limits<int32_t>::min() && v <= high;
}

std::unique_ptr<TFPGAOption_Abstract> TFPGAOption_Real::Replicate() const {
  return std::make_unique<TFPGAOption_Real>(Section, Name, Flag, GetValue());
}

// Empty text passes; anything else must parse as the host reads reals.
bool TFPGAOption_Real::CheckValue(std::string_view AValue) const {
  double v = 0;
  return AValue.empty() || ParseHostReal(AValue, v);
}

// Checks run in order: line break or NUL, then emptiness (only text options may be empty), then
// the kind's own rules together with the range.
std::string ValueProblem(const TFPGAOption_Abstract& AOption, std::string_view AValue) {
  if (HasLineBreakOrNul(AValue)) return "a value holds no line break or NUL character";
  if (AValue.empty())
    return AOption.Kind == eFPGAOption_String ? std::string() : "a value is required";
  // The limits a definition gives; one without them leaves both at "0".
  double low = 0;
  double high = 0;
  // Both limits must parse, and "0" to "0" means no range; with "1" to "10" the value "12" is out
  // of range and an integer gets "the value must be a whole number from 1 to 10".
  const bool limited = ParseHostReal(AOption.GetMinValue(), low) &&
                       ParseHostReal(AOption.GetMaxValue(), high) && !(low == 0 && high == 0);
  const std::string limits =
      limited ? " from " + AOption.GetMinValue() + " to " + AOption.GetMaxValue() : "";
  double v = 0;
  const bool inRange = !limited || (ParseHostReal(AValue, v) && v >= low && v <= high);
  switch (AOption.Kind) {
    case eFPGAOption_Boolean:
      // The message names True and False even when the option writes other texts.
      return AOption.CheckValue(AValue) ? std::string() : "the value must be True or False";
    case eFPGAOption_Enum: {
      if (AOption.CheckValue(AValue)) return {};
      std::string values;
      // The allowed values go through GetValues and back, so entries holding commas come out whole
      // before being joined with ", ".
      for (const std::string& item : ParseCommaText(AOption.GetValues()))
        values += (values.empty() ? "" : ", ") + item;
      return "the value must be one of: " + values;
    }
    case eFPGAOption_Integer: {
      // The value goes into the script as written, and the tools read decimal.
      size_t i = AValue[0] == '-' || AValue[0] == '+' ? 1 : 0;
      bool decimal = i < AValue.size();
      for (; i < AValue.size(); ++i) decimal = decimal && AValue[i] >= '0' && AValue[i] <= '9';
      if (!decimal || !AOption.CheckValue(AValue))
        return "the value must be a whole number in decimal" + limits;
      return inRange ? std::string() : "the value must be a whole number" + limits;
    }
    case eFPGAOption_Real:
      if (!AOption.CheckValue(AValue) || !inRange) return "the value must be a number" + limits;
      return {};
    // Text options take any value without a line break or NUL.
    default: return {};
  }
}

// ---- Filter test ----

bool FilterListAccepts(const TFPGAStringList& AList, std::string_view AValue) {
  // For ["!A","B"] the value "A" is refused by the first entry and "C" is refused because "B" is
  // positive, while ["!A"] accepts "C"; an empty list accepts everything.
  bool allNegative = true;
  for (const std::string& entry : AList) {
    const bool negative = !entry.empty() && entry[0] == '!';
    if (SameText(std::string_view(entry).substr(negative ? 1 : 0), AValue)) return !negative;
    allNegative = allNegative && negative;
  }
  return allNegative;
}

// Unlike FilterListAccepts, a negative entry refuses the tool wherever it stands, and when no
// entry names the tool the list accepts it if any entry contains "!" at all: ["!7","9"] accepts
// "8", ["9"] does not.
bool ToolListAccepts(const TFPGAStringList& AList, std::string_view ATool) {
  if (AList.empty()) return true;
  if (ContainsText(AList, "!" + std::string(ATool))) return false;
  if (ContainsText(AList, ATool)) return true;
  for (const std::string& entry : AList)
    if (entry.find('!') != std::string::npos) return true;
  return false;
}

// The names are asked once per filter and kept in the mutable cache, also when they stay unknown,
// so a missing manager or device costs a single lookup.
const TFPGAFilter::TDeviceNames& TFPGAFilter::Names() const {
  if (!FNames) {
    TDeviceNames names;
    // No device name (a stage without a driver) names no device to restrict.
    const DispatchPtr devices = FDevice.empty() ? nullptr : HostDeviceManager();
    if (devices) {
      // A device the manager does not return leaves Known false.
      const DispatchPtr device =
          Call(devices, dispid::devices::GetDeviceByName, FDevice).AsObject();
      if (device) {
        names.Known = true;
        names.Family = Call(device, dispid::info::GetFamilyName).AsText();
        names.BaseName = Call(device, dispid::info::GetBaseName).AsText();
        names.Package = Call(device, dispid::info::GetPackageName).AsText();
        names.SpeedGrade = Call(device, dispid::info::GetSpeedGradeName).AsText();
      }
    }
    FNames = std::move(names);
  }
  return *FNames;
}

bool TFPGAFilter::DeviceApplies(const TFPGAOption_Abstract& AOption) const {
  // Empty lists accept every device, so the host is asked only when an option restricts one.
  if (AOption.ValidFamilies.empty() && AOption.ValidBaseDevices.empty() &&
      AOption.ValidPackages.empty() && AOption.ValidSpeedGrades.empty())
    return true;
  const TDeviceNames& names = Names();
  // An unknown device passes every device restriction.
  if (!names.Known) return true;
  return FilterListAccepts(AOption.ValidFamilies, names.Family) &&
         FilterListAccepts(AOption.ValidBaseDevices, names.BaseName) &&
         FilterListAccepts(AOption.ValidPackages, names.Package) &&
         FilterListAccepts(AOption.ValidSpeedGrades, names.SpeedGrade);
}

bool TFPGAFilter::ToolApplies(const TFPGAOption_Abstract& AOption) const {
  return ToolListAccepts(AOption.ValidTools, FTool);
}

bool TFPGAFilter::Applies(const TFPGAOption_Abstract& AOption) const {
  return DeviceApplies(AOption) && ToolApplies(AOption);
}

// Builds a new filter, and so a new name cache, on each call; GetLines keeps one filter for all
// its options.
bool Applies(const TFPGAOption_Abstract& AOption, std::string_view ADevice,
             std::string_view ATool) {
  return TFPGAFilter(ADevice, ATool).Applies(AOption);
}

// ---- Option set ----

TFPGAOptions::TFPGAOptions(std::string_view ADevice, std::string_view ATool)
    : FDevice(ADevice), FTool(ATool) {}

// Positions are not reset, so options added afterwards continue the numbering; Sorted and
// AdvancedMode keep their values.
void TFPGAOptions::ClearOptions() {
  FList.clear();
  Script_Head.clear();
  Script_Tail.clear();
  Commands_Head.clear();
  Commands_Tail.clear();
  Comment_Identifier.clear();
  Commands_Filename.clear();
  CustomUser_Cmd.clear();
  CustomUser_Scr.clear();
}

// A null option is ignored. Positions start at 1, and an unsorted set leaves the option's own
// Position. The returned pointer stays valid until ClearOptions, since the vector moves owners,
// not options.
TFPGAOption_Abstract* TFPGAOptions::AddOption(std::unique_ptr<TFPGAOption_Abstract> AOption) {
  if (!AOption) return nullptr;
  if (Sorted) AOption->Position = FSortNumber++;
  FList.push_back(std::move(AOption));
  return FList.back().get();
}

TFPGAOption_Boolean* TFPGAOptions::AddBooleanOption(std::string_view ASection,
                                                    std::string_view AName, std::string_view AFlag,
                                                    std::string_view AValue,
                                                    std::string_view AValues) {
  auto option = std::make_unique<TFPGAOption_Boolean>(ASection, AName, AFlag, AValue);
  option->SetValues(AValues);
  // AddOption returns the pointer it was given, so the cast restores its class.
  return static_cast<TFPGAOption_Boolean*>(AddOption(std::move(option)));
}

TFPGAOption_String* TFPGAOptions::AddStringOption(std::string_view ASection, std::string_view AName,
                                                  std::string_view AFlag, std::string_view AValue) {
  return static_cast<TFPGAOption_String*>(
      AddOption(std::make_unique<TFPGAOption_String>(ASection, AName, AFlag, AValue)));
}

TFPGAOption_Enum* TFPGAOptions::AddEnumOption(std::string_view ASection, std::string_view AName,
                                              std::string_view AFlag, std::string_view AValue,
                                              std::string_view AValues) {
  auto option = std::make_unique<TFPGAOption_Enum>(ASection, AName, AFlag, AValue);
  option->SetValues(AValues);
  return static_cast<TFPGAOption_Enum*>(AddOption(std::move(option)));
}

namespace {
void SetLimits(TFPGAOption_AbstractNumber& option, std::string_view AMinValue,
               std::string_view AMaxValue) {
  // Empty texts keep the current limits.
  if (!AMinValue.empty()) option.MinValue = AMinValue;
  if (!AMaxValue.empty()) option.MaxValue = AMaxValue;
}
}  // namespace

TFPGAOption_Integer* TFPGAOptions::AddIntegerOption(std::string_view ASection,
                                                    std::string_view AName, std::string_view AFlag,
                                                    std::string_view AValue,
                                                    std::string_view AMinValue,
                                                    std::string_view aMaxValue) {
  auto option = std::make_unique<TFPGAOption_Integer>(ASection, AName, AFlag, AValue);
  SetLimits(*option, AMinValue, aMaxValue);
  return static_cast<TFPGAOption_Integer*>(AddOption(std::move(option)));
}

TFPGAOption_Real* TFPGAOptions::AddRealOption(std::string_view ASection, std::string_view AName,
                                              std::string_view AFlag, std::string_view AValue,
                                              std::string_view AMinValue,
                                              std::string_view aMaxValue) {
  auto option = std::make_unique<TFPGAOption_Real>(ASection, AName, AFlag, AValue);
  SetLimits(*option, AMinValue, aMaxValue);
  return static_cast<TFPGAOption_Real*>(AddOption(std::move(option)));
}

TFPGAOption_Abstract* TFPGAOptions::GetOptionAt(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FList.size()) return nullptr;
  return FList[static_cast<size_t>(AIndex)].get();
}

// Names compare without regard to case; with duplicates the first wins.
TFPGAOption_Abstract* TFPGAOptions::GetOption(std::string_view AName) const {
  for (const auto& option : FList)
    if (SameText(option->Name, AName)) return option.get();
  return nullptr;
}

// Uses the DefaultValue field rather than the overridable GetDefaultValue; during an edit the
// values become specified.
void TFPGAOptions::SetDefaults() {
  for (const auto& option : FList) option->SetValue(option->DefaultValue);
}

std::string TFPGAOptions::GetParameters() const {
  std::string text;
  // Each part is preceded by "|", so two options give "|A=1|B=x" and none give empty text.
  for (const auto& option : FList) text += "|" + option->Parameters();
  return text;
}

void TFPGAOptions::SetParameters(std::string_view Parameters) {
  const TParameterList list(Parameters);
  // Only options the list names change; the rest keep their values.
  for (const auto& option : FList) {
    std::string value;
    if (list.GetState_ParameterAsString(option->Name, value)) option->SetValue(value);
  }
}

// Lines come from the head, the fragments of applicable options and the tail, in that order;
// references are then expanded, and each line is quoted, cut at a comment and trimmed. Strings is
// cleared only after expansion, so when a value with a line break or NUL raises
// std::invalid_argument it keeps its old content.
bool TFPGAOptions::GetLines(bool IsCmd, TFPGAStringList& Strings, std::string_view ADevice,
                            std::string_view ATool) const {
  const TFPGAFilter filter(ADevice, ATool);
  const std::string& head = IsCmd ? Commands_Head : Script_Head;
  const std::string& tail = IsCmd ? Commands_Tail : Script_Tail;

  std::vector<TSegmentLine> lines;
  // Code text may span lines; each of its lines becomes a one-piece code line.
  const auto addCode = [&lines](std::string_view text) {
    TFPGAStringList split;
    AppendLines(text, split);
    for (std::string& line : split) lines.push_back({{std::move(line), false}});
  };
  addCode(head);
  for (const auto& option : FList) {
    if (option->ValueOnly || !filter.Applies(*option)) continue;
    // FragmentSegments returns either one code piece, which may span lines, or a switch and its
    // value, which stay one line so the value remains data.
    TSegmentLine fragment = FragmentSegments(*option, IsCmd);
    // A fragment may hold several lines; each becomes a line of its own.
    if (fragment.size() == 1)
      addCode(fragment.front().Text);
    else if (!fragment.empty())
      lines.push_back(std::move(fragment));
  }
  addCode(tail);

  // "$Flag.Value" and "$Flag.4Value" of every applicable option, value-only ones included;
  // values may reference further options, so passes repeat until nothing changes. A value is
  // data: it is kept apart from the line's own text and quoted for its place once the line is
  // complete, and a reference inside a value only ever brings in more data.
  struct TReference {
    std::string UpperPattern;
    TSegmentLine Replacement;
    const TFPGAOption_Abstract* Option;
  };
  std::vector<TReference> references;
  // Value-only options count here though their fragments were left out; each option gives its raw
  // value as one data piece and its fragment with its own pieces, and references apply in list
  // order, ".Value" before ".4Value".
  for (const auto& option : FList) {
    if (!filter.Applies(*option)) continue;
    references.push_back(
        {UpperCase("$" + option->Flag + ".Value"), {{option->GetValue(), true}}, option.get()});
    references.push_back({UpperCase("$" + option->Flag + ".4Value"),
                          FragmentSegments(*option, IsCmd), option.get()});
  }
  // A line that references itself changes on every pass; the pass limit and the length limit bound
  // the work, while passes stop early once no line changes.
  constexpr int kMaxReferencePasses = 16;
  bool changed = !references.empty();
  for (int pass = 0; changed && pass < kMaxReferencePasses; ++pass) {
    changed = false;
    for (TSegmentLine& line : lines) {
      const std::string before = JoinSegments(line);
      // Every pattern starts with "$", so a line without one cannot change.
      if (before.find('$') == std::string::npos) continue;
      size_t length = before.size();
      for (const TReference& r : references)
        line = ReplaceInSegments(line, r.UpperPattern, r.Replacement, length, *r.Option);
      // The comparison ignores case, so a change of case alone does not call for another pass.
      if (!SameText(JoinSegments(line), before)) changed = true;
    }
  }

  Strings.clear();
  for (const TSegmentLine& segments : lines) {
    // Scripts are quoted for Tcl, command-line pieces for a command line.
    TLineQuoter quoter(IsCmd ? TLineSyntax::Tcl : TLineSyntax::CommandLine);
    for (const TSegment& s : segments) {
      if (s.Data)
        quoter.Data(s.Text);
      else
        quoter.Code(s.Text);
    }
    std::string line = quoter.Text();
    // A comment starts only in the line's own text, never inside a value.
    if (!Comment_Identifier.empty()) {
      const std::vector<bool>& code = quoter.CodeMask();
      // A match counts only when each of its characters came from code, per the quoter's mask; the
      // line is cut at the first such match, and the search steps one character at a time so
      // overlapping matches are tried.
      for (size_t at = line.find(Comment_Identifier); at != std::string::npos;
           at = line.find(Comment_Identifier, at + 1)) {
        bool inCode = true;
        for (size_t k = at; k < at + Comment_Identifier.size(); ++k) inCode = inCode && code[k];
        if (inCode) {
          line.resize(at);
          break;
        }
      }
    }
    // Lines left blank, such as those holding only a comment, are dropped.
    line = Trim(line);
    if (!line.empty()) Strings.push_back(std::move(line));
  }
  return !Strings.empty();
}

// ---- Project storage ----

namespace {
constexpr const char* kAdvancedKey = "AdvancedOptionsEnabled";
constexpr const char* kCustomCmdKey = "CustomOptionsUser_Cmd";
constexpr const char* kCustomScrKey = "CustomOptionsUser_Scr";

// A missing key reads as empty text, the same as an empty stored value.
std::string ReadStored(const DispatchPtr& project, const std::string& section,
                       const std::string& name) {
  return Call(project, dispid::options::Read, section, name, "").AsText();
}

// The key is removed before it is written.
void Rewrite(const DispatchPtr& project, const std::string& section, const char* name,
             const std::string& value) {
  Call(project, dispid::options::Remove, section, name);
  Call(project, dispid::options::Write, section, name, value);
}
}  // namespace

void TFPGAOptions::SaveToProject(const DispatchPtr& AProject, const std::string& ASection) const {
  if (!AProject) return;
  // Only an option in an edit with a given value is written; every other option, including one not
  // being edited, has its key removed.
  for (const auto& option : FList) {
    // An option left unspecified keeps no value, so a later default applies to it.
    if (option->TemporaryActive && !option->TemporaryUnspecified)
      Call(AProject, dispid::options::Write, ASection, option->Name, option->GetValue());
    else
      Call(AProject, dispid::options::Remove, ASection, option->Name);
  }
  Rewrite(AProject, ASection, kAdvancedKey, AdvancedMode ? "True" : "False");
  // Escaping keeps line breaks in the user's custom text from breaking the one-line storage.
  Rewrite(AProject, ASection, kCustomCmdKey, EscapeOptionText(CustomUser_Cmd));
  Rewrite(AProject, ASection, kCustomScrKey, EscapeOptionText(CustomUser_Scr));
}

void TFPGAOptions::LoadFromProject(const DispatchPtr& AProject, const std::string& ASection) {
  if (!AProject) return;
  // Each option starts as not loaded; an empty or missing stored value gives the default and
  // leaves it not loaded, so outside an edit IsSpecified reports it unspecified.
  for (const auto& option : FList) {
    option->WasLoaded = false;
    const std::string value = ReadStored(AProject, ASection, option->Name);
    if (!value.empty()) {
      option->SetValue(value);
      option->WasLoaded = true;
    } else {
      option->SetValue(option->GetDefaultValue());
    }
    // The edited value starts as the value in force, which for a boolean is its written text.
    option->TemporaryValue = option->GetValue();
  }
  // Only "True", in any case, turns advanced mode on.
  AdvancedMode = SameText(ReadStored(AProject, ASection, kAdvancedKey), "True");
  CustomUser_Cmd = UnescapeOptionText(ReadStored(AProject, ASection, kCustomCmdKey));
  CustomUser_Scr = UnescapeOptionText(ReadStored(AProject, ASection, kCustomScrKey));
}

}  // namespace morvel
