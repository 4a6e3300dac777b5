// The one text syntax of the host's design documents (schematics, PCBs, component libraries):
// records that each open with a header and hold fields, read with the line of every piece so
// that an error names the file and line.
//
//   ; a comment (also "#"), and blank lines, anywhere
//   [Port led]                          a record: its kind, then its name (may hold blanks)
//   Direction=Output                    a field: key = value
//   Parameter FPGA_PINNUM=AM31,AM6      a named field: key, blank, name = value
//
// Records of one kind may repeat; their order is kept. Names and values are written with "%"
// escapes (as in the project file) for "%", control characters, blanks at either end and the
// characters that would end them early ("=", "[", "]", ";", "\"", and "," inside a list), so
// every text reads back exactly. A list value is its elements joined by ",", each escaped on
// its own; blanks around the commas are not part of the elements.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvel::host {

// A document that cannot be read, with the file and (from 1; 0 for the file as a whole) line.
class DesignFileError : public std::runtime_error {
 public:
  DesignFileError(const std::filesystem::path& file, int line, const std::string& message);
  const std::filesystem::path& File() const { return FFile; }
  int Line() const { return FLine; }
  // The message without file and line.
  const std::string& Reason() const { return FReason; }

 private:
  std::filesystem::path FFile;
  int FLine;
  std::string FReason;
};

struct DesignField {
  std::string Key;
  std::string Name;   // unescaped; empty for a plain field
  std::string Value;  // as written (escaped): read it with Text() or List()
  int Line = 0;

  std::string Text() const;
  std::vector<std::string> List() const;
};

struct DesignRecord {
  std::string Kind;
  std::string Name;  // unescaped; may be empty
  int Line = 0;
  std::vector<DesignField> Fields;

  // The first field of that key (without regard to case), or null.
  const DesignField* Find(std::string_view key) const;

  // Fields to write; the value is escaped here.
  void Add(std::string key, const std::string& text);
  void AddNamed(std::string key, const std::string& name, const std::string& text);
  void AddList(std::string key, const std::vector<std::string>& items);
  void AddNamedList(std::string key, const std::string& name,
                    const std::vector<std::string>& items);
};

// Reads the records of a text. Raises DesignFileError (naming `file`) for a line that is no
// header, field, comment or blank, and for a field before the first header.
std::vector<DesignRecord> ReadDesignText(std::string_view text, const std::filesystem::path& file);
// Reads a file; a missing or unreadable file raises DesignFileError with line 0.
std::vector<DesignRecord> ReadDesignFile(const std::filesystem::path& file);

// The text of the records, after the comment lines of `header` (each prefixed with "; ").
std::string WriteDesignText(const std::vector<DesignRecord>& records, std::string_view header);
// Writes the text atomically (sdk/AtomicFile.h); raises DesignFileError with line 0.
void SaveDesignFile(const std::filesystem::path& file, const std::vector<DesignRecord>& records,
                    std::string_view header);

std::string EscapeDesignText(std::string_view text, bool inList);
std::string UnescapeDesignText(std::string_view text);

// Reads a decimal integer (an optional sign, digits, nothing else); none otherwise.
std::optional<int> ParseDesignInt(std::string_view text);

}  // namespace morvel::host
