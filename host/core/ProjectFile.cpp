// Reading and writing the host's project files.
#include "core/ProjectFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "core/FileLock.h"
#include "sdk/AtomicFile.h"
#include "sdk/IniFile.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {

constexpr const char* kOptionsPrefix = "Options:";

// Relative values are taken from the project's folder, absolute ones kept; both are normalized
// without touching the disk, so "/proj/fpga" and "../src/a.vhd" give "/proj/src/a.vhd".
std::filesystem::path Resolve(const std::filesystem::path& folder, const std::string& value) {
  const std::filesystem::path p(value);
  return (p.is_absolute() ? p : folder / p).lexically_normal();
}

}  // namespace

std::string ProjectRelativePath(const std::filesystem::path& folder,
                                const std::filesystem::path& path) {
  // A path inside the folder is written relative to it; one outside it or on another root is
  // written in full: with folder "/p", "/p/src/a.v" gives "src/a.v" and "/q/a.v" stays "/q/a.v".
  const auto rel = path.lexically_relative(folder);
  return rel.empty() || rel.string().rfind("..", 0) == 0 ? path.string() : rel.string();
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Control characters, DEL, '%', ';', '"' and a blank at either end become %XX in upper-case hex,
// so the readers' trimming cannot change a value; other bytes, those above 127 included, pass
// through. " a;b" is written "%20a%3Bb".
std::string EscapeProjectValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == value.size());
    if (c < 32 || c == 127 || c == '%' || edgeBlank || c == ';' || c == '"') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Only '%' followed by two hex digits of either case is decoded; any other '%' stays as written,
// so "%3b" gives ';' and "%G1" is kept.
std::string UnescapeProjectValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexDigit(text[i + 1]);
      const int lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The extension compares without regard to case; any other extension, or none, counts as an FPGA
// project.
const char* ProjectKindOf(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (SameText(ext, ".PrjPcb")) return kPCBProjectKind;
  if (SameText(ext, ".PrjEmb")) return kEmbeddedProjectKind;
  return kFPGAProjectKind;
}

namespace {

constexpr const char* kConfigurationPrefix = "Configuration:";

// The sections the later kinds added, read line by line so that each value keeps its line;
// as with the rest of the file, the first of a repeated key wins.
void ReadLocatedSections(std::string_view text, ProjectData& p) {
  std::string section;
  std::vector<ProjectEntry>* entries = nullptr;
  ProjectConfiguration* configuration = nullptr;
  std::unordered_set<std::string> seen;  // "SECTION\nKEY"
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.find(']') != std::string_view::npos) {
      section = Trim(line.substr(1, line.find(']') - 1));
      entries = nullptr;
      configuration = nullptr;
      if (SameText(section, "ComponentLinks")) {
        entries = &p.ComponentLinks;
      } else if (SameText(section, "ComponentMappings")) {
        entries = &p.ComponentMappings;
      } else if (StartsWithText(section, kConfigurationPrefix)) {
        // A repeated configuration header, in any case, continues the configuration already read,
        // which keeps the line number of its first header.
        const std::string name =
            UnescapeProjectValue(Trim(section.substr(std::string(kConfigurationPrefix).size())));
        for (ProjectConfiguration& c : p.Configurations)
          if (SameText(c.Name, name)) configuration = &c;
        if (configuration == nullptr) {
          p.Configurations.push_back({name, number, std::nullopt, std::nullopt});
          configuration = &p.Configurations.back();
        }
      }
      continue;
    }
    const size_t equals = line.find('=');
    // Lines without '=', and keys outside the collected sections, are skipped.
    if (equals == std::string_view::npos || (entries == nullptr && configuration == nullptr))
      continue;
    ProjectEntry entry{UnescapeProjectValue(Trim(line.substr(0, equals))),
                       UnescapeProjectValue(Trim(line.substr(equals + 1))), number};
    // The seen set is keyed on the upper-cased section and key, so a later repeat of a key in any
    // case is dropped; empty keys are dropped as well.
    if (entry.Key.empty() || !seen.insert(UpperCase(section) + "\n" + UpperCase(entry.Key)).second)
      continue;
    if (entries != nullptr) {
      entries->push_back(std::move(entry));
    } else if (SameText(entry.Key, "Device")) {
      configuration->Device = std::move(entry);
    } else if (SameText(entry.Key, "ChainPosition")) {
      configuration->ChainPosition = std::move(entry);
    }
  }
}

}  // namespace

// The file must exist and hold a [Project] section in any case; of the values, only OutputPath is
// required, and only for FPGA projects.
ProjectData LoadProjectFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw ProjectFileError("project file " + file.string() + " does not exist");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ProjectFileError("cannot read project file " + file.string());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TIniFile ini = TIniFile::FromText(text);
  bool hasProject = false;
  for (const std::string& s : ini.Sections()) hasProject = hasProject || SameText(s, "Project");
  if (!hasProject)
    throw ProjectFileError("project file " + file.string() +
                           " is damaged: it has no [Project] section");
  ProjectData p;
  // The absolute, normalized path fixes both the kind and the folder that relative values are
  // resolved against.
  p.File = std::filesystem::absolute(file).lexically_normal();
  p.Kind = ProjectKindOf(p.File);
  const auto folder = p.File.parent_path();
  p.Synthesizer = UnescapeProjectValue(ini.ReadString("Project", "Synthesizer"));
  const std::string output = UnescapeProjectValue(ini.ReadString("Project", "OutputPath"));
  if (output.empty() && p.Kind == std::string(kFPGAProjectKind))
    throw ProjectFileError("project file " + file.string() + " names no OutputPath");
  if (!output.empty()) p.OutputPath = Resolve(folder, output).string();
  p.UserID = UnescapeProjectValue(ini.ReadString("Project", "UserID"));
  // Document keys are ignored; each non-empty value becomes a resolved path, in the order the INI
  // reader lists them.
  for (const auto& [key, value] : ini.Keys("Documents")) {
    (void)key;
    if (!value.empty()) p.Documents.push_back(Resolve(folder, UnescapeProjectValue(value)));
  }
  std::unordered_set<std::string> seen;  // a section written twice is read once, whole
  for (const std::string& section : ini.Sections()) {
    if (!StartsWithText(section, kOptionsPrefix) || !seen.insert(UpperCase(section)).second)
      continue;
    // The prefix matches in any case; the rest of the name, as written and then unescaped, names
    // the options.
    const std::string name = section.substr(std::string(kOptionsPrefix).size());
    for (const auto& [key, value] : ini.Keys(section))
      p.Options.emplace_back(UnescapeProjectValue(name), UnescapeProjectValue(key),
                             UnescapeProjectValue(value));
  }
  ReadLocatedSections(text, p);
  return p;
}

namespace {

bool IsBlankChar(char c) {
  // '\r' counts as blank, so a CRLF line's carriage return is trimmed away with the spaces.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

// A line of the file as it stands, its line end apart, read the way the INI reader reads it.
struct FileLine {
  std::string Body;
  std::string End;  // "\n", "\r\n" or nothing on a last line without one
  enum Kind : uint8_t { Other, Header, Key } What = Other;
  // A header's name lies between '[' and the first ']', a key's before the first '='; both are
  // trimmed.
  std::string_view Name() const {
    const std::string_view t = TrimView(Body);
    if (What == Header) return TrimView(t.substr(1, t.find(']') - 1));
    if (What == Key) return TrimView(t.substr(0, t.find('=')));
    return {};
  }
};

// Each line keeps its own ending, so joining Body and End again gives the text back byte for byte;
// text ending in '\n' yields no empty last line.
std::vector<FileLine> SplitLines(std::string_view text) {
  std::vector<FileLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    FileLine line;
    std::string_view body = text.substr(start, end - start);
    if (ended && !body.empty() && body.back() == '\r') {
      body.remove_suffix(1);
      line.End = "\r\n";
    } else if (ended) {
      line.End = "\n";
    }
    line.Body = std::string(body);
    const std::string_view t = TrimView(body);
    if (!t.empty() && t[0] == '[' && t.find(']') != std::string_view::npos)
      line.What = FileLine::Header;
    else if (!t.empty() && t[0] != ';' && t[0] != '#' && t.find('=') != std::string_view::npos &&
             !TrimView(t.substr(0, t.find('='))).empty())
      line.What = FileLine::Key;
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The key is escaped before comparing so it matches the file as written, while the section name is
// compared as given. Every section of that name is searched, but a new key goes into the first
// one.
void ApplyEdit(std::vector<FileLine>& lines, const ProjectEdit& edit, const std::string& newline) {
  const std::string key = EscapeProjectValue(edit.Key);
  const std::string value = edit.Value ? EscapeProjectValue(*edit.Value) : std::string();
  bool inSection = false;
  bool inFirstSection = false;
  bool set = false;
  size_t insertAt = std::string::npos;  // after the last key of the section's first header
  std::vector<bool> removed(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    FileLine& line = lines[i];
    if (line.What == FileLine::Header) {
      inSection = SameText(line.Name(), edit.Section);
      inFirstSection = inSection && insertAt == std::string::npos;
      if (inFirstSection) insertAt = i + 1;
      continue;
    }
    if (!inSection || line.What != FileLine::Key) continue;
    // insertAt moves past each key of the first section only, so a new key lands right after its
    // last key, ahead of any comments or blank lines that follow.
    if (inFirstSection) insertAt = i + 1;
    if (!SameText(line.Name(), key)) continue;
    // The first match takes the new value and every later match, in any section of that name, is
    // removed; with no value every match goes. For A=1 and A=2 in two [Project] sections, setting
    // A=3 gives "A=3" once.
    if (edit.Value && !set) {
      // The key keeps its spelling and the blanks around it as written.
      line.Body = line.Body.substr(0, line.Body.find('=') + 1) + value;
      set = true;
    } else {
      removed[i] = true;  // a later duplicate would otherwise show through
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (removed[i]) {
      // Each removed line before the insertion point moves that point up by one.
      if (i < insertAt && insertAt != std::string::npos) --insertAt;
      continue;
    }
    if (kept != i) lines[kept] = std::move(lines[i]);
    ++kept;
  }
  lines.resize(kept);
  // A deletion, or a value set in place, is complete here.
  if (!edit.Value || set) return;
  FileLine added{key + "=" + value, newline, FileLine::Key};
  // A last line without its line end gets one when something follows it.
  if (!lines.empty() && lines.back().End.empty() &&
      (insertAt == std::string::npos || insertAt == lines.size()))
    lines.back().End = newline;
  // With no such section, a header with the name as given and then the key are appended at the
  // end.
  if (insertAt == std::string::npos) {
    lines.push_back({"[" + edit.Section + "]", newline, FileLine::Header});
    lines.push_back(std::move(added));
  } else {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(added));
  }
}

}  // namespace

std::string OptionsSection(const std::string& storageSection) {
  return kOptionsPrefix + EscapeProjectValue(storageSection);
}

// New lines take the ending of the first line that has one, or "\n" for text without any; edits
// apply in order, each to the result of those before.
std::string EditProjectText(std::string_view text, const std::vector<ProjectEdit>& edits) {
  std::vector<FileLine> lines = SplitLines(text);
  // New lines end as the file's lines do.
  std::string newline = "\n";
  for (const FileLine& l : lines)
    if (!l.End.empty()) {
      newline = l.End;
      break;
    }
  for (const ProjectEdit& edit : edits) ApplyEdit(lines, edit, newline);
  std::string out;
  out.reserve(text.size() + 64);
  for (const FileLine& l : lines) out.append(l.Body).append(l.End);
  return out;
}

void EditProjectFile(const std::filesystem::path& file, const std::vector<ProjectEdit>& edits,
                     std::chrono::milliseconds wait) {
  const std::filesystem::path target = SaveTarget(file);
  // The lock file sits beside the file that is written, named after it with a leading dot and a
  // ".lock" ending.
  const auto lockFile = target.parent_path() / ("." + target.filename().string() + ".lock");
  std::string holder;
  std::optional<FileLock> lock;
  try {
    // The optional keeps the lock until the function returns, around both the read and the write.
    lock = FileLock::Acquire(lockFile, wait, &holder);
  } catch (const std::exception& e) {
    throw ProjectFileError(std::string("cannot change project file ") + file.string() + ": " +
                           e.what());
  }
  // A null lock means another program kept it past the wait; holder names its process when known.
  if (!lock)
    throw ProjectFileError("project file " + file.string() +
                           " is being changed by another program" +
                           (holder.empty() ? std::string() : " (process " + holder + ")") +
                           "; nothing was changed, try again");
  // The text is read from the save target, the same file that is written afterwards.
  std::ifstream in(target, std::ios::binary);
  if (!in) throw ProjectFileError("project file " + file.string() + " does not exist");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that is no project (any more) is not written to: what it holds stays for the user.
  bool isProject = false;
  const TIniFile current = TIniFile::FromText(text);
  for (const std::string& section : current.Sections())
    isProject = isProject || SameText(section, "Project");
  if (!isProject)
    throw ProjectFileError("project file " + file.string() +
                           " is damaged: it has no [Project] section; nothing was changed");
  try {
    // The new text goes through SaveFileAtomically; a TSaveError becomes a ProjectFileError, other
    // exceptions pass on unchanged.
    SaveFileAtomically(target, EditProjectText(text, edits));
  } catch (const TSaveError& e) {
    throw ProjectFileError(e.what());
  }
}

}  // namespace morvel::host
