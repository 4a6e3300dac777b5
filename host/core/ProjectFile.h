// The host's project file: the documents of an FPGA project, its output path, the chosen
// synthesizer, its user code and its option storage, kept in one text file that is replaced
// atomically on every change.
//
//   [Project]
//   Synthesizer=Morvel VHDL Synthesizer
//   OutputPath=Output/counter.edf        ; relative to the project folder
//   UserID=$00C0FFEE
//   [Documents]
//   Document1=counter.vhd                ; relative to the project folder, in project order
//   [Options:Translate DesignQuartus_sh]
//   Skip Timing Analysis=False
//
// The same format holds every kind of project; the file's extension says which: ".PrjFpg" an
// FPGA project (the default for any other extension), ".PrjPcb" a board's PCB project,
// ".PrjEmb" an embedded project. Only an FPGA project needs an OutputPath. Sections that later
// kinds of the host added, all optional:
//
//   [Configuration:Board]                ; an FPGA project's configuration, by name:
//   Device=5SGXEA7N2F45C2N               ; the device it targets
//   ChainPosition=0                      ; and that device's position on the JTAG chain
//   [ComponentLinks]                     ; a PCB project's components that carry an FPGA
//   U1=Counter.PrjFpg                    ; design: designator = its FPGA project (relative to
//                                        ; the project folder, or absolute)
//   [ComponentMappings]                  ; schematic designator = PCB designator, where the
//   U7=U7A                               ; two differ (otherwise equal designators map)
//
// These are read as written, with their lines; what they mean is checked when the project is
// compiled, so that a wrong value never keeps the project from opening.
//
// Values are written with "%" escapes for "%", control characters and blanks at either end,
// so every value reads back exactly. A change rewrites only the lines it changes: every other
// line (keys and sections the host does not know, comments, their order and line ends) stays
// as it is, byte for byte. Changes of several processes are serialised by a lock file beside
// the project file (".NAME.lock"), and each change is made on the file as it is on disk then,
// so no change is lost.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace morvel::host {

// A key of the project file with its unescaped value and its line (from 1).
struct ProjectEntry {
  std::string Key;
  std::string Value;
  int Line = 0;
};

struct ProjectConfiguration {
  std::string Name;
  int Line = 0;  // of its section header
  std::optional<ProjectEntry> Device;
  std::optional<ProjectEntry> ChainPosition;
};

// The kinds of projects, as the workspace names them.
inline constexpr const char* kFPGAProjectKind = "FPGAPROJECT";
inline constexpr const char* kPCBProjectKind = "PCBPROJECT";
inline constexpr const char* kEmbeddedProjectKind = "EMBEDDEDPROJECT";
// The kind of a project file by its extension.
const char* ProjectKindOf(const std::filesystem::path& file);

struct ProjectData {
  std::filesystem::path File;  // the project file itself
  std::string Kind = kFPGAProjectKind;
  std::string Synthesizer;
  std::string OutputPath;  // absolute once loaded
  std::string UserID;
  std::vector<std::filesystem::path> Documents;  // absolute once loaded
  // (section, name, value) in file order.
  std::vector<std::tuple<std::string, std::string, std::string>> Options;
  std::vector<ProjectConfiguration> Configurations;  // in file order
  std::vector<ProjectEntry> ComponentLinks;
  std::vector<ProjectEntry> ComponentMappings;
};

// A project file that cannot be read or makes no sense, with the reason.
class ProjectFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ProjectData LoadProjectFile(const std::filesystem::path& file);

// One change of a project file: the key set to the value, or removed when there is none.
// Section and key are as in the file (see OptionsSection); the value is escaped here.
struct ProjectEdit {
  std::string Section;
  std::string Key;
  std::optional<std::string> Value;
};

// The file's section that holds the option storage of one section of the host's options.
std::string OptionsSection(const std::string& storageSection);

// Makes the changes on the file as it is now, under its lock, and replaces it atomically
// (through a symbolic link to its target, keeping its permissions). Waits at most `wait` for
// another process that changes it. Raises ProjectFileError, and then nothing was changed.
void EditProjectFile(const std::filesystem::path& file, const std::vector<ProjectEdit>& edits,
                     std::chrono::milliseconds wait = std::chrono::seconds(10));

// The text of a project file with the changes made, every other line kept (exposed for tests
// and benchmarks).
std::string EditProjectText(std::string_view text, const std::vector<ProjectEdit>& edits);

// A path as the project file keeps it: relative to the project's folder when inside it.
std::string ProjectRelativePath(const std::filesystem::path& folder,
                                const std::filesystem::path& path);

std::string EscapeProjectValue(const std::string& value);
std::string UnescapeProjectValue(const std::string& text);

}  // namespace morvel::host
