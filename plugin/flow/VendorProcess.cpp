// The vendor tool stage.
#include "plugin/flow/VendorProcess.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "plugin/options/FPGAOptionsForm.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FlowDispIds.h"
#include "sdk/GuardedSave.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Strings.h"

namespace morvel {

namespace fs = std::filesystem;

// Replaces only a dot in the last path component, so "top.v" with ".rbf" gives "top.rbf", while
// "C:\a.b\top" has its dot before the slash and gives "C:\a.b\top.rbf". A dot as the first
// character of the name also counts as the extension.
std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + extension;
  return path.substr(0, dot) + extension;
}

namespace {

// Trims each comma-separated piece and drops the empty ones, so "rpt, ,log," gives {"rpt", "log"}
// and an empty text gives no items.
std::vector<std::string> SplitCommaList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // Using <= lets the text after the last comma be read; start then passes size() and the loop
  // ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = Trim(text.substr(start, comma - start));
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// A missing or unreadable file gives an empty list, because getline fails on the first read.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Drops the carriage return of CRLF line endings, since getline splits only on '\n'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Each byte of a tool's output is one character: the bytes above 127 are read as Latin-1.
std::string FromBytes(const std::string& bytes) {
  // Builds the two-byte UTF-8 form of each byte from 0x80 up; for example 0xE9 becomes 0xC3 0xA9,
  // so the output can be up to twice the input's length.
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // The lead byte takes the top two bits of b and the continuation byte takes the low six
      // bits.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// Gives 0 when the file's write time can't be read, which callers treat as having no date.
double FileDateTime(const std::string& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  const double seconds = std::chrono::duration<double>(system.time_since_epoch()).count();
  // Turns seconds since the system clock's epoch into days and adds 25569; for example 86400
  // seconds gives 1.0 + 25569 = 25570.0.
  return seconds / 86400.0 + 25569.0;
}

// The process's current directory, restored however the stage's work ends.
class TCurrentDirectory {
 public:
  // The saved folder is taken before the change, and a failed change throws from the constructor,
  // so the destructor then never runs. An empty folder leaves the current directory as it is.
  explicit TCurrentDirectory(const fs::path& folder) : FSaved(fs::current_path()) {
    if (!folder.empty()) fs::current_path(folder);
  }
  TCurrentDirectory(const TCurrentDirectory&) = delete;
  TCurrentDirectory& operator=(const TCurrentDirectory&) = delete;
  // The error_code overload keeps the destructor from throwing while a stage result or an
  // exception is still unwinding.
  ~TCurrentDirectory() {
    std::error_code ec;
    fs::current_path(FSaved, ec);
  }

 private:
  fs::path FSaved;
};

// The host's busy cursor while a tool runs.
class TBusyCursor {
 public:
  // Without a client API no cursor is set and nothing is restored later. Otherwise the cursor
  // returned by the call is kept so the destructor can put it back.
  TBusyCursor() : FApi(HostClientAPI()) {
    if (FApi) FPrevious = Call(FApi, dispid::clientapi::SetCursor, -11).AsInt();
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
  // Exceptions are swallowed so that a failing host call can't escape a destructor.
  ~TBusyCursor() {
    try {
      if (FApi) Call(FApi, dispid::clientapi::SetCursor, FPrevious);
    } catch (...) {
    }
  }

 private:
  DispatchPtr FApi;
  int32_t FPrevious = 0;
};

}  // namespace

// Report extensions come in as one comma list and are split once here, so ReportCount and
// ReportPath index the same vector.
TFlowStage_VendorProcess::TFlowStage_VendorProcess(std::string inputExt, std::string outputExt,
                                                   const std::string& reportExts, std::string name,
                                                   std::string caption, std::string description,
                                                   std::string applicationName,
                                                   std::string applicationPath, IDispatch* driver)
    : TFlowStage_WithDriver(driver, std::move(name), std::move(caption), std::move(description)),
      ApplicationName(std::move(applicationName)),
      ApplicationPath(std::move(applicationPath)),
      FInputExtension(std::move(inputExt)),
      FOutputExtension(std::move(outputExt)),
      FReportExtensions(SplitCommaList(reportExts)) {
  // The option set is built from the driver's device name and the vendor tool version at
  // construction; a null driver gives an empty device name.
  Options = std::make_unique<TFPGAOptions>(DeviceName(), VendorToolVersion());
  // Each line of the ignore file, when it exists, is stored trimmed and blank lines are skipped;
  // IsLineIgnored matches these fragments.
  const fs::path ignore = fs::path(HostSystemFolder()) / "FPGAMessagesToIgnore.txt";
  std::error_code ec;
  if (fs::exists(ignore, ec))
    for (const std::string& line : ReadLines(ignore))
      if (!Trim(line).empty()) LinesToIgnore.push_back(Trim(line));
}

TFlowStage_VendorProcess::~TFlowStage_VendorProcess() = default;

std::string TFlowStage_VendorProcess::DeviceName() {
  return FDriver != nullptr ? Call(FDriver, dispid::info::GetDeviceName).AsText() : std::string();
}

// The input, output and constraint names all derive from FBasePath by swapping its extension, so
// the files sit next to one another.
std::string TFlowStage_VendorProcess::InputFileName() {
  return ChangeFileExt(FBasePath, GetInputExtension());
}

std::string TFlowStage_VendorProcess::OutputFileName() {
  return ChangeFileExt(FBasePath, GetOutputExtension());
}

std::string TFlowStage_VendorProcess::ConstraintFileName() {
  return ChangeFileExt(FBasePath, FConstraintsExt);
}

std::string TFlowStage_VendorProcess::BuildConstraintFileName() {
  return ChangeFileExt(FBasePath, "_BUILD" + FConstraintsExt);
}

std::string TFlowStage_VendorProcess::InputDescription() {
  return fs::path(InputFileName()).filename().string();
}

std::string TFlowStage_VendorProcess::OutputDescription() {
  return fs::path(OutputFileName()).filename().string();
}

bool TFlowStage_VendorProcess::ThisStage_OutputExists() {
  return FileExists(OutputFileName());
}

// ActualFileName is applied first, so the date comes from the name found on disk; a missing output
// gives a date of 0.
DateTime TFlowStage_VendorProcess::ThisStage_DateTimeUpdated() {
  const std::string output = ActualFileName(OutputFileName());
  return DateTime{FileExists(output) ? FileDateTime(output) : 0};
}

// An index outside 0..ReportCount()-1 gives an empty path rather than failing.
std::string TFlowStage_VendorProcess::ReportPath(int32_t index) {
  if (index < 0 || index >= ReportCount()) return {};
  return ActualFileName(ChangeFileExt(FBasePath, FReportExtensions[static_cast<size_t>(index)]));
}

// ExecWrapper is non-null only while RunApplication runs, so the tool process is aborted only
// during a run.
void TFlowStage_VendorProcess::Stop() {
  TFlowStage_WithDriver::Stop();
  if (ExecWrapper != nullptr) ExecWrapper->Abort();
}

void TFlowStage_VendorProcess::ProjectChanged(const std::string& projectPath) {
  TFlowStage_WithDriver::ProjectChanged(projectPath);
  ReloadOptions();
}

// The governing project is preferred when the project has one, so options and documents come from
// it.
DispatchPtr TFlowStage_VendorProcess::GetProject() {
  DispatchPtr project = TFlowStage_WithDriver::GetProject();
  if (!project) return nullptr;
  DispatchPtr governing = Call(project, dispid::project::GetGoverningProject).AsObject();
  return governing ? governing : project;
}

// Matching ignores case and looks for each fragment anywhere in the line, so the fragment "pin"
// suppresses "PIN assignment..." as well as "...spinning".
bool TFlowStage_VendorProcess::IsLineIgnored(const std::string& line) {
  const std::string upper = UpperCase(line);
  for (const std::string& fragment : LinesToIgnore)
    if (upper.find(UpperCase(fragment)) != std::string::npos) return true;
  return false;
}

// Without a workspace the line is dropped entirely, not even echoed as plain output.
void TFlowStage_VendorProcess::HandleOutputLine(const std::string& rawLine) {
  DispatchPtr workspace = HostWorkspace();
  if (!workspace) return;
  const std::string line = FromBytes(rawLine);
  int severity = 0;
  bool informational = false;
  // An ignored line keeps severity 0 and is not informational, so it falls through to plain output
  // instead of the message list.
  if (!IsLineIgnored(line)) {
    const std::string t = UpperCase(Trim(line));
    // Classification uses the trimmed, upper-cased prefix: "  Error (123): x" gives an error,
    // "Critical Warning: y" a warning, and "Info: z" (or "INFORMATION") an info line.
    if (t.rfind("ERROR", 0) == 0)
      severity = 2;
    else if (t.rfind("WARNING", 0) == 0 || t.rfind("CRITICAL WARNING", 0) == 0)
      severity = 1;
    else if (t.rfind("INFO", 0) == 0)
      informational = true;
  }
  // Any error line marks the run as failed, even when the output file is produced.
  if (severity == 2) ErrorsOccured = true;
  const std::string parameters =
      "ShowInOutput=" +
      std::to_string(Call(workspace, dispid::workspace::GetOutputPanelNumber).AsInt());
  const std::string process = "WorkspaceManager:View";
  if (severity == 2)
    ReportError(line, 0, process, parameters);
  else if (severity == 1)
    ReportWarning(line, 0, process, parameters);
  else if (informational)
    ReportInfo(line, 0, process, parameters);
  else
    OutputLine(line);
}

// Each list is filled independently. Custom user text replaces the generated lines, and the cmd
// list uses Tcl syntax while the scr list uses command-line syntax for macro expansion.
bool TFlowStage_VendorProcess::BuildCommandLines(std::vector<std::string>* cmd,
                                                 std::vector<std::string>* scr, bool& readOnly,
                                                 bool replaceMacros) {
  const auto make = [&](std::vector<std::string>* lines, const std::string& custom, bool isCmd) {
    const TLineSyntax syntax = isCmd ? TLineSyntax::Tcl : TLineSyntax::CommandLine;
    // A null list pointer skips that list and counts as not made, which lets callers ask for only
    // one of the two.
    if (lines == nullptr) return false;
    bool made = false;
    // Custom text replaces the lines outright. The generated path hands the list to
    // Options->GetLines, which decides whether any are made.
    if (!custom.empty()) {
      lines->clear();
      AppendLines(custom, *lines);
      made = true;
    } else {
      // Device and tool version as the stage was made with.
      made = Options->GetLines(isCmd, *lines, Options->Device(), Options->Tool());
    }
    if (made)
      for (std::string& line : *lines)
        line = replaceMacros ? ExpandMacros(line, syntax) : Trim(line);
    return made;
  };
  const bool madeCmd = make(cmd, Options->CustomUser_Cmd, true);
  const bool madeScr = make(scr, Options->CustomUser_Scr, false);
  // readOnly is always set to true, whatever the lists hold.
  readOnly = true;
  return madeCmd || madeScr;
}

// Writes the cmd lines as a script file next to the input file when both the lines and the
// macro-expanded file name are non-empty. It returns the scr pieces, each prefixed by a space, so
// {"-c top", "x"} gives " -c top x".
std::string TFlowStage_VendorProcess::BuildParameters() {
  std::vector<std::string> cmd;
  std::vector<std::string> scr;
  bool readOnly = false;
  if (!BuildCommandLines(&cmd, &scr, readOnly, true)) return {};
  if (!cmd.empty()) {
    // The script file name goes through plain macro expansion; an empty result skips the write but
    // still returns the parameters.
    const std::string name = ExpandMacros(Options->Commands_Filename, TLineSyntax::Plain);
    if (!name.empty()) {
      const std::string folder =
          IncludeTrailingPathDelimiter(fs::path(InputFileName()).parent_path().string());
      GuardedSaveLines(folder + name, cmd);
    }
  }
  std::string result;
  // The leading space is kept so the pieces can be appended directly after a switch taken from
  // ApplicationPath.
  for (const std::string& piece : scr) result += " " + Trim(piece);
  return result;
}

// Options is loaded from the host system folder's copy if one exists, else from the plugin
// folder's copy. The paths are formed by plain concatenation with the folder strings, and an empty
// file name loads nothing.
void TFlowStage_VendorProcess::LoadOptionDefinitions() {
  const std::string name = OptionsFileName();
  if (name.empty()) return;
  const std::string system = HostSystemFolder() + name;
  const std::string local = PluginFolder() + name;
  if (FileExists(system))
    Options->LoadOptions(system);
  else if (FileExists(local))
    Options->LoadOptions(local);
}

// Definitions are loaded before the project's stored values, so those values are applied to the
// current set of options.
void TFlowStage_VendorProcess::ReloadOptions() {
  LoadOptionDefinitions();
  if (DispatchPtr project = GetProject()) Options->LoadFromProject(project, OptionSection());
}

// Concatenates, in document order, the lines of every project document whose extension matches
// FConstraintsExt (ignoring case), then the lines of the _BUILD file if present. The result is
// saved as the constraint file, even when empty.
void TFlowStage_VendorProcess::MakeConstraintFile() {
  DispatchPtr project = GetProject();
  if (!project) return;
  std::vector<std::string> lines;
  const int32_t count = Call(project, dispid::project::GetDocumentCount).AsInt();
  for (int32_t i = 0; i < count; ++i) {
    DispatchPtr document = Call(project, dispid::project::GetDocument, i).AsObject();
    if (!document) continue;
    const std::string file = Call(document, dispid::document::GetFileName).AsText();
    // extension() includes the dot, so FConstraintsExt must carry one to match; when it is empty,
    // no document contributes.
    if (!FConstraintsExt.empty() && SameText(fs::path(file).extension().string(), FConstraintsExt))
      for (const std::string& line : ReadLines(file)) lines.push_back(line);
  }
  // ActualFileName is applied so the on-disk spelling of the _BUILD file is the one tested and
  // read.
  if (const std::string build = ActualFileName(BuildConstraintFileName()); FileExists(build))
    for (const std::string& line : ReadLines(build)) lines.push_back(line);
  GuardedSaveLines(ConstraintFileName(), lines);
}

// Runs the tool in the input file's folder. Each output line is passed to HandleOutputLine, and
// while the runner exists Stop can abort it through ExecWrapper.
uint32_t TFlowStage_VendorProcess::RunApplication() {
  std::string parameters = BuildParameters();
  std::string application = ApplicationPath;
  // A switch after the executable's name goes in front of the parameters; a blank inside a
  // folder name does not split the path.
  if (application.size() > 2 && application.back() != '"') {
    size_t split = std::string::npos;
    // i-- > 0 visits indexes size()-1 down to 0 without wrapping the unsigned counter.
    for (size_t i = application.size(); i-- > 0;) {
      const char c = application[i];
      if (c == '"' || c == '/' || c == '\\') break;
      if (c == ' ') split = i;
    }
    if (split != std::string::npos) {
      parameters = application.substr(split + 1) + parameters;
      application = application.substr(0, split);
    }
  }
  ReportProgress("Running " + application + "...", 2);
  OutputLine("    Parameters: " + parameters);
  // The third argument is passed empty, and PumpHostMessages is handed over as a callback along
  // with the line handler.
  TConsoleAppWrapper runner(
      application, parameters, "", fs::path(InputFileName()).parent_path().string(),
      [this](const std::string& line) { HandleOutputLine(line); }, nullptr, true, PumpHostMessages);
  // The pointer refers to a local object, so it must be cleared before the runner is destroyed.
  ExecWrapper = &runner;
  // The guard's destructor clears ExecWrapper on return or exception, so Stop never calls Abort on
  // a destroyed runner.
  struct Clear {
    TConsoleAppWrapper*& Wrapper;
    ~Clear() { Wrapper = nullptr; }
  } clear{ExecWrapper};
  return runner.Execute(2147483647, false);
}

// Success needs three things: the run is not cancelled, the output file exists afterwards, and no
// error line was seen.
TFlowRunResult TFlowStage_VendorProcess::RunVendorWork() {
  ErrorsOccured = false;
  const std::string output = OutputFileName();
  // Keeps one backup of the previous output. An older backup is removed first so the rename can
  // take its name, and failures of either step are ignored.
  if (const std::string previous = ActualFileName(output); FileExists(previous)) {
    // The previous output stays as the ".~" copy: top.rbf becomes top.~.rbf.
    const fs::path path(previous);
    const fs::path backup =
        path.parent_path() / (path.stem().string() + ".~" + path.extension().string());
    std::error_code ec;
    // The removal uses ActualFileName so the on-disk spelling of an older backup is found.
    fs::remove(ActualFileName(backup.string()), ec);
    fs::rename(path, backup, ec);
  }
  TFlowRunResult result = eFlowRun_Failure;
  {
    // The directory change lasts until the end of this block, so it is undone on the cancelled
    // return as well.
    const TCurrentDirectory directory(fs::path(InputFileName()).parent_path());
    {
      // The busy cursor is restored as soon as the tool finishes, before the result is reported.
      const TBusyCursor busy;
      RunApplication();
    }
    // Cancellation is checked before the output and skips the result messages and the separator.
    if (FCancelled) return eFlowRun_Cancelled;
    if (FileExists(output)) {
      // An existing output still counts as failure when any line was reported as an error.
      result = ErrorsOccured ? eFlowRun_Failure : eFlowRun_Success;
      if (result == eFlowRun_Success)
        ReportProgress(ApplicationName + " - Completed Successfully", 2);
      else
        ReportInfo(ApplicationName + " - Errors Occurred");
    } else {
      ReportInfo(ApplicationName +
                 " - Failed To Generate File : " + fs::path(output).filename().string());
    }
    OutputSeparator();
  }
  return result;
}

// Built once on first call: each host dispatch id in the vendor-options set maps to a member of
// this class. The table also takes the process-flow base table as its last argument.
const DispatchTable& TFlowStage_VendorProcess::Table() {
  using C = TFlowStage_VendorProcess;
  namespace vo = dispid::vendoroptions;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(vo::OptionCount, C, OptionCount), MORVEL_DISP(vo::OptionName, C, OptionName),
      MORVEL_DISP(vo::OptionSection, C, OptionSectionAt),
      MORVEL_DISP(vo::OptionValue, C, OptionValue), MORVEL_DISP(vo::OptionValues, C, OptionValues),
      MORVEL_DISP(vo::SetOptionValue, C, SetOptionValue),
      MORVEL_DISP(vo::ScriptText, C, ScriptText),
      MORVEL_DISP(vo::CommandLineText, C, CommandLineText),
      MORVEL_DISP(vo::ToolPath, C, GetToolPath),
      MORVEL_DISP(vo::CheckOptionValue, C, CheckOptionValue));
  static const DispatchTable table(kEntries, {"VendorStageOptions"},
                                   &TMorvelAbstractProcessFlow::Table());
  return table;
}

// The option getters return an empty string for an index that GetOptionAt doesn't resolve.
std::string TFlowStage_VendorProcess::OptionName(int32_t index) {
  const TFPGAOption_Abstract* option = Options->GetOptionAt(index);
  return option != nullptr ? option->Name : std::string();
}

std::string TFlowStage_VendorProcess::OptionSectionAt(int32_t index) {
  const TFPGAOption_Abstract* option = Options->GetOptionAt(index);
  return option != nullptr ? option->Section : std::string();
}

std::string TFlowStage_VendorProcess::OptionValue(int32_t index) {
  const TFPGAOption_Abstract* option = Options->GetOptionAt(index);
  return option != nullptr ? option->GetValue() : std::string();
}

std::string TFlowStage_VendorProcess::OptionValues(int32_t index) {
  const TFPGAOption_Abstract* option = Options->GetOptionAt(index);
  return option != nullptr ? option->GetValues() : std::string();
}

// A value is applied only when ValueProblem reports nothing; an unknown name or a rejected value
// returns false and changes nothing.
bool TFlowStage_VendorProcess::SetOptionValue(const std::string& name, const std::string& value) {
  TFPGAOption_Abstract* option = Options->GetOption(name);
  if (option == nullptr || !ValueProblem(*option, value).empty()) return false;
  option->SetValue(value);
  // TemporaryValue is set to the value as the option now reports it, which is the same value
  // written to the project below.
  option->TemporaryValue = option->GetValue();
  // Only this option is stored: the whole set's save would drop the values that the options
  // dialog did not mark as set.
  if (DispatchPtr project = GetProject())
    Call(project, dispid::options::Write, OptionSection(), option->Name, option->GetValue());
  return true;
}

// Project values are loaded first so the dialog opens with what is stored. They are saved back
// only when the dialog returns true and a project exists.
void TFlowStage_VendorProcess::EditProperties() {
  const DispatchPtr project = GetProject();
  if (project) Options->LoadFromProject(project, OptionSection());
  if (EditFPGAOptions(Options.get(), this) && project)
    Options->SaveToProject(project, OptionSection());
}

// An empty result means the value is acceptable; SetOptionValue uses the same test.
std::string TFlowStage_VendorProcess::CheckOptionValue(const std::string& name,
                                                       const std::string& value) {
  const TFPGAOption_Abstract* option = Options->GetOption(name);
  if (option == nullptr) return "the stage has no such option";
  return ValueProblem(*option, value);
}

// Only the cmd lines are built, and no file is written. Each line ends in "\n", so the text has a
// trailing newline, and a stage that builds no lines gives an empty text.
std::string TFlowStage_VendorProcess::ScriptText(bool replaceMacros) {
  std::vector<std::string> cmd;
  bool readOnly = false;
  std::string text;
  if (BuildCommandLines(&cmd, nullptr, readOnly, replaceMacros))
    for (const std::string& line : cmd) text += line + "\n";
  return text;
}

// Trim drops the leading space that each parameter piece carries.
std::string TFlowStage_VendorProcess::CommandLineText(bool replaceMacros) {
  return Trim(ParametersPreview(replaceMacros));
}

std::string TFlowStage_VendorProcess::ParametersPreview(bool replaceMacros) {
  std::vector<std::string> scr;
  bool readOnly = false;
  std::string result;
  if (BuildCommandLines(nullptr, &scr, readOnly, replaceMacros))
    for (const std::string& piece : scr) result += " " + Trim(piece);
  return result;
}

// The runner argument is not used; all the work is in RunVendorWork.
TFlowRunResult TFlowStage_VendorProcess::Execute(const DispatchPtr& /*runner*/) {
  return RunVendorWork();
}

}  // namespace morvel
