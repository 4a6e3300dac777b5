// Values written into generated script and command lines as data: each value is quoted for the
// lexical place it lands in, so that a bracket, "$", brace, quote or ";" in an option value or a
// project name is read back by the tool as that character and never runs as code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

// The language a generated line is read in: the vendor's Tcl script files, the tool's command
// line as the console runner splits it into arguments, or plain text such as a file name.
enum class TLineSyntax : uint8_t { Tcl, CommandLine, Plain };

// Follows a line from its start so that a value is quoted for the place it is inserted at:
// a bare word, a quoted string or a braced word. Ordinary values (letters, digits, "_", ".",
// "-", "/", ":" and blanks inside quotes) come out unchanged.
class TLineQuoter {
 public:
  explicit TLineQuoter(TLineSyntax ASyntax) : FSyntax(ASyntax) {}

  // Appends text that belongs to the line's own code.
  void Code(std::string_view AText);
  // Appends a value, quoted for where the line stands.
  void Data(std::string_view AValue);

  const std::string& Text() const { return FText; }
  // Per character of Text: true where it came from Code.
  const std::vector<bool>& CodeMask() const { return FCode; }

 private:
  enum class TState : uint8_t { WordStart, Bare, Quoted, SingleQuoted, Braced };
  void Step(char c);
  void Append(std::string_view AText, bool AIsCode);

  TLineSyntax FSyntax;
  TState FState = TState::WordStart;
  int FBraceDepth = 0;
  bool FEscaped = false;
  std::vector<TState> FNesting;  // states around open Tcl command substitutions
  std::string FText;
  std::vector<bool> FCode;
};

// A value as one argument of a command line.
std::string QuoteArgument(std::string_view AValue);

// A value that would end a line of the script or split an argument list where nobody sees it.
bool HasLineBreakOrNul(std::string_view AValue);

}  // namespace morvel
