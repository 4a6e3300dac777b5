// Quoting of values for the lexical place they land in within a Tcl line or a command line.
#include "plugin/options/ScriptQuoting.h"

#include <cstdio>

namespace morvel {

namespace {

// Control characters are C0 codes and DEL. Callers exempt tab, which counts as a blank.
bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Tcl reads \uHHHH as that character in bare words, quoted strings and list elements.
void AppendTclControl(std::string& out, unsigned char c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
  out += buffer;
}

std::string TclBare(std::string_view value, bool atWordStart) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (IsControl(c) && c != '\t') {
      AppendTclControl(out, c);
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
      case '\\':
      case '$':
      case '[':
      case ']':
      case '{':
      case '}':
      case '"':
      case ';': out += '\\'; break;
      case '#':
        if (atWordStart && i == 0) out += '\\';
        break;
      default: break;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string TclQuoted(std::string_view value) {
  std::string out;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c) && c != '\t') {
      AppendTclControl(out, c);
      continue;
    }
    // Inside double quotes, blanks, braces and ';' are literal. Only substitution characters and
    // the closing quote need a backslash.
    if (c == '\\' || c == '$' || c == '[' || c == ']' || c == '"') out += '\\';
    out += ch;
  }
  return out;
}

// Inside braces nothing is substituted, so a value whose braces pair up and that holds no
// backslash reads back as itself. Any other value gets its special characters escaped: the
// braces around it still pair up, and the word read as a list or a script gives the value.
std::string TclBraced(std::string_view value) {
  int depth = 0;
  bool plain = true;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || (IsControl(c) && c != '\t')) plain = false;
    if (c == '{') ++depth;
    // Depth dropping below zero means a '}' came before its '{'. For example, "}{" ends at depth 0
    // but is not plain, while "{a}b" is returned as is.
    if (c == '}' && --depth < 0) plain = false;
  }
  if (plain && depth == 0) return std::string(value);
  std::string out;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c) && c != '\t') {
      AppendTclControl(out, c);
      continue;
    }
    if (c == '\\' || c == '{' || c == '}' || c == '$' || c == '[' || c == ']' || c == '"' ||
        c == ';')
      out += '\\';
    out += ch;
  }
  return out;
}

bool ShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_./:=+,@%-").find(c) != std::string_view::npos;
}

// If any character is outside the safe set, the whole value is single-quoted. For example, it's
// becomes 'it'\''s': close the quote, add an escaped quote, reopen.
std::string ShellBare(std::string_view value) {
  bool safe = true;
  for (const char c : value) safe = safe && ShellSafe(c);
  if (safe) return std::string(value);
  std::string out = "'";
  for (const char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string ShellDoubleQuoted(std::string_view value) {
  std::string out;
  for (const char c : value) {
    // Inside double quotes, only these four characters keep a special meaning.
    if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

std::string ShellSingleQuoted(std::string_view value) {
  std::string out;
  for (const char c : value) {
    // The value sits inside an open single quote, so a quote must close it, add an escaped quote,
    // and reopen it.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string QuoteArgument(std::string_view AValue) {
  // A fresh quoter has seen no code, so the value is quoted as a standalone argument.
  TLineQuoter quoter(TLineSyntax::CommandLine);
  quoter.Data(AValue);
  return quoter.Text();
}

bool HasLineBreakOrNul(std::string_view AValue) {
  // The explicit length of 3 keeps the NUL in the set. A bare literal would end at it.
  return AValue.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void TLineQuoter::Append(std::string_view AText, bool AIsCode) {
  FText.append(AText);
  // FCode holds one flag per character of FText, telling code text apart from quoted data.
  FCode.insert(FCode.end(), AText.size(), AIsCode);
}

void TLineQuoter::Code(std::string_view AText) {
  Append(AText, true);
  // Code is scanned so that the state shows where the next value will land. Plain lines need no
  // tracking.
  if (FSyntax != TLineSyntax::Plain)
    for (const char c : AText) Step(c);
}

void TLineQuoter::Data(std::string_view AValue) {
  // An empty value adds nothing and leaves the state unchanged, so it starts no word.
  if (AValue.empty()) return;
  std::string quoted;
  if (FSyntax == TLineSyntax::Plain) {
    quoted = AValue;
  } else if (FSyntax == TLineSyntax::Tcl) {
    switch (FState) {
      case TState::Quoted: quoted = TclQuoted(AValue); break;
      case TState::Braced: quoted = TclBraced(AValue); break;
      default: quoted = TclBare(AValue, FState == TState::WordStart); break;
    }
  } else {
    switch (FState) {
      case TState::Quoted: quoted = ShellDoubleQuoted(AValue); break;
      case TState::SingleQuoted: quoted = ShellSingleQuoted(AValue); break;
      default: quoted = ShellBare(AValue); break;
    }
  }
  Append(quoted, false);
  // A quoted value leaves the lexical state as it was, except that a word has begun.
  if (FState == TState::WordStart) FState = TState::Bare;
}

void TLineQuoter::Step(char c) {
  // An escaped character is taken literally. It only ends a pending word start.
  if (FEscaped) {
    FEscaped = false;
    if (FState == TState::WordStart) FState = TState::Bare;
    return;
  }
  if (FSyntax == TLineSyntax::CommandLine) {
    switch (FState) {
      // In single quotes, nothing is special until the closing quote. In double quotes, a
      // backslash escapes the next character.
      case TState::SingleQuoted:
        if (c == '\'') FState = TState::Bare;
        return;
      case TState::Quoted:
        if (c == '\\') FEscaped = true;
        if (c == '"') FState = TState::Bare;
        return;
      default:
        if (IsBlank(c))
          FState = TState::WordStart;
        else if (c == '\\')
          FEscaped = true, FState = TState::Bare;
        else if (c == '\'')
          FState = TState::SingleQuoted;
        else if (c == '"')
          FState = TState::Quoted;
        else
          FState = TState::Bare;
        return;
    }
  }
  switch (FState) {
    case TState::Braced:
      // A backslash in braces skips the next character, so \} does not close. The word ends when
      // the depth returns to 0.
      if (c == '\\')
        FEscaped = true;
      else if (c == '{')
        ++FBraceDepth;
      else if (c == '}' && --FBraceDepth == 0)
        FState = TState::Bare;
      return;
    case TState::Quoted:
      if (c == '\\') {
        FEscaped = true;
      } else if (c == '"') {
        FState = TState::Bare;
      } else if (c == '[') {
        FNesting.push_back(TState::Quoted);
        FState = TState::WordStart;
      }
      return;
    case TState::WordStart:
      // Blanks and ';' at a word start keep waiting for the word. A quote or brace there opens a
      // quoted or braced word.
      if (IsBlank(c) || c == ';') return;
      if (c == '"') {
        FState = TState::Quoted;
        return;
      }
      if (c == '{') {
        FState = TState::Braced;
        FBraceDepth = 1;
        return;
      }
      // Any other first character starts a bare word and is handled like one.
      [[fallthrough]];
    default:
      if (IsBlank(c) || c == ';') {
        FState = TState::WordStart;
      } else if (c == '\\') {
        FEscaped = true;
        FState = TState::Bare;
      } else if (c == '[') {
        FNesting.push_back(TState::Bare);
        FState = TState::WordStart;
      } else if (c == ']' && !FNesting.empty()) {
        FState = FNesting.back();
        FNesting.pop_back();
      } else {
        FState = TState::Bare;
      }
      return;
  }
}

}  // namespace morvel
