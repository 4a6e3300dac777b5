// Reading and writing the design text syntax.
#include "design/DesignText.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/ProjectFile.h"
#include "core/TerminalText.h"
#include "sdk/AtomicFile.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Kind and name of a header's inside: the kind is the first word.
void SplitWord(std::string_view text, std::string& first, std::string& rest) {
  text = TrimView(text);
  size_t blank = 0;
  while (blank < text.size() && !IsBlank(text[blank])) ++blank;
  first = std::string(text.substr(0, blank));
  rest = UnescapeDesignText(TrimView(text.substr(blank)));
}

}  // namespace

// Builds the message as "file:line: message" and leaves out ":line" when the line is 0, so errors
// about the whole file read "file: message".
DesignFileError::DesignFileError(const std::filesystem::path& file, int line,
                                 const std::string& message)
    : std::runtime_error(file.string() + (line > 0 ? ":" + std::to_string(line) : "") + ": " +
                         message),
      FFile(file),
      FLine(line),
      FReason(message) {}

// Escapes each character that the reader would otherwise take as structure, using uppercase %XX.
// Control characters include '\n', which would split a line. '[' would open a header, ';' and '#'
// would start a comment, '=' would split a key, and a comma would split a list. For example, "
// a,b" in a list becomes "%20a%2Cb".
std::string EscapeDesignText(std::string_view text, bool inList) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A space or tab at either end is escaped because TrimView would drop it when the line is read
    // back.
    const bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size());
    if (c < 32 || c == 127 || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' ||
        c == '"' || c == '#' || (inList && c == ',') || edgeBlank) {
      // Every escaped character is below 128, so the escape is always '%', two hex digits and the
      // terminator.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string UnescapeDesignText(std::string_view text) {
  // The same %XX escapes as the project files'.
  return UnescapeProjectValue(std::string(text));
}

// Accepts one leading '+' and surrounding blanks, and rejects trailing text and values out of int
// range. For example, " +12 " gives 12, "12a" gives nothing, and "+" gives nothing.
std::optional<int> ParseDesignInt(std::string_view text) {
  text = TrimView(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Trims before unescaping, so an escaped space at an edge survives while a raw one is dropped.
std::string DesignField::Text() const {
  return UnescapeDesignText(TrimView(Value));
}

// An empty value gives no items, but "a," gives two items, the second empty. Items are split on
// raw commas only, so an escaped %2C stays inside its item.
std::vector<std::string> DesignField::List() const {
  std::vector<std::string> items;
  const std::string_view all = TrimView(Value);
  if (all.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t comma = all.find(',', start);
    const std::string_view item =
        all.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    items.push_back(UnescapeDesignText(TrimView(item)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// Looks only at unnamed fields, and the first match wins when a key repeats.
const DesignField* DesignRecord::Find(std::string_view key) const {
  for (const DesignField& f : Fields)
    if (f.Name.empty() && SameText(f.Key, key)) return &f;
  return nullptr;
}

void DesignRecord::Add(std::string key, const std::string& text) {
  // The 0 in the last member is the line number for a field that was not read from a file.
  Fields.push_back({std::move(key), {}, EscapeDesignText(text, false), 0});
}

void DesignRecord::AddNamed(std::string key, const std::string& name, const std::string& text) {
  Fields.push_back({std::move(key), name, EscapeDesignText(text, false), 0});
}

void DesignRecord::AddList(std::string key, const std::vector<std::string>& items) {
  AddNamedList(std::move(key), {}, items);
}

void DesignRecord::AddNamedList(std::string key, const std::string& name,
                                const std::vector<std::string>& items) {
  std::string value;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) value += ',';
    // Each item is escaped in list mode, so a comma inside an item cannot split it when List reads
    // the value back.
    value += EscapeDesignText(items[i], true);
  }
  Fields.push_back({std::move(key), name, std::move(value), 0});
}

// Counts every line, blanks and comments included, so errors name the real file line. Field values
// are kept still escaped, and Text or List unescapes them later.
std::vector<DesignRecord> ReadDesignText(std::string_view text, const std::filesystem::path& file) {
  std::vector<DesignRecord> records;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimView(text.substr(start, end - start));
    // When the last line has no '\n', end is the text's size, so start passes it and the loop
    // ends.
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']')
        throw DesignFileError(file, number, "a record header must end with ']'");
      DesignRecord record;
      SplitWord(line.substr(1, line.size() - 2), record.Kind, record.Name);
      if (record.Kind.empty()) throw DesignFileError(file, number, "a record header needs a kind");
      record.Line = number;
      records.push_back(std::move(record));
      continue;
    }
    // Splits at the first '=', so a value may hold raw '=' but a key or name may not.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      throw DesignFileError(file, number,
                            "expected a record header [Kind Name] or a field Key=Value, not '" +
                                Printable(line.substr(0, 60)) + "'");
    // Each field is added to the latest header's record, so a field before any header has no
    // record to join.
    if (records.empty())
      throw DesignFileError(file, number, "a field before the first record header");
    DesignField field;
    SplitWord(line.substr(0, equals), field.Key, field.Name);
    if (field.Key.empty()) throw DesignFileError(file, number, "a field needs a key before '='");
    field.Value = std::string(TrimView(line.substr(equals + 1)));
    field.Line = number;
    records.back().Fields.push_back(std::move(field));
  }
  return records;
}

std::vector<DesignRecord> ReadDesignFile(const std::filesystem::path& file) {
  std::error_code ec;
  // Uses the error_code overloads so a failing filesystem query gives a DesignFileError instead of
  // its own exception.
  if (!std::filesystem::is_regular_file(file, ec))
    throw DesignFileError(file, 0,
                          std::filesystem::exists(file, ec) ? "is not a file" : "does not exist");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DesignFileError(file, 0, "cannot be read");
  // Reads in binary so '\r' reaches the reader, where IsBlank trims it from each line.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadDesignText(text, file);
}

std::string WriteDesignText(const std::vector<DesignRecord>& records, std::string_view header) {
  std::string out;
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    // Each header line is written after "; ", so the reader skips it as a comment.
    out.append("; ").append(header.substr(start, end - start)).append("\n");
    start = end + 1;
  }
  for (const DesignRecord& r : records) {
    // Puts a blank line between records, and none before the first record when there is no header.
    if (!out.empty()) out += '\n';
    out.append("[").append(r.Kind);
    if (!r.Name.empty()) out.append(" ").append(EscapeDesignText(r.Name, false));
    out.append("]\n");
    for (const DesignField& f : r.Fields) {
      out.append(f.Key);
      if (!f.Name.empty()) out.append(" ").append(EscapeDesignText(f.Name, false));
      // Values are written as stored, because Add, AddNamed and AddNamedList have already escaped
      // them.
      out.append("=").append(f.Value).append("\n");
    }
  }
  return out;
}

void SaveDesignFile(const std::filesystem::path& file, const std::vector<DesignRecord>& records,
                    std::string_view header) {
  try {
    SaveFileAtomically(file, WriteDesignText(records, header));
  } catch (const TSaveError& e) {
    throw DesignFileError(file, 0, e.what());
  }
}

}  // namespace morvel::host
