// The Quartus tool stand-ins run as processes on a copy of the sample project, driven the way
// the build flow drives them: the script and command line made from the option definitions,
// the constraint documents collected beside the output path, one tool after the other, the
// report readers on their reports and a simulated device programmed with their raw bit file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/ProjectFile.h"
#include "host/ChainTestSupport.h"
#include "jtag/ConfigStream.h"
#include "jtag/PinDesign.h"
#include "jtag/SimulatedChain.h"
#include "plugin/data/Catalogue.h"
#include "plugin/flow/ConsoleApplication.h"
#include "plugin/flow/QuartusReports.h"
#include "plugin/options/FPGAOptions.h"
#include "plugin/pins/PinSets.h"
#include "sdk/Strings.h"
#include "support/TclShell.h"
#include "support/TempDir.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;
namespace jtag = host::jtag;
using testing::TclShellInstalled;

const fs::path kStage = MORVEL_STAGE_DIR;
constexpr const char* kTranslateSection = "Translate DesignQuartus_sh";

// Reads the whole file in binary mode, so CR LF pairs stay as written. A file that cannot be
// opened gives an empty string rather than an error.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the same bytes as ReadText, as unsigned values. The raw bit file tests use this to parse
// headers and to compare files byte for byte.
std::vector<uint8_t> ReadBytes(const fs::path& file) {
  const std::string text = ReadText(file);
  return {text.begin(), text.end()};
}

// Returns the lines trimmed at both ends, with blank lines dropped. The ignore list and both pin
// files are read this way, so indentation never matters to their parsers.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!Trim(line).empty()) lines.push_back(Trim(line));
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The file of that name in the folder, spelled exactly so: the tools on a case-sensitive file
// system find nothing else, so neither does a test. Empty when there is none.
fs::path FindFile(const fs::path& folder, const std::string& name) {
  // The error_code overload makes a folder that does not exist yet give an empty path instead of
  // throwing. Tests can then ask for output before a tool has run.
  std::error_code ec;
  return fs::exists(folder / name, ec) ? folder / name : fs::path();
}

// Replaces every occurrence regardless of case. Each search runs on an upper-cased copy of the
// text and the edit is made in the original. Example: ".replaceBaseName.tcl" with
// ".ReplaceBaseName" → "counter" gives "counter.tcl". pos then skips past the inserted text, so a
// replacement that contains the search text is not replaced again.
std::string ReplaceText(std::string text, const std::string& from, const std::string& to) {
  const std::string upperFrom = UpperCase(from);
  for (size_t pos = 0; (pos = UpperCase(text).find(upperFrom, pos)) != std::string::npos;) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// What the build flow's vendor stage makes of one output line.
enum class TLineKind { Plain, Info, Warning, Error };

// The ignore list is checked first, anywhere in the line and in any case; a match makes the line
// Plain whatever its prefix. Otherwise only the prefix of the trimmed line counts. "  Info
// (332146): x" gives Info, "Critical Warning (169085): y" gives Warning, and text with no known
// prefix stays Plain.
TLineKind Classify(const std::string& line, const std::vector<std::string>& ignored) {
  const std::string upper = UpperCase(line);
  for (const std::string& fragment : ignored)
    if (Contains(upper, UpperCase(fragment))) return TLineKind::Plain;
  const std::string t = UpperCase(Trim(line));
  if (t.starts_with("ERROR")) return TLineKind::Error;
  if (t.starts_with("WARNING") || t.starts_with("CRITICAL WARNING")) return TLineKind::Warning;
  if (t.starts_with("INFO")) return TLineKind::Info;
  return TLineKind::Plain;
}

const std::vector<std::string>& IgnoredFragments() {
  // A function-local static, so the list is read once per test process. If the file is missing the
  // list is empty and no line is ignored.
  static const std::vector<std::string> lines =
      ReadLines(kStage / "System/FPGAMessagesToIgnore.txt");
  return lines;
}

// One tool run through the plug-in's console runner: its lines as the host receives them.
struct TRun {
  // The value the console runner's Execute returned. Tests expect 0 on success, 2 for a bad
  // command line and 3 when a design or project error stops the tool.
  uint32_t ExitCode = 0;
  // One entry for each line the line callback delivered, in order. Output that ends in CR LF
  // leaves a final empty entry.
  std::vector<std::string> Lines;
  int Updates = 0;

  // Joins the lines with "\n". Used for substring checks and to show the whole output when an
  // expectation fails.
  std::string Text() const {
    std::string text;
    for (const std::string& l : Lines) text += l + "\n";
    return text;
  }
  // Classifies each line against the shared ignore list and keeps only those of the requested
  // kind, so ignored lines never count as errors or warnings.
  std::vector<std::string> Of(TLineKind kind) const {
    std::vector<std::string> found;
    for (const std::string& l : Lines)
      if (Classify(l, IgnoredFragments()) == kind) found.push_back(l);
    return found;
  }
};

// Runs kStage/Quartus/bin/quartus_<tool> with the given parameters and working folder, collecting
// lines and update calls into a TRun. When extra variables are given, the environment block is
// rebuilt as NUL-separated entries: the whole current environ first, then the extras. With no
// extras the block stays empty.
TRun RunTool(const std::string& tool, const std::string& parameters, const fs::path& folder,
             const std::vector<std::string>& environment = {}) {
  TRun run;
  std::string env;
  if (!environment.empty()) {
    for (char** e = environ; *e != nullptr; ++e) (env += *e) += '\0';
    for (const std::string& e : environment) (env += e) += '\0';
  }
  TConsoleAppWrapper runner((kStage / "Quartus/bin" / ("quartus_" + tool)).string(), parameters,
                            env, folder.string(),
                            [&](const std::string& l) { run.Lines.push_back(l); },
                            [&](const std::string&) { ++run.Updates; }, true, [] {});
  run.ExitCode = runner.Execute(120, false);
  return run;
}

// The macro values the translate stage gives for the sample project on the built-in board's
// first device with Quartus 13.1.
std::string ExpandMacros(const std::string& line) {
  // Each macro is replaced case-insensitively, in table order, after the line is trimmed. Macros
  // with an empty value are removed outright. A script line naming .ReplaceBaseName_sta.sdc
  // becomes counter_sta.sdc, which is the file the timing analyzer is later pointed at.
  static const std::pair<const char*, const char*> kMacros[] = {
      {".ReplaceDeviceFamilyName", "Stratix V"},
      {".ReplaceDeviceName", "5SGXEA7N2F45C2"},
      {".ReplaceProjectName", "Counter"},
      {".ReplaceBaseName", "counter"},
      {".ReplaceLMF", "/opt/host/EDIF/Zephra.LMF"},
      {".ReplaceUserID", "00C0FFEE"},
      {".ReplaceShortUserID", ""},
      {".ReplaceEnablePLDFlow", "0"},
      {".ReplaceOptimizationFlag", "cyclone_optimization_technique"},
      {".ReplaceConfigSchemeFlag", "cyclone_configuration_scheme"},
      {".ReplaceConfigDeviceFlag", "cyclone_configuration_device"},
      {".ReplaceAddTimeQuestFile", ""},
  };
  std::string text = Trim(line);
  for (const auto& [macro, value] : kMacros) text = ReplaceText(text, macro, value);
  return text;
}

// A copy of the sample project in a folder of its own, with what the build flow does before
// each tool: the translate stage's script, command line and collected constraint documents.
class TSampleProject {
 public:
  // Every instance copies the sample tree into a new temporary folder, so a test case can spoil
  // its copy without touching any other case or the shared build.
  TSampleProject() {
    fs::copy(kStage / "Examples/Counter", FDir.Path(), fs::copy_options::recursive);
    Reload();
  }

  // Output and Name are derived from the loaded OutputPath, so the project must be reloaded after
  // the project file changes. SetOption does this itself; tests that edit documents call it
  // explicitly.
  void Reload() { FProject = host::LoadProjectFile(FDir / "Counter.PrjFpg"); }
  const fs::path& Folder() const { return FDir.Path(); }
  // The folder of the project's output path. Every tool runs there, and all generated files are
  // looked up there.
  fs::path Output() const { return fs::path(FProject.OutputPath).parent_path(); }
  // The stem of the output path, "counter" for the sample. It names the project on each tool's
  // command line and prefixes the constraint and SDC file names.
  std::string Name() const { return fs::path(FProject.OutputPath).stem().string(); }
  fs::path Find(const std::string& name) const { return FindFile(Output(), name); }

  // Stores one option in the translate section of the project file, then reloads, so the next
  // Options() or PrepareTranslate sees the new value.
  void SetOption(const std::string& name, const std::string& value) {
    host::EditProjectFile(FDir / "Counter.PrjFpg",
                          {{host::OptionsSection(kTranslateSection), name, value}});
    Reload();
  }
  // Rewrites a document in the project folder (not the output folder) with the result of change.
  // Binary mode with truncation writes the text back exactly as produced.
  void Edit(const std::string& document,
            const std::function<std::string(const std::string&)>& change) {
    const fs::path file = FDir / document;
    const std::string text = change(ReadText(file));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

  // The translate stage's options as the project stores them.
  std::unique_ptr<TFPGAOptions> Options() const {
    // The device and tool version are fixed to the sample's. Defaults come from the Quartus option
    // definitions, then each value stored in the translate section is applied on top. Stored names
    // with no definition, and other sections, are skipped. WasLoaded marks the option as coming
    // from the project.
    auto options = std::make_unique<TFPGAOptions>("5SGXEA7N2F45C2N", "13.1.0");
    options->LoadOptions((kStage / "System/DefaultOptions_Quartus.xml").string());
    for (const auto& [section, name, value] : FProject.Options) {
      TFPGAOption_Abstract* option = options->GetOption(name);
      if (!SameText(section, kTranslateSection) || option == nullptr) continue;
      option->SetValue(value);
      option->WasLoaded = true;
    }
    return options;
  }

  // Writes the script and the collected constraints; answers quartus_sh's parameters.
  std::string PrepareTranslate() const {
    // GetLines with true yields the script lines and with false the command-line pieces, both from
    // the same options, device and tool. Each piece gets a leading space, so the result is like "
    // -t counter.tcl". The output folder is created before any file in it is opened.
    const auto options = Options();
    TFPGAStringList script;
    TFPGAStringList pieces;
    options->GetLines(true, script, options->Device(), options->Tool());
    options->GetLines(false, pieces, options->Device(), options->Tool());
    fs::create_directories(Output());
    std::ofstream out(Output() / ExpandMacros(options->Commands_Filename));
    for (const std::string& line : script) out << ExpandMacros(line) << "\n";
    std::string parameters;
    for (const std::string& piece : pieces) parameters += " " + ExpandMacros(piece);
    // Every project document with a .TCL extension, in any case, is appended in document order
    // into <Name>_UserConstraints.TCL, which the script sources. All three streams close when this
    // function returns, so the files are complete before a tool is started.
    std::ofstream constraints(Output() / (Name() + "_UserConstraints.TCL"));
    for (const fs::path& document : FProject.Documents)
      if (SameText(document.extension().string(), ".TCL")) constraints << ReadText(document);
    return parameters;
  }

  // quartus_sh gets the prepared parameters. Every other tool gets the project name followed by
  // extra, so extra must begin with a space, as in " --sdc=counter_sta.sdc".
  TRun Translate() const { return RunTool("sh", PrepareTranslate(), Output()); }
  TRun Run(const std::string& tool, const std::string& extra = "",
           const std::vector<std::string>& environment = {}) const {
    return RunTool(tool, Name() + extra, Output(), environment);
  }

 private:
  testing::TempDir FDir;
  host::ProjectData FProject;
};

// One summary row as the report readers deliver it. The defaulted equality lets whole vectors be
// compared with EXPECT_EQ.
struct TItem {
  std::string Item;
  std::string Value;
  bool operator==(const TItem&) const = default;
};

// Lets gtest print a mismatching row as {"item", "value"} instead of raw bytes.
void PrintTo(const TItem& i, std::ostream* os) {
  *os << "{\"" << i.Item << "\", \"" << i.Value << "\"}";
}

// Hands the reader a sink that keeps only the item and value arguments, in call order. The first
// and fourth arguments are dropped, so the tests compare only names and figures.
std::vector<TItem> Collect(const std::function<void(const TSummaryItemSink&)>& read) {
  std::vector<TItem> items;
  read([&](const std::string&, const std::string& item, const std::string& value,
           const std::string&) {
    items.push_back({item, value});
  });
  return items;
}

// Fitter item names keep their cell's padding, which says nothing of the figures.
std::vector<TItem> TrimmedNames(std::vector<TItem> items) {
  // Only the names are trimmed. The values keep their padding, as the expected tables spell it.
  for (TItem& i : items) i.Item = Trim(i.Item);
  return items;
}

// ---- The sample project built once, tool by tool -----------------------------------------------

class QuartusSampleBuild : public ::testing::Test {
 protected:
  // State shared by every test of the suite. Runs maps a tool name to its run. Compressed keeps
  // the raw bit file of the compressed assembler pass, because the uncompressed pass that follows
  // overwrites counter.rbf.
  struct TBuild {
    TSampleProject Project;
    std::string Parameters;
    std::map<std::string, TRun> Runs;
    std::vector<uint8_t> Compressed;
  };

  // Runs once for the whole suite. The tools run in flow order (sh, map, fit, sta, tan, asm),
  // because each refuses to run before the one it depends on. When tclsh is missing FBuild stays
  // null, and SetUp skips every test. The timing analyzer is pointed at the SDC file the script
  // writes.
  static void SetUpTestSuite() {
    if (!TclShellInstalled()) return;
    FBuild = std::make_unique<TBuild>();
    TBuild& b = *FBuild;
    b.Parameters = b.Project.PrepareTranslate();
    b.Runs["sh"] = RunTool("sh", b.Parameters, b.Project.Output());
    b.Runs["map"] = b.Project.Run("map");
    b.Runs["fit"] = b.Project.Run("fit");
    b.Runs["sta"] = b.Project.Run("sta", " --sdc=" + b.Project.Name() + "_sta.sdc");
    b.Runs["tan"] = b.Project.Run("tan");
    // The assembler's two passes of a compressed build: the compressed file is kept aside.
    b.Runs["asm-on"] = b.Project.Run("asm", " --set=ON_CHIP_BITSTREAM_DECOMPRESSION=ON");
    // If the compressed pass wrote no counter.rbf, Compressed stays empty, and the raw bit file
    // test then fails on its header read.
    if (const fs::path rbf = b.Project.Find("counter.rbf"); !rbf.empty())
      b.Compressed = ReadBytes(rbf);
    // The OFF pass runs last, so the counter.rbf that later tests read is the uncompressed file.
    // Runs["asm"] is this run, not the ON pass.
    b.Runs["asm"] = b.Project.Run("asm", " --set=ON_CHIP_BITSTREAM_DECOMPRESSION=OFF");
  }
  // Releasing the build also releases the project copy and its temporary folder.
  static void TearDownTestSuite() { FBuild.reset(); }

  void SetUp() override {
    if (!FBuild) GTEST_SKIP() << "tclsh is not installed (./bootstrap installs the tcl package)";
  }

  static TBuild& Build() { return *FBuild; }
  // The path of a file in the shared build's output folder, or an empty path if no tool wrote it.
  static fs::path Output(const std::string& name) { return Build().Project.Find(name); }

 private:
  static inline std::unique_ptr<TBuild> FBuild;
};

TEST_F(QuartusSampleBuild, OptionDefinitionsMakeTheScriptAndCommandLine) {
  // The whole command line comes from the option definitions: one piece, with its leading space,
  // naming the expanded script file.
  EXPECT_EQ(Build().Parameters, " -t counter.tcl");
  const auto options = Build().Project.Options();
  // ASSERT stops the test before GetValue could be called through a null option.
  for (const char* name : {"Use TimeQuest Timing Analyzer", "On-Chip Bitstream Compression"})
    ASSERT_NE(options->GetOption(name), nullptr) << name;
  EXPECT_EQ(options->GetOption("Use TimeQuest Timing Analyzer")->GetValue(), "True")
      << "the flow compares the value with True";
  EXPECT_EQ(options->GetOption("On-Chip Bitstream Compression")->GetValue(), "False");
  // Classic timing analysis has its own definitions file, so its default is checked on a separate
  // options object.
  TFPGAOptions timing("5SGXEA7N2F45C2N", "13.1.0");
  timing.LoadOptions((kStage / "System/DefaultOptions_Quartus_Tan.xml").string());
  ASSERT_NE(timing.GetOption("Skip Timing Analysis"), nullptr);
  EXPECT_EQ(timing.GetOption("Skip Timing Analysis")->GetValue(), "False");

  const std::string script = ReadText(Output("counter.tcl"));
  // Substring checks, so indentation and text around each line are allowed. The sdc line has a
  // leading space and the source line has no newline for that reason.
  for (const char* line :
       {"project_new -overwrite counter\n", "set_global_assignment -name FAMILY \"Stratix V\"\n",
        "set_global_assignment -name DEVICE 5SGXEA7N2F45C2\n",
        "set_global_assignment -name TOP_LEVEL_ENTITY counter\n",
        "add_design_files {../counter.vhd}\n", "set_user_code \"00C0FFEE\"\n",
        "set_global_assignment -name USE_TIMEQUEST_TIMING_ANALYZER ON\n",
        "set_global_assignment -name ON_CHIP_BITSTREAM_DECOMPRESSION OFF\n",
        "source counter_UserConstraints.TCL", " write_timing_constraints counter_sta.sdc\n",
        "file copy -force counter.qpf counter.qpf_orig\n"})
    EXPECT_TRUE(Contains(script, line)) << line;
  EXPECT_FALSE(Contains(script, "//")) << "comments are stripped";
  EXPECT_FALSE(Contains(script, ".Replace")) << "every macro is expanded";
}

TEST_F(QuartusSampleBuild, TheScriptMakesTheProjectTheConstraintsAndTheTranslateOutput) {
  // Asserted first: if translate failed, none of the project files below would exist.
  ASSERT_EQ(Build().Runs["sh"].ExitCode, 0u) << Build().Runs["sh"].Text();
  EXPECT_FALSE(Output("counter.qpf_orig").empty()) << "the translate stage's output";
  const std::string qsf = ReadText(Output("counter.qsf"));
  for (const char* line :
       {"set_global_assignment -name FAMILY \"Stratix V\"\n",
        "set_global_assignment -name DEVICE 5SGXEA7N2F45C2\n",
        "set_global_assignment -name VHDL_FILE ../counter.vhd\n",
        "set_global_assignment -name STRATIX_JTAG_USER_CODE 00C0FFEE\n",
        "set_global_assignment -name SDC_FILE counter_sta.sdc\n",
        "set_location_assignment PIN_AF7 -to clk\n",
        "set_location_assignment PIN_AM31 -to led[3]\n",
        "set_instance_assignment -name IO_STANDARD \"2.5 V\" -to led[*]\n",
        "set_global_assignment -name FMAX_REQUIREMENT \"100 MHz\" -section_id clk\n",
        "set_instance_assignment -name CLOCK_SETTINGS clk -to clk\n"})
    EXPECT_TRUE(Contains(qsf, line)) << line;
  // A period of 10.000 ns is the 100 MHz FMAX requirement above: 1 / 100 MHz = 10 ns.
  EXPECT_TRUE(Contains(ReadText(Output("counter_sta.sdc")),
                       "create_clock -name {clk} -period 10.000 [get_ports {clk}]\n"));
}

TEST_F(QuartusSampleBuild, EveryToolWritesItsOutputAndOnlyClassifiedLines) {
  // asm appears twice, so both its raw bit file and its report are checked. Each tool's run is
  // looked up by name.
  const std::pair<const char*, const char*> outputs[] = {
      {"sh", "counter.qpf_orig"}, {"map", "counter.map.rpt"}, {"fit", "counter.fit.rpt"},
      {"sta", "counter.sta.rpt"}, {"tan", "counter.tan.rpt"}, {"asm", "counter.rbf"},
      {"asm", "counter.asm.rpt"}};
  for (const auto& [tool, file] : outputs) {
    SCOPED_TRACE(tool);
    // operator[] inserts an empty TRun for a tool that never ran. Its exit code of 0 would pass,
    // but ASSERT_FALSE on Lines then fails.
    const TRun& run = Build().Runs[tool];
    EXPECT_EQ(run.ExitCode, 0u) << run.Text();
    EXPECT_FALSE(Output(file).empty()) << file;
    EXPECT_EQ(run.Updates, 0) << "every line ends in CR LF, so none overwrites the one before";
    EXPECT_TRUE(run.Of(TLineKind::Error).empty()) << run.Text();
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.back(), "") << "output ending in CR LF leaves one empty line";
    // The final empty line is skipped. Every other line must carry an Info, Warning or Error
    // prefix, including lines the ignore list turns into Plain, so the ignore list only ever hides
    // classified lines.
    for (size_t i = 0; i + 1 < run.Lines.size(); ++i) {
      const std::string& line = run.Lines[i];
      if (Classify(line, IgnoredFragments()) == TLineKind::Plain) {
        EXPECT_TRUE(Classify(line, {}) != TLineKind::Plain)
            << "only lines of the ignore list go unclassified: " << line;
      }
    }
  }
  // The last Info line of Analysis & Synthesis is its one-line result, which must report zero
  // errors and warnings.
  const std::vector<std::string> summary = Build().Runs["map"].Of(TLineKind::Info);
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary.back(),
            "Info: Quartus II 64-Bit Analysis & Synthesis was successful. 0 errors, 0 warnings");
}

TEST_F(QuartusSampleBuild, FitterSummaryReadsTheResourceTable) {
  const std::string report = Output("counter.fit.rpt").string();
  const std::vector<TItem> items =
      Collect([&](const TSummaryItemSink& sink) { FitterSummary(report, sink); });
  // The three-column table of the family: the reader picks the register, pin, DSP and clock
  // rows, the ALM rows about registers among them.
  const std::vector<TItem> expected = {
      {"[a] ALMs used for LUT logic and registers", " 13"},
      {"[c] ALMs used for registers", " 4"},
      {"Dedicated logic registers", " 26"},
      {"-- Primary logic registers", "     26 / 938,880 (< 1%)"},
      {"-- Secondary logic registers", "      0 / 938,880 ( 0%)"},
      {"-- Design implementation registers", " 26"},
      {"-- Routing optimization registers", " 0"},
      {"I/O pins", "      6 /     840 (< 1%)"},
      {"Total DSP Blocks", "      0 /     256 ( 0%)"},
      {"Global clocks", "      1 /      16 ( 6%)"},
  };
  EXPECT_EQ(TrimmedNames(items), expected);
}

TEST_F(QuartusSampleBuild, TimingSummariesReadTheConstrainedClock) {
  // The TimeQuest reader gives one row per constrained clock, named after the clock, with the Fmax
  // the analyzer reached against the 100 MHz requirement.
  const std::string sta = Output("counter.sta.rpt").string();
  EXPECT_EQ(Collect([&](const TSummaryItemSink& s) { TimeQuestSummary(sta, 13.1, s); }),
            (std::vector<TItem>{{"clk", "454.39 MHz"}}));
  const std::string tan = Output("counter.tan.rpt").string();
  // The classic reader gives three timing rows and then the clock row, whose name carries the
  // constraint. The hold time value keeps its minus sign with no padding.
  EXPECT_EQ(Collect([&](const TSummaryItemSink& s) { ClassicTimingSummary(tan, s); }),
            (std::vector<TItem>{
                {"Minimum input required time before clock", " 1.837 ns"},
                {"Maximum output delay after clock", " 4.628 ns"},
                {"Minimum clock hold time", "-0.412 ns"},
                {"clk (Constraint = 100.00 MHz)", "454.39 MHz"},
            }));
}

TEST_F(QuartusSampleBuild, RawBitFilesCarryTheUserCodeAndProgramADevice) {
  const std::vector<uint8_t> plain = ReadBytes(Output("counter.rbf"));
  const std::vector<uint8_t>& compressed = Build().Compressed;
  const auto header = jtag::ReadRawBitHeader(plain);
  const auto compressedHeader = jtag::ReadRawBitHeader(compressed);
  ASSERT_TRUE(header && compressedHeader);
  EXPECT_EQ(header->IdCode, 0x029030DDu) << "the 5SGXEA7N2F45C2N the sample is built for";
  EXPECT_EQ(compressedHeader->IdCode, 0x029030DDu);
  EXPECT_EQ(header->UserCode, 0x00C0FFEEu);
  EXPECT_EQ(compressedHeader->UserCode, 0x00C0FFEEu);
  // The payload runs from the end of the design section to the end of the file, so its length must
  // be exactly the remainder and its CRC must cover exactly those bytes.
  const size_t payloadAt = jtag::kRawBitDesignOffset + header->DesignLength;
  EXPECT_EQ(header->PayloadLength, plain.size() - payloadAt);
  EXPECT_EQ(header->PayloadCrc, jtag::Crc32(std::span(plain).subspan(payloadAt)));
  // The compressed file must be under a quarter of the plain file's size.
  EXPECT_LT(compressed.size() * 4, plain.size()) << "an almost empty device compresses well";

  // The design section: the six placed pins, the LEDs on the top bits of the counter that the
  // board's clock input counts and its reset input clears while low.
  const auto design = std::span(plain).subspan(jtag::kRawBitDesignOffset, header->DesignLength);
  EXPECT_EQ(header->DesignCrc, jtag::Crc32(design));
  const jtag::PinDesign d = jtag::PinDesign::Decode(design);
  using Drive = jtag::PinDesign::Drive;
  // The pins in decoded order: the two inputs first, then the four LEDs. With a 26-bit counter,
  // the top four bits are 26 − 4 = 22 through 25, so the LEDs follow bits 22 to 25.
  const std::vector<std::tuple<std::string, Drive, unsigned>> pins = {
      {"AF7", Drive::Input, 0},       {"L27", Drive::Input, 0},
      {"AW6", Drive::CounterBit, 22}, {"H10", Drive::CounterBit, 23},
      {"AM6", Drive::CounterBit, 24}, {"AM31", Drive::CounterBit, 25}};
  ASSERT_EQ(d.Pins.size(), pins.size());
  for (size_t i = 0; i < pins.size(); ++i) {
    const auto& [ball, kind, bit] = pins[i];
    EXPECT_EQ(d.Pins[i].Ball, ball);
    EXPECT_EQ(d.Pins[i].Kind, kind) << ball;
    // The B field is checked only for counter outputs. For the inputs it is not compared.
    if (kind == Drive::CounterBit) {
      EXPECT_EQ(d.Pins[i].B, bit) << ball;
    }
  }
  ASSERT_EQ(d.Counters.size(), 1u);
  const jtag::PinDesign::Counter& counter = d.Counters[0];
  EXPECT_EQ(counter.Width, 26u);
  // Clock and Reset are indices into Pins, here index 0 (AF7) and index 1 (L27). Reset is
  // optional, so it is asserted before being dereferenced.
  EXPECT_EQ(d.Pins[counter.Clock].Ball, "AF7");
  ASSERT_TRUE(counter.Reset);
  EXPECT_EQ(d.Pins[*counter.Reset].Ball, "L27");
  EXPECT_FALSE(counter.ResetActiveHigh);
  EXPECT_FALSE(counter.FallingEdge);
  EXPECT_EQ(counter.Step, 1);
  EXPECT_EQ(counter.ResetValue, 0u);

  // Each file is programmed into a fresh two-device chain. Device 0 must end up configured with an
  // intact payload and must read back the user code; device 1 must refuse the file with
  // OtherDevice.
  for (const std::vector<uint8_t>* file : {&plain, &compressed}) {
    jtag::SimulatedChain chain({jtag::test::EA7(), jtag::test::SMD5()});
    jtag::test::Program(chain, *file, 0);
    EXPECT_EQ(chain.Device(0).State(), jtag::SimulatedDevice::Configuration::Configured);
    EXPECT_TRUE(chain.Device(0).Stream().PayloadIntact());
    EXPECT_EQ(jtag::test::ReadRegister(chain, jtag::stratix::kUserCode, 0), 0x00C0FFEEu);
    // The board's other device is another die: it does not take the file.
    jtag::test::Program(chain, *file, 1);
    EXPECT_EQ(chain.Device(1).Error(), jtag::SimulatedDevice::ConfigError::OtherDevice);
  }

  // This re-runs the assembler in the shared build with no --set option. It must reproduce the
  // bytes of the OFF pass exactly, so counter.rbf is unchanged for the other tests.
  TRun again = Build().Project.Run("asm");
  ASSERT_EQ(again.ExitCode, 0u) << again.Text();
  EXPECT_EQ(ReadBytes(Output("counter.rbf")), plain) << "the same design, the same bytes";
}

// The assembler writes each device's IDCODE into its raw bit file, so its device table must
// agree with the host's catalogue for every kind.
TEST(QuartusDevices, EveryCatalogueDeviceHasItsIdCodeInTheTools) {
  // A plain TEST, not in the fixture, so it does its own tclsh check.
  if (!TclShellInstalled()) GTEST_SKIP() << "tclsh is not installed (./bootstrap installs tcl)";
  const testing::TempDir dir;
  std::string names;
  // One full device name per line. The Tcl script reads them back, looks each one up with the
  // tools' device parser, and prints "name idcode", or "name none" when the parser knows no such
  // device.
  for (const stratix5::TDeviceParameters& d : stratix5::kDevices) (names += d.FullName) += "\n";
  dir.Write("names.txt", names);
  fs::copy_file(kStage / "Quartus/lib/devices.tcl", dir / "devices.tcl");
  dir.Write("idcodes.tcl",
            "fconfigure stdout -translation crlf\n"
            "source devices.tcl\n"
            "set f [open names.txt]\n"
            "foreach name [split [string trim [read $f]] \\n] {\n"
            "    set d [::qs::dev::parse $name]\n"
            "    puts \"$name [expr {$d eq {} ? {none} : [dict get $d idcode]}]\"\n"
            "}\n");
  std::vector<std::string> lines;
  TConsoleAppWrapper tcl(
      "tclsh", "idcodes.tcl", "", dir.Path().string(),
      [&](const std::string& line) { lines.push_back(line); }, nullptr, true, nullptr);
  // The runner's update callback is null here, and the empty environment string is passed as
  // RunTool passes it when no extras are given.
  ASSERT_EQ(tcl.Execute(60, false), 0u);
  std::map<std::string, std::string> found;
  // Each line is split at its first space, so device names must not contain spaces. Lines without
  // a space, such as the final empty line, are skipped.
  for (const std::string& line : lines)
    if (const size_t blank = line.find(' '); blank != std::string::npos)
      found[line.substr(0, blank)] = line.substr(blank + 1);
  // A device missing from the output reads as an empty string and fails. The comparison is with
  // the decimal text of IdCode, so the tools must print the idcode in decimal.
  for (const stratix5::TDeviceParameters& d : stratix5::kDevices)
    EXPECT_EQ(found[d.FullName], std::to_string(d.IdCode)) << d.FullName;
}

// ---- Errors ------------------------------------------------------------------------------------

class QuartusTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TclShellInstalled())
      GTEST_SKIP() << "tclsh is not installed (./bootstrap installs the tcl package)";
  }
};

// The pins of the sample are I/O pins of its device in the plug-in's pin data, its clock on a
// clock input; and the fitter takes its locations from that same pin data, not a table of its
// own: the I/O pins it reads for the device are the plug-in's, ball for ball.
TEST(QuartusPins, TheSampleAndTheFitterAgreeWithThePluginsPinData) {
  // This test only reads staged files and the pin tables, so it needs no tclsh. The device is
  // found by its full name, and its pin set is picked by index.
  const auto device =
      std::find_if(std::begin(stratix5::kDevices), std::end(stratix5::kDevices),
                   [](const auto& d) { return d.FullName == std::string("5SGXEA7N2F45C2N"); });
  ASSERT_NE(device, std::end(stratix5::kDevices));
  const stratix5::TPinSetParameters& set = stratix5::kPinSets[device->PinSet];
  std::map<std::string, stratix5::TPinOptions> io;
  // Only balls whose options have the IO bit set are kept, keyed by their printed ball name, so
  // supply and other special balls are left out.
  for (int i = 0; i < set.PinCount; ++i)
    if ((set.Pins[i].Options & (1u << stratix5::ePinOption_IO)) != 0)
      io[stratix5::PinText(set.Pins[i].PinNumber)] = set.Pins[i].Options;

  size_t located = 0;
  for (const std::string& line : ReadLines(kStage / "Examples/Counter/counter_pins.TCL")) {
    if (!line.starts_with("set_location_assignment PIN_")) continue;
    // "set_location_assignment PIN_" is 23 + 1 + 4 = 28 characters, so the ball starts at 28 and
    // ends at the next space. The pin name is the last word. Example: "set_location_assignment
    // PIN_AF7 -to clk" gives ball "AF7" and pin "clk".
    const std::string ball = line.substr(28, line.find(' ', 28) - 28);
    const std::string pin = line.substr(line.rfind(' ') + 1);
    SCOPED_TRACE(pin + " at " + ball);
    ASSERT_EQ(io.count(ball), 1u) << "not an I/O pin of the plug-in's pin data";
    if (pin == "clk") {
      EXPECT_NE(io[ball] & (1u << stratix5::ePinOption_CLK), 0u);
    }
    ++located;
  }
  // The sample places exactly six pins: clk, reset_n and the four LEDs.
  EXPECT_EQ(located, 6u);

  // "set PINSET TABLE" lines come first, then each table with its "pin BALL BANK FUNCTION"s.
  std::string table;
  std::string current;
  std::set<std::string> fitter;
  // table is the name of the table the package's set line points to, and current is the table
  // whose lines are being read. Since set lines come first, table is known before any pin line
  // arrives. Only pin lines of the matching table are collected.
  for (const std::string& line : ReadLines(kStage / "Quartus/lib/stratixv_pins.txt")) {
    std::istringstream words(line);
    std::string kind, a, b;
    words >> kind >> a >> b;
    if (kind == "set" && a == "5SGXEA7N2F45") table = b;
    if (kind == "table") current = a;
    if (kind == "pin" && !table.empty() && current == table) fitter.insert(a);
  }
  ASSERT_FALSE(table.empty());
  std::set<std::string> plugin;
  for (const auto& [ball, options] : io) plugin.insert(ball);
  // Set equality means the fitter has no extra balls and misses none of the plug-in's I/O balls.
  EXPECT_EQ(fitter, plugin);
}

// What the assembler writes into the design section for variants of the sample's logic: the
// simulated device runs exactly that, and an output it cannot run is left undriven with a
// warning rather than given a guess.
TEST_F(QuartusTools, TheBitstreamCarriesWhatTheDesignDoesWithItsPins) {
  using Drive = jtag::PinDesign::Drive;
  struct TPin {
    Drive Kind;
    unsigned A;
    unsigned B;
  };
  struct TCase {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Edits;  // of counter.vhd
    std::vector<TPin> Leds;                                  // AW6, H10, AM6, AM31
    std::optional<jtag::PinDesign::Counter> Counter;
  };
  // The expected counter of the first case: clock on pin 0, reset on pin 1, counting down on
  // falling edges. Reset loads (1 << 26) − 1 = 67,108,863, all 26 bits set.
  jtag::PinDesign::Counter down;
  down.Width = 26;
  down.FallingEdge = true;
  down.Clock = 0;
  down.Reset = 1;
  down.ResetActiveHigh = true;
  down.Step = -1;
  down.ResetValue = (uint64_t{1} << 26) - 1;
  // The sample's own counter starts as a copy of the down counter, keeping width, clock and reset
  // pins, then gets the rising edge, active-low reset, a step of +1 and reset to 0.
  jtag::PinDesign::Counter sample = down;
  sample.FallingEdge = sample.ResetActiveHigh = false;
  sample.Step = 1;
  sample.ResetValue = 0;
  // For CounterBit, A is the counter's index in Counters and B is the bit. Constant carries the
  // level in A, and FollowInput names input pin 1 (reset_n) in A. In the third case the xor makes
  // every LED undriven, and no counter is expected at all.
  const TCase cases[] = {
      {"a down counter on the falling edge, reset to ones while reset_n is high",
       {{"reset_n = '0'", "reset_n = '1'"},
        {"rising_edge", "falling_edge"},
        {"count + 1", "count - 1"},
        {"(others => '0')", "(others => '1')"}},
       {{Drive::CounterBit, 0, 22},
        {Drive::CounterBit, 0, 23},
        {Drive::CounterBit, 0, 24},
        {Drive::CounterBit, 0, 25}},
       down},
      {"outputs of an input, a constant and the counter's low bits",
       {{"led <= std_logic_vector(count(WIDTH - 1 downto WIDTH - 4));",
         "led(0) <= not reset_n;\n  led(1) <= '1';\n"
         "  led(3 downto 2) <= std_logic_vector(count(1 downto 0));"}},
       {{Drive::FollowInput, 1, 1},
        {Drive::Constant, 1, 0},
        {Drive::CounterBit, 0, 0},
        {Drive::CounterBit, 0, 1}},
       sample},
      {"logic the board does not run",
       {{"(count(WIDTH - 1 downto WIDTH - 4))",
         "(count(WIDTH - 1 downto WIDTH - 4)) xor \"0101\""}},
       {{Drive::Undriven, 0, 0},
        {Drive::Undriven, 0, 0},
        {Drive::Undriven, 0, 0},
        {Drive::Undriven, 0, 0}},
       std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSampleProject project;
    // Edits go through ReplaceText, so each one replaces every occurrence, in any case.
    project.Edit("counter.vhd", [&](std::string text) {
      for (const auto& [from, to] : c.Edits) text = ReplaceText(text, from, to);
      return text;
    });
    ASSERT_EQ(project.Translate().ExitCode, 0u);
    // Only the tools up to the assembler run. Neither timing analyzer is needed to get a raw bit
    // file.
    for (const char* tool : {"map", "fit"}) ASSERT_EQ(project.Run(tool).ExitCode, 0u) << tool;
    const TRun asm_ = project.Run("asm");
    ASSERT_EQ(asm_.ExitCode, 0u) << asm_.Text();
    // The led[0] warning must appear exactly when the case expects undriven LEDs, and never
    // otherwise.
    const bool undriven = c.Leds[0].Kind == Drive::Undriven;
    EXPECT_EQ(Contains(asm_.Text(),
                       "Warning (115040): Pin \"led[0]\" is driven by logic the "
                       "simulated board does not run"),
              undriven)
        << asm_.Text();

    const std::vector<uint8_t> file = ReadBytes(project.Find("counter.rbf"));
    const auto header = jtag::ReadRawBitHeader(file);
    ASSERT_TRUE(header);
    const jtag::PinDesign d = jtag::PinDesign::Decode(
        std::span(file).subspan(jtag::kRawBitDesignOffset, header->DesignLength));
    ASSERT_EQ(d.Pins.size(), 6u);
    EXPECT_EQ(d.Pins[0].Kind, Drive::Input);
    EXPECT_EQ(d.Pins[1].Kind, Drive::Input);
    // LEDs are Pins[2] through Pins[5], in the order AW6, H10, AM6, AM31. Undriven pins carry no
    // fields to compare.
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(d.Pins[2 + i].Ball);
      EXPECT_EQ(d.Pins[2 + i].Kind, c.Leds[i].Kind);
      if (c.Leds[i].Kind == Drive::Undriven) continue;
      EXPECT_EQ(d.Pins[2 + i].A, c.Leds[i].A);
      EXPECT_EQ(d.Pins[2 + i].B, c.Leds[i].B);
    }
    // The counter is compared field by field against the case's expectation.
    ASSERT_EQ(d.Counters.size(), c.Counter ? 1u : 0u);
    if (!c.Counter) continue;
    const jtag::PinDesign::Counter& got = d.Counters[0];
    EXPECT_EQ(got.Width, c.Counter->Width);
    EXPECT_EQ(got.FallingEdge, c.Counter->FallingEdge);
    EXPECT_EQ(got.Clock, c.Counter->Clock);
    EXPECT_EQ(got.Reset, c.Counter->Reset);
    EXPECT_EQ(got.ResetActiveHigh, c.Counter->ResetActiveHigh);
    EXPECT_EQ(got.Step, c.Counter->Step);
    EXPECT_EQ(got.ResetValue, c.Counter->ResetValue);
  }
}

// Each case spoils the sample project, builds up to the tool that must object, and checks that
// the tool reports an "Error:" line, ends with exit status 3 and leaves no output behind.
TEST_F(QuartusTools, DesignErrorsStopTheToolWithoutOutput) {
  struct TCase {
    const char* Name;
    std::function<void(TSampleProject&)> Spoil;
    const char* Tool;
    const char* Output;
    const char* Error;
  };
  // Builds a spoiler that rewrites one document by case-insensitive replacement. from and to are
  // captured by value, so the lambda outlives the call that made it.
  const auto edit = [](const char* document, const char* from, const char* to) {
    return [=](TSampleProject& p) {
      p.Edit(document, [=](const std::string& text) { return ReplaceText(text, from, to); });
    };
  };
  const TCase cases[] = {
      {"missing source file", [](TSampleProject& p) { fs::remove(p.Folder() / "counter.vhd"); },
       "map", "counter.map.rpt", "Error (12002): Can't find design file \"../counter.vhd\""},
      {"unbalanced end", edit("counter.vhd", "    end if;\n", ""), "map", "counter.map.rpt",
       "Error (10500): VHDL syntax error at counter.vhd(29) near text \"process\";  expecting "
       "\"if\""},
      {"entity without its end", edit("counter.vhd", "end entity counter;", ""), "map",
       "counter.map.rpt",
       "near text \"architecture\";  expecting \"end\" of the entity opened at line 7"},
      {"end of another name", edit("counter.vhd", "end entity counter;", "end entity count;"),
       "map", "counter.map.rpt", "must match previously specified name \"counter\""},
      {"top-level entity undeclared",
       [](TSampleProject& p) { p.SetOption("Top-Level Entity", "blinker"); }, "map",
       "counter.map.rpt", "Error (12007): Top-level design entity \"blinker\" is undefined"},
      {"ball outside the package", edit("counter_pins.TCL", "PIN_AF7", "PIN_BE50"), "fit",
       "counter.fit.rpt", "Can't place pin \"clk\" at location \"PIN_BE50\""},
      // AJ27 is a ball of the package, but a supply ball in the plug-in's pin data.
      {"ball that is no I/O pin", edit("counter_pins.TCL", "PIN_AF7", "PIN_AJ27"), "fit",
       "counter.fit.rpt",
       "Error (171017): Can't place pin \"clk\" at location \"PIN_AJ27\": ball AJ27 of "
       "5SGXEA7N2F45C2 is not an I/O pin"},
      {"two pins on one ball", edit("counter_pins.TCL", "PIN_H10", "PIN_AW6"), "fit",
       "counter.fit.rpt", "Can't place multiple pins assigned to pin location PIN_AW6"},
      {"user code not hexadecimal", [](TSampleProject& p) { p.SetOption("User Code", "C0FFEE-1"); },
       "sh", "counter.qpf_orig",
       "Error (23035): Tcl error: User code \"C0FFEE-1\" of the project is not a hexadecimal"},
      {"constraint document with a Tcl error",
       edit("counter_pins.TCL", "create_base_clock", "create_base_clok"), "sh", "counter.qpf_orig",
       "invalid command name \"create_base_clok\""},
  };
  // Each case spoils a fresh copy, then reloads so SetOption and document edits both take effect,
  // and runs translate.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSampleProject project;
    c.Spoil(project);
    project.Reload();
    TRun run = project.Translate();
    // Tools run in flow order, and the loop stops at the tool under test. It also stops when the
    // case targets sh or a step has already failed, so run always holds the failing run. Example:
    // for "two pins on one ball" translate and map pass, then fit runs and the loop stops.
    for (const char* tool : {"map", "fit"}) {
      if (std::string(c.Tool) == "sh" || run.ExitCode != 0) break;
      run = project.Run(tool);
      if (c.Tool == std::string(tool)) break;
    }
    EXPECT_EQ(run.ExitCode, 3u) << run.Text();
    EXPECT_TRUE(Contains(run.Text(), c.Error)) << run.Text();
    EXPECT_FALSE(run.Of(TLineKind::Error).empty());
    // For the sh cases the missing output is counter.qpf_orig, the file the translate stage's
    // script writes last.
    EXPECT_TRUE(project.Find(c.Output).empty()) << c.Output << " was written";
  }
}

TEST_F(QuartusTools, ToolsWithoutTheirArgumentsSayWhatIsMissing) {
  struct TCase {
    const char* Tool;
    const char* Parameters;
    const char* Error;
  };
  // Each case leaves out or misspells an argument. Such command-line errors end with exit status
  // 2, unlike the status 3 of design errors.
  const TCase cases[] = {
      {"sh", "", "Error: quartus_sh needs something to do"},
      {"sh", "-t", "Error: quartus_sh -t needs the name of a Tcl script"},
      {"map", "", "Error: quartus_map needs the name of a project"},
      {"fit", "--rev", "Error: --rev needs the name of a revision"},
      {"sta", "counter --sdc", "Error: --sdc needs a value"},
      {"tan", "counter --bogus", "Error: Unknown option --bogus"},
      {"asm", "counter --set=ON_CHIP_BITSTREAM_DECOMPRESSION", "Error: --set needs an assignment"},
      {"cmd", "", "Error: quartus_cmd needs the name of a project"},
  };
  testing::TempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Tool) + " " + c.Parameters);
    const TRun run = RunTool(c.Tool, c.Parameters, dir.Path());
    EXPECT_EQ(run.ExitCode, 2u) << run.Text();
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_TRUE(run.Lines[0].starts_with(c.Error)) << run.Text();
  }
  // No usage error may leave a file behind. The two runs below are checked after this, so they are
  // not covered by it.
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing is written";

  // A named project or script that does not exist is not a usage error: it exits with 3.
  const TRun missing = RunTool("map", "nowhere", dir.Path());
  EXPECT_EQ(missing.ExitCode, 3u);
  EXPECT_TRUE(Contains(missing.Text(), "Error (20000): Can't open project \"nowhere\""));
  const TRun unfit = RunTool("sh", "-t no_such_script.tcl", dir.Path());
  EXPECT_EQ(unfit.ExitCode, 3u);
  EXPECT_TRUE(Contains(unfit.Text(), "Can't open Tcl script file \"no_such_script.tcl\""));
}

TEST_F(QuartusTools, ToolsRunOutOfOrderAskForTheToolBefore) {
  TSampleProject project;
  ASSERT_EQ(project.Translate().ExitCode, 0u);
  // Only translate has run. So the fitter asks for Analysis & Synthesis, and the analyzers and the
  // assembler ask for the Fitter, each ending with status 3.
  for (const char* tool : {"fit", "sta", "tan", "asm"}) {
    const TRun run = project.Run(tool);
    EXPECT_EQ(run.ExitCode, 3u) << tool;
    EXPECT_TRUE(Contains(
        run.Text(), tool == std::string("fit") ? "run Analysis & Synthesis" : "run the Fitter"))
        << run.Text();
  }
}

// ---- Replayed reports and designs of other shapes ------------------------------------------

// The sample's counter written in Verilog, and in VHDL as two halves of another entity: the
// same registers, pins and clock through every tool.
TEST_F(QuartusTools, VerilogAndHierarchicalDesignsBuildLikeTheSample) {
  // Both designs must still give 26 registers. The Verilog counter is 26 bits wide, and the two
  // halves are 13 bits each (13 + 13 = 26). high holds bits 13 to 25, so high(12 downto 9) are
  // bits 25 to 22, the same LEDs as the sample.
  const std::pair<const char*, const char*> designs[] = {
      {"counter.v",
       "// The counter in Verilog\n"
       "module counter #(parameter WIDTH = 26) (input wire clk, input wire reset_n,\n"
       "                                       output wire [3:0] led);\n"
       "  reg [WIDTH-1:0] count;\n"
       "  always @(posedge clk or negedge reset_n) begin\n"
       "    if (!reset_n) count <= 0;\n"
       "    else count <= count + 1'b1;\n"
       "  end\n"
       "  assign led = count[WIDTH-1:WIDTH-4];\n"
       "endmodule\n"},
      {"halves.vhd",
       "library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;\n"
       "entity half is\n"
       "  generic (W : natural := 13);\n"
       "  port (clk, reset_n, en : in std_logic; q : out std_logic_vector(W - 1 downto 0));\n"
       "end entity half;\n"
       "architecture rtl of half is\n"
       "  signal n : unsigned(W - 1 downto 0);\n"
       "begin\n"
       "  process (clk, reset_n) begin\n"
       "    if reset_n = '0' then n <= (others => '0');\n"
       "    elsif rising_edge(clk) then\n"
       "      if en = '1' then n <= n + 1; end if;\n"
       "    end if;\n"
       "  end process;\n"
       "  q <= std_logic_vector(n);\n"
       "end architecture rtl;\n"
       "library ieee; use ieee.std_logic_1164.all;\n"
       "entity counter is\n"
       "  port (clk, reset_n : in std_logic; led : out std_logic_vector(3 downto 0));\n"
       "end entity counter;\n"
       "architecture structure of counter is\n"
       "  signal low, high : std_logic_vector(12 downto 0);\n"
       "begin\n"
       "  lower : entity work.half port map (clk => clk, reset_n => reset_n, en => '1', q => "
       "low);\n"
       "  upper : entity work.half port map (clk => clk, reset_n => reset_n, en => low(12), q => "
       "high);\n"
       "  led <= high(12 downto 9);\n"
       "end architecture structure;\n"},
  };
  for (const auto& [file, text] : designs) {
    SCOPED_TRACE(file);
    TSampleProject project;
    fs::remove(project.Folder() / "counter.vhd");
    std::ofstream(project.Folder() / file) << text;
    // The path is relative to the output folder, where the tools run, as in the sample's
    // add_design_files {../counter.vhd}.
    project.SetOption("Source Files", std::string("../") + file);
    project.Reload();
    ASSERT_EQ(project.Translate().ExitCode, 0u);
    for (const char* tool : {"map", "fit"}) {
      const TRun run = project.Run(tool);
      ASSERT_EQ(run.ExitCode, 0u) << run.Text();
      // Neither design may cause a warning from synthesis or fitting.
      EXPECT_TRUE(run.Of(TLineKind::Warning).empty()) << run.Text();
    }
    ASSERT_EQ(project.Run("sta", " --sdc=counter_sta.sdc").ExitCode, 0u);
    const std::vector<TItem> fitter = TrimmedNames(Collect([&](const TSummaryItemSink& s) {
      FitterSummary(project.Find("counter.fit.rpt").string(), s);
    }));
    EXPECT_NE(std::find(fitter.begin(), fitter.end(), TItem{"Dedicated logic registers", " 26"}),
              fitter.end());
    EXPECT_NE(
        std::find(fitter.begin(), fitter.end(), TItem{"I/O pins", "      6 /     840 (< 1%)"}),
        fitter.end());
    const std::vector<TItem> timing = Collect([&](const TSummaryItemSink& s) {
      TimeQuestSummary(project.Find("counter.sta.rpt").string(), 13.1, s);
    });
    // The one constrained clock must be reported under its port name, whatever its Fmax.
    ASSERT_EQ(timing.size(), 1u);
    EXPECT_EQ(timing[0].Item, "clk");
  }
}

TEST_F(QuartusTools, AToolReplaysTheReportItIsGiven) {
  TSampleProject project;
  ASSERT_EQ(project.Translate().ExitCode, 0u);
  // map must succeed first, because the fitter refuses to run before Analysis & Synthesis.
  ASSERT_EQ(project.Run("map").ExitCode, 0u);
  const fs::path real = fs::path(MORVEL_REPORT_DIR) / "stratix5-memtestsm.fit.rpt";
  // The replay variable names a report file. The fitter writes that report byte for byte as
  // counter.fit.rpt, and the reader then sees the replayed design's 178 registers instead of the
  // sample's 26.
  const TRun run = project.Run("fit", "", {"MORVEL_REPLAY_QUARTUS_FIT=" + real.string()});
  ASSERT_EQ(run.ExitCode, 0u) << run.Text();
  const fs::path report = project.Find("counter.fit.rpt");
  EXPECT_EQ(ReadText(report), ReadText(real));
  const std::vector<TItem> items =
      Collect([&](const TSummaryItemSink& s) { FitterSummary(report.string(), s); });
  const std::vector<TItem> trimmed = TrimmedNames(items);
  EXPECT_NE(std::find(trimmed.begin(), trimmed.end(), TItem{"Dedicated logic registers", " 178"}),
            trimmed.end());

  // A replay path that does not exist stops the tool with status 3 and names the path.
  const TRun lost = project.Run("map", "", {"MORVEL_REPLAY_QUARTUS_MAP=/no/such/report.rpt"});
  EXPECT_EQ(lost.ExitCode, 3u);
  EXPECT_TRUE(Contains(lost.Text(), "Error: Can't replay report \"/no/such/report.rpt\""));
}

TEST_F(QuartusTools, ACombinationalDesignHasNoTimingConstraints) {
  TSampleProject project;
  // A purely combinational design: y is a xor b, and spare drives nothing. That gives four pins,
  // none of them a clock.
  project.Edit("counter.vhd", [](const std::string&) {
    return "library ieee;\nuse ieee.std_logic_1164.all;\n"
           "entity counter is\n  port (a, b : in std_logic; y : out std_logic; spare : in "
           "std_logic);\nend counter;\n"
           "architecture rtl of counter is\nbegin\n  y <= a xor b;\nend rtl;\n";
  });
  // Emptying the constraint document removes every pin location and the clock constraint.
  project.Edit("counter_pins.TCL", [](const std::string&) { return std::string(); });
  project.Reload();
  ASSERT_EQ(project.Translate().ExitCode, 0u);
  const TRun map = project.Run("map");
  ASSERT_EQ(map.ExitCode, 0u) << map.Text();
  EXPECT_TRUE(Contains(map.Text(), "Warning (15610): No output dependent on input pin \"spare\""));
  const TRun fit = project.Run("fit");
  ASSERT_EQ(fit.ExitCode, 0u) << fit.Text();
  // All four ports (a, b, y, spare) are left without a location. This is a critical warning, not
  // an error, so the fitter still exits with 0.
  EXPECT_TRUE(Contains(
      fit.Text(),
      "Critical Warning (169085): No exact pin location assignment(s) for 4 pins of 4 total pins"));
  ASSERT_EQ(project.Run("sta", " --sdc=counter_sta.sdc").ExitCode, 0u);
  ASSERT_EQ(project.Run("tan").ExitCode, 0u);
  const std::string sta = project.Find("counter.sta.rpt").string();
  // With no clock, TimeQuest reports a single row with an empty value. The classic analyzer adds
  // the point-to-point delay, which exists without any clock.
  EXPECT_EQ(Collect([&](const TSummaryItemSink& s) { TimeQuestSummary(sta, 13.1, s); }),
            (std::vector<TItem>{{"No timing constraints.", ""}}));
  const std::string tan = project.Find("counter.tan.rpt").string();
  EXPECT_EQ(Collect([&](const TSummaryItemSink& s) { ClassicTimingSummary(tan, s); }),
            (std::vector<TItem>{{"No timing constraints.", ""},
                                {"Maximum point to point delay", " 6.255 ns"}}));
}

}  // namespace
}  // namespace morvel
