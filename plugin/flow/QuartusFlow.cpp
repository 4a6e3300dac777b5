// The Quartus build flow: its five stages, their files, macros and the figures they report.
#include "plugin/flow/QuartusFlow.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "plugin/flow/QuartusVersion.h"
#include "plugin/flow/VendorTools.h"
#include "sdk/DriverDispIds.h"
#include "sdk/Errors.h"
#include "sdk/FlowDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Platform.h"
#include "sdk/Strings.h"

namespace morvel {

namespace fs = std::filesystem;

namespace {

// UsesHostSynthesis compares the project's synthesizer name with this text without regard to case;
// on a match it answers false, and translate and map then only check Quartus's own files.
constexpr const char* kQuartusSynthesizer = "Altera Quartus II";

// Strips the prefix once, and only at the very start: "$0x12AB" with "$" gives "0x12AB". An empty
// prefix returns the text unchanged.
std::string WithoutPrefix(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// The family object of the host's device-family manager, or null when it does not know it.
DispatchPtr KnownFamily(const std::string& family) {
  // Null when there is no device manager or the name is empty. Otherwise the result is whatever
  // GetDeviceFamily returns as an object.
  DispatchPtr devices = HostDeviceManager();
  if (!devices || family.empty()) return nullptr;
  return Call(devices, dispid::devices::GetDeviceFamily, family).AsObject();
}

// A null family gives empty text, not the fallback. The fallback is used only when the family is
// known but lacks the parameter.
std::string FamilyParameter(const DispatchPtr& family, const char* name, const char* fallback) {
  if (!family) return {};
  if (Call(family, dispid::family::HasParameter, name).AsBool())
    return Call(family, dispid::family::GetParameter, name).AsText();
  return fallback;
}

// Deletes a file whatever the case of its name on disk.
void DeleteFile(const std::string& path) {
  // The error_code overload keeps a missing or undeletable file from throwing; the outcome is not
  // looked at.
  std::error_code ec;
  fs::remove(ActualFileName(path), ec);
}

// Moves a file to a new name, replacing what is there; nothing when the file does not exist.
void MoveReplacing(const std::string& from, const std::string& to) {
  // The source name is resolved to its case on disk; the target is deleted through DeleteFile,
  // which resolves its case too.
  const std::string source = ActualFileName(from);
  if (!FileExists(source)) return;
  DeleteFile(to);
  std::error_code ec;
  fs::rename(source, to, ec);
  // A failed rename is raised as an OleError with E_FAIL, carrying both paths and the system
  // message.
  if (ec) throw OleError(E_FAIL, "Cannot move " + source + " to " + to + ": " + ec.message());
}

// A translate-stage option whose value is exactly "True".
bool OptionIsTrue(TFlowStage_Altera_MakeScriptFile* stage, const char* name) {
  // A null stage or a missing option counts as false, and the comparison with "True" is
  // case-sensitive.
  if (stage == nullptr) return false;
  const TFPGAOption_Abstract* option = stage->Options->GetOption(name);
  return option != nullptr && option->GetValue() == "True";
}

// Versions starting with '3' use ".quartus"; any other text, the empty one included, uses ".qpf".
// For example, "3.0" gives ".quartus" and "9.1" gives ".qpf".
std::string ProjectExtensionFor(const std::string& version) {
  return version.rfind('3', 0) == 0 ? ".quartus" : ".qpf";
}

std::string MapOutputExt(const std::string& version) {
  return QuartusOldFormat(version) ? ".MAP.EQN" : ".MAP.RPT";
}

std::string FitOutputExt(const std::string& version) {
  return QuartusOldFormat(version) ? ".FIT.EQN" : ".FIT.RPT";
}

}  // namespace

// True for text starting with "3", "4." or "5.": "5.1" is old and "6.0" is not. Empty text is not
// old, so an unknown version gets the .RPT extensions.
bool QuartusOldFormat(const std::string& versionText) {
  return versionText.rfind('3', 0) == 0 || versionText.rfind("4.", 0) == 0 ||
         versionText.rfind("5.", 0) == 0;
}

// ---- common

std::string TFlowStage_Altera_Abstract::ListedQuartusVersion() {
  // Empty when no Quartus version was found; the constructors then choose ".qpf" and the .RPT
  // extensions, and ExpandMacros skips its version check.
  const TQuartusVersion version = QuartusVersion();
  return version.Found ? version.Text : std::string();
}

// The tool's path is looked up under "Altera" with the tool's own name. The version text decides
// extensions, macros and TimeQuest use.
TFlowStage_Altera_Abstract::TFlowStage_Altera_Abstract(
    std::string quartusVersion, const std::string& inputExt, const std::string& outputExt,
    const std::string& reportExts, const std::string& name, const std::string& caption,
    const std::string& description, const std::string& tool, IDispatch* driver)
    : TFlowStage_VendorProcess(inputExt, outputExt, reportExts, name, caption, description, tool,
                               morvel::ToolPath("Altera", tool), driver),
      FQuartusVersion(std::move(quartusVersion)) {}

// An empty version is passed as no value rather than as empty text.
double TFlowStage_Altera_Abstract::QuartusNumber() const {
  return QuartusVersionNumber(
      FQuartusVersion.empty() ? std::nullopt : std::optional<std::string>(FQuartusVersion));
}

// The stem of the base path: "D:/work/top.vhd" gives "top". The stages' file names and tool
// arguments all come from it.
std::string TFlowStage_Altera_Abstract::ProjectName() {
  return fs::path(FBasePath).stem().string();
}

// Without a project the answer is false. With a project, the answer is true unless the project's
// synthesizer is the Quartus one.
bool TFlowStage_Altera_Abstract::UsesHostSynthesis() {
  DispatchPtr project = GetProject();
  if (!project) return false;
  DispatchPtr synthesizer = ModuleObject("EditVHDL.DLL", "GetEditVHDLSynthesizer");
  if (!synthesizer) return true;  // no host service: the name is not Quartus's
  const std::string name =
      Call(synthesizer, dispid::synthesizer::GetProjectSynthesizer, project).AsText();
  return !SameText(name, kQuartusSynthesizer);
}

// With no runner the sink is empty. Otherwise the lambda holds its own copy of the runner pointer
// and forwards each item to AddSummaryItem.
TSummaryItemSink TFlowStage_Altera_Abstract::SummarySink(const DispatchPtr& runner) {
  if (!runner) return {};
  return [runner](const std::string& category, const std::string& item, const std::string& value,
                  const std::string& source) {
    Call(runner, dispid::runner::AddSummaryItem, category, item, value, source);
  };
}

// Gathers every macro's value first, then scans the trimmed text once. Each recognised macro name
// is replaced, and the text between macros is passed through.
std::string TFlowStage_Altera_Abstract::ExpandMacros(const std::string& text, TLineSyntax syntax) {
  std::string familyName;
  std::string deviceName;
  std::string optimizationFlag;
  std::string configSchemeFlag;
  std::string configDeviceFlag;
  // Without a driver, the family, device and three flag values stay empty.
  if (FDriver != nullptr) {
    familyName = Call(FDriver, dispid::info::GetFamilyName).AsText();
    const DispatchPtr family = KnownFamily(familyName);
    // When the manager knows the family, the vendor's name for it replaces the host's name.
    if (family) familyName = FamilyParameter(family, "NameUsedByVendor", familyName.c_str());
    deviceName = Call(FDriver, dispid::info::GetDeviceName).AsText();
    // One trailing 'N' is dropped from the device name: "ABC8N" becomes "ABC8".
    if (!deviceName.empty() && deviceName.back() == 'N') deviceName.pop_back();
    // For an unknown family, FamilyParameter returns empty text here, not the cyclone default.
    optimizationFlag =
        FamilyParameter(family, "OptimizationFlag", "cyclone_optimization_technique");
    configSchemeFlag =
        FamilyParameter(family, "ConfigurationSchemeFlag", "cyclone_configuration_scheme");
    configDeviceFlag =
        FamilyParameter(family, "ConfigurationDeviceFlag", "cyclone_configuration_device");
  }
  std::string projectName;
  const std::string baseName = ProjectName();
  std::string userId;
  // The project name comes from the project file's stem; baseName comes from the base path, and
  // the two can differ.
  if (DispatchPtr project = GetProject()) {
    projectName = fs::path(Call(project, dispid::project::GetFileName).AsText()).stem().string();
    // Strips a leading "$" and then a leading "0x", each at most once: "$0x12AB" gives "12AB".
    userId =
        WithoutPrefix(WithoutPrefix(Call(project, dispid::project::GetUserID).AsText(), "$"), "0x");
  }
  std::string lmf;
  if (DispatchPtr client = HostClient())
    lmf =
        IncludeTrailingPathDelimiter(Call(client, dispid::client::GetInstallationFolder).AsText()) +
        "EDIF/Zephra.LMF";
  // Backslashes become forward slashes, so "C:\Tools\" becomes "C:/Tools/".
  for (char& c : lmf)
    if (c == '\\') c = '/';
  std::string addTimeQuestFile;
  // With an empty version, the check is skipped and addTimeQuestFile stays empty.
  if (!FQuartusVersion.empty()) {
    // The leading major.minor number: a release such as 13.1.0 is no single decimal number.
    const std::optional<double> number = QuartusMajorMinor(FQuartusVersion);
    // A version with no leading number throws DISP_E_TYPEMISMATCH, so nothing is expanded.
    if (!number)
      throw OleError(DISP_E_TYPEMISMATCH,
                     "'" + FQuartusVersion + "' is not a valid Quartus version number");
    // For 5.1 and below the macro becomes "#"; for 6.0 and above it stays empty and the line is
    // kept.
    if (*number <= 5.1) addTimeQuestFile = "#";
  }

  // Names are data, quoted where they land; the other macros are pieces of the script itself
  // (a "#" that comments a line out, the family's assignment names).
  struct TMacro {
    const char* Name;
    // A reference to the locals above, so the table is valid only inside this call.
    const std::string& Value;
    bool IsName;
  };
  // A named empty string, because Value is a reference and needs an object that lives as long as
  // the table.
  const std::string empty;
  const std::string pldFlow = PLDFlow ? "1" : "0";
  const TMacro macros[] = {
      {".ReplaceDeviceFamilyName", familyName, true},
      {".ReplaceDeviceName", deviceName, true},
      {".ReplaceProjectName", projectName, true},
      // The name the stages give the build's files (the base path's), for scripts that must
      // name those files letter for letter.
      {".ReplaceBaseName", baseName, true},
      {".ReplaceLMF", lmf, true},
      {".ReplaceUserID", userId, true},
      // Which shortened form the scripts would want is not settled: none is given.
      {".ReplaceShortUserID", empty, true},
      {".ReplaceEnablePLDFlow", pldFlow, false},
      {".ReplaceOptimizationFlag", optimizationFlag, false},
      {".ReplaceConfigSchemeFlag", configSchemeFlag, false},
      {".ReplaceConfigDeviceFlag", configDeviceFlag, false},
      {".ReplaceAddTimeQuestFile", addTimeQuestFile, false},
  };
  // Matching runs on an uppercased copy, so macro names match in any case. Replacements and plain
  // text are taken from the trimmed original, so their case is kept.
  const std::string in = Trim(text);
  const std::string upper = UpperCase(in);
  TLineQuoter out(syntax);
  // Start of the plain text that has not been written to out yet.
  size_t plain = 0;
  for (size_t at = 0; at < in.size();) {
    const TMacro* found = nullptr;
    // Only a '.' can start a macro, and the first entry in table order that matches wins.
    if (in[at] == '.')
      for (const TMacro& m : macros)
        if (upper.compare(at, std::strlen(m.Name), UpperCase(m.Name)) == 0) {
          found = &m;
          break;
        }
    // An unmatched character stays in the pending plain run.
    if (found == nullptr) {
      ++at;
      continue;
    }
    // The plain text before the macro is written first, keeping the order of the output.
    out.Code(std::string_view(in).substr(plain, at - plain));
    if (found->IsName)
      out.Data(found->Value);
    else
      out.Code(found->Value);
    // For "set .ReplaceDeviceName x", this writes "set " as code and the device name as data; " x"
    // is written at the end.
    at += std::strlen(found->Name);
    plain = at;
  }
  // Writes the rest after the last macro, or the whole text when there was none.
  out.Code(std::string_view(in).substr(plain));
  return out.Text();
}

// ---- translate

TFlowStage_Altera_MakeScriptFile::TFlowStage_Altera_MakeScriptFile(IDispatch* driver, bool pldFlow)
    : TFlowStage_Altera_MakeScriptFile(driver, pldFlow, ListedQuartusVersion()) {}

// Translate has no input extension. Its output is the project extension with "_orig", such as
// ".qpf_orig", and it runs Quartus_sh.
TFlowStage_Altera_MakeScriptFile::TFlowStage_Altera_MakeScriptFile(IDispatch* driver, bool pldFlow,
                                                                   const std::string& version)
    : TFlowStage_Altera_Abstract(version, "", ProjectExtensionFor(version) + "_orig", "",
                                 "Translate Design", "&Translate Design",
                                 "Create project and translate options", "Quartus_sh", driver),
      ProjectExtension(ProjectExtensionFor(version)) {
  // ExpandMacros reads PLDFlow for .ReplaceEnablePLDFlow as "1" or "0".
  PLDFlow = pldFlow;
  // ConstraintFileName uses this extension.
  FConstraintsExt = ".TCL";
}

// With host synthesis, it writes the constraints, removes the old project file and runs the tool.
// Otherwise it only checks files that Quartus's own flow made.
TFlowRunResult TFlowStage_Altera_MakeScriptFile::Execute(const DispatchPtr& /*runner*/) {
  const std::string projectFile = ChangeFileExt(OutputFileName(), ProjectExtension);
  if (UsesHostSynthesis()) {
    MakeConstraintFile();
    DeleteFile(projectFile);
    return RunVendorWork();
  }
  // The project file is checked before the output, so a missing project file fails even when the
  // output exists.
  if (!FileExists(projectFile)) {
    ReportError("Project File: " + projectFile + " missing.");
    return eFlowRun_Failure;
  }
  // An existing output counts as success without running anything.
  if (FileExists(OutputFileName())) {
    ReportInfo("Skipping " + StageName() + " phase.");
    return eFlowRun_Success;
  }
  ReportError("Output File: " + OutputFileName() + " missing.");
  return eFlowRun_Failure;
}

// With base "D:/p/top.vhd", this gives "D:/p/top_UserConstraints.TCL".
std::string TFlowStage_Altera_MakeScriptFile::ConstraintFileName() {
  return ChangeFileExt(FBasePath, "_UserConstraints" + FConstraintsExt);
}

// ---- map

TFlowStage_Altera_QuartusMap::TFlowStage_Altera_QuartusMap(IDispatch* driver)
    : TFlowStage_Altera_QuartusMap(driver, ListedQuartusVersion()) {}

// Map's input extension is translate's output extension, which ties the two stages' files
// together.
TFlowStage_Altera_QuartusMap::TFlowStage_Altera_QuartusMap(IDispatch* driver,
                                                           const std::string& version)
    : TFlowStage_Altera_Abstract(version, ProjectExtensionFor(version) + "_orig",
                                 MapOutputExt(version), ".MAP.RPT", "Map Design", "&Map Design",
                                 "Map Design To Vendor Primitives", "Quartus_Map", driver),
      ProjectExtension(ProjectExtensionFor(version)) {}

// With host synthesis, the tool runs. Otherwise an existing output counts as success and a missing
// one as failure.
TFlowRunResult TFlowStage_Altera_QuartusMap::Execute(const DispatchPtr& /*runner*/) {
  if (UsesHostSynthesis()) return RunVendorWork();
  const std::string output = ActualFileName(OutputFileName());
  if (FileExists(output)) {
    // Opened for writing and closed unchanged, as the tool's own check does.
    std::fstream touch(output, std::ios::in | std::ios::out | std::ios::binary);
    touch.close();
    ReportInfo("Skipping " + StageName() + " phase.");
    return eFlowRun_Success;
  }
  ReportError("File " + OutputFileName() + " does not exist.");
  return eFlowRun_Failure;
}

// When Quartus synthesizes, map copies the state of its dependency named "Translate Design". It
// returns true only when that state changed; with no such dependency, nothing changes.
bool TFlowStage_Altera_QuartusMap::UpdateFlowState() {
  if (UsesHostSynthesis()) return TFlowStage_Altera_Abstract::UpdateFlowState();
  const TProcessFlowState before = FFlowState;
  for (const DispatchPtr& dependency : Dependencies()) {
    // The dependency is found by its stage name, without regard to case, and only through its
    // dispatch interface.
    if (!SameText(Call(dependency, dispid::flow::StageName).AsText(), "Translate Design")) continue;
    FFlowState = static_cast<TProcessFlowState>(Call(dependency, dispid::flow::FlowState).AsInt());
    break;
  }
  return FFlowState != before;
}

// ---- fit

TFlowStage_Altera_QuartusFit::TFlowStage_Altera_QuartusFit(IDispatch* driver)
    : TFlowStage_Altera_QuartusFit(driver, ListedQuartusVersion()) {}

TFlowStage_Altera_QuartusFit::TFlowStage_Altera_QuartusFit(IDispatch* driver,
                                                           const std::string& version)
    : TFlowStage_Altera_Abstract(version, MapOutputExt(version), FitOutputExt(version), ".FIT.RPT",
                                 "Place and Route", "&Place and Route", "Place & Route",
                                 "Quartus_Fit", driver) {}

// The old report is deleted first, so the summary reads only this run's report. The summary is
// read whenever the report exists, whatever the result.
TFlowRunResult TFlowStage_Altera_QuartusFit::Execute(const DispatchPtr& runner) {
  const std::string report = ChangeFileExt(FBasePath, ".Fit.Rpt");
  DeleteFile(report);
  const TFlowRunResult result = RunVendorWork();
  if (const std::string written = ActualFileName(report); FileExists(written))
    FitterSummary(written, SummarySink(runner));
  return result;
}

// ---- timing analysis

TFlowStage_Altera_QuartusTan::TFlowStage_Altera_QuartusTan(
    IDispatch* driver, TFlowStage_Altera_MakeScriptFile* makeScript)
    : TFlowStage_Altera_QuartusTan(driver, makeScript, ListedQuartusVersion()) {}

// makeScript is kept as a plain pointer; it is only read for its options.
TFlowStage_Altera_QuartusTan::TFlowStage_Altera_QuartusTan(
    IDispatch* driver, TFlowStage_Altera_MakeScriptFile* makeScript, const std::string& version)
    : TFlowStage_Altera_Abstract(version, FitOutputExt(version), ".TAN.RPT", ".TAN.RPT",
                                 "Timing Analysis", "Timing &Analysis", "Timing Analysis",
                                 "Quartus_Tan", driver),
      FMakeScriptFile_Stage(makeScript) {}

// True for three named families, for versions above 10, or when the translate stage's TimeQuest
// option is "True".
bool TFlowStage_Altera_QuartusTan::UseTimeQuest() {
  if (FDriver != nullptr) {
    const std::string family = Call(FDriver, dispid::info::GetFamilyName).AsText();
    for (const char* name : {"ArriaGX", "Cyclone4E", "Cyclone4GX"})
      if (SameText(family, name)) return true;
  }
  return QuartusNumber() > 10 ||
         OptionIsTrue(FMakeScriptFile_Stage, "Use TimeQuest Timing Analyzer");
}

// FOutputExtension holds the ".TAN.RPT" given at construction.
std::string TFlowStage_Altera_QuartusTan::GetOutputExtension() {
  return UseTimeQuest() ? ".STA.RPT" : FOutputExtension;
}

// For project "top", the argument is the quoted name plus --sdc= and the quoted "top_sta.sdc".
std::string TFlowStage_Altera_QuartusTan::BuildParameters() {
  const std::string name = QuoteArgument(ProjectName());
  return UseTimeQuest() ? name + " --sdc=" + QuoteArgument(ProjectName() + "_sta.sdc") : name;
}

// A missing option also makes the stage not runnable; "True" is matched without regard to case.
bool TFlowStage_Altera_QuartusTan::CanRun() {
  const TFPGAOption_Abstract* skip = Options->GetOption("Skip Timing Analysis");
  return skip != nullptr && !SameText(skip->GetValue(), "True");
}

// The state is refreshed after the base records the new project path.
void TFlowStage_Altera_QuartusTan::ProjectChanged(const std::string& projectPath) {
  TFlowStage_Altera_Abstract::ProjectChanged(projectPath);
  UpdateFlowState();
}

TFlowRunResult TFlowStage_Altera_QuartusTan::Execute(const DispatchPtr& runner) {
  // A stage that cannot run reports success without doing any work.
  if (!CanRun()) return eFlowRun_Success;
  std::string report = ChangeFileExt(FBasePath, ".tan.rpt");
  const bool timeQuest = UseTimeQuest();
  // The tool name, path and report extensions switch to TimeQuest and stay switched for this
  // object's later calls.
  if (timeQuest) {
    ApplicationName = "Quartus_Sta";
    ApplicationPath = morvel::ToolPath("Altera", "Quartus_Sta");
    report = ChangeFileExt(FBasePath, ".sta.rpt");
    FReportExtensions = {".STA.RPT"};
  }
  // The stale report is deleted before the run. The summary routines below are called whether or
  // not a report was written.
  DeleteFile(report);
  const TFlowRunResult result = RunVendorWork();
  const std::string written = ActualFileName(report);
  if (timeQuest)
    TimeQuestSummary(written, QuartusNumber(), SummarySink(runner));
  else
    ClassicTimingSummary(written, SummarySink(runner));
  return result;
}

// ---- assembler

TFlowStage_Altera_QuartusAsm::TFlowStage_Altera_QuartusAsm(
    IDispatch* driver, TFlowStage_Altera_MakeScriptFile* makeScript)
    : TFlowStage_Altera_QuartusAsm(driver, makeScript, ListedQuartusVersion()) {}

TFlowStage_Altera_QuartusAsm::TFlowStage_Altera_QuartusAsm(
    IDispatch* driver, TFlowStage_Altera_MakeScriptFile* makeScript, const std::string& version)
    : TFlowStage_Altera_Abstract(version, FitOutputExt(version), ".RBF", ".ASM.RPT",
                                 "Make BIT File", "&Make BIT File",
                                 "Generate RBF file for programming FPGA", "Quartus_Asm", driver),
      FMakeScriptFile_Stage(makeScript) {}

// For "top", this gives the quoted name followed by ON_CHIP_BITSTREAM_DECOMPRESSION=ON or OFF, per
// FCompressBitstream.
std::string TFlowStage_Altera_QuartusAsm::BuildParameters() {
  return QuoteArgument(ProjectName()) +
         " --set=ON_CHIP_BITSTREAM_DECOMPRESSION=" + (FCompressBitstream ? "ON" : "OFF");
}

// Without compression, the tool runs once. With compression, a compressed run is followed by a
// plain run.
TFlowRunResult TFlowStage_Altera_QuartusAsm::Execute(const DispatchPtr& /*runner*/) {
  if (!OptionIsTrue(FMakeScriptFile_Stage, "On-Chip Bitstream Compression")) {
    FCompressBitstream = false;
    return RunVendorWork();
  }
  // For output "top.RBF", the compressed copy is "top_cpb.RBF" and the backup is "top_cpb.~.RBF".
  const std::string output = OutputFileName();
  const std::string compressed = ChangeFileExt(output, "_cpb.RBF");
  const std::string backup = ChangeFileExt(output, "_cpb.~.RBF");
  FCompressBitstream = true;
  // The previous compressed file becomes the backup; if there is none, nothing happens.
  MoveReplacing(compressed, backup);
  TFlowRunResult result = RunVendorWork();
  // The compressed output gets its _cpb name even after a failed run, as long as the file exists.
  MoveReplacing(output, compressed);
  if (result == eFlowRun_Success) {
    FCompressBitstream = false;
    result = RunVendorWork();
  }
  // Reset so later command lines default to OFF, whichever way the run ended.
  FCompressBitstream = false;
  return result;
}

// ---- the flow

TProcessFlow_AlteraFPGA::TProcessFlow_AlteraFPGA(IDispatch* driver)
    : TProcessFlowCategory("Build", "&Build", "Build Raw Bit File", "EDIF Files", "Raw Bit File") {
  BeginConstruction();
  // Each stage reads the listed Quartus version on its own.
  ComPtr<TFlowStage_Altera_MakeScriptFile> translate(
      new TFlowStage_Altera_MakeScriptFile(driver, false));
  ComPtr<TFlowStage_Altera_QuartusMap> map(new TFlowStage_Altera_QuartusMap(driver));
  ComPtr<TFlowStage_Altera_QuartusFit> fit(new TFlowStage_Altera_QuartusFit(driver));
  // Timing and assembler get the translate stage directly to read its options.
  ComPtr<TFlowStage_Altera_QuartusTan> timing(
      new TFlowStage_Altera_QuartusTan(driver, translate.Get()));
  ComPtr<TFlowStage_Altera_QuartusAsm> assembler(
      new TFlowStage_Altera_QuartusAsm(driver, translate.Get()));
  // Links and children are given as dispatch pointers, as the flow's interfaces expect.
  const auto d = [](auto& stage) { return DispatchPtr(stage->AsDispatch()); };
  // A chain from translate to map to fit to timing to assembler, where each stage depends only on
  // the one before it.
  map->AddDependency(d(translate));
  fit->AddDependency(d(map));
  timing->AddDependency(d(fit));
  assembler->AddDependency(d(timing));
  // Children are added in dependency order.
  AddChildStage(d(translate));
  AddChildStage(d(map));
  AddChildStage(d(fit));
  AddChildStage(d(timing));
  AddChildStage(d(assembler));
  EndConstruction();
}

}  // namespace morvel
