// The build-flow commands of morvel-host as users run them on a copy of the sample project:
// the real plug-in's build flow running the Quartus stand-ins, the download into the simulated
// board, a stage's options in the project file, bad projects, and Ctrl-C during a build.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jtag/ConfigStream.h"
#include "support/HostProcess.h"
#include "support/TclShell.h"
#include "support/TempDir.h"
#include "support/Text.h"

namespace {

using namespace morvel::testing;
namespace fs = std::filesystem;

const fs::path kStage = fs::path(MORVEL_HOST_EXE).parent_path();

// Reads the whole file in binary, so comparisons see every byte as stored, with no newline
// translation. A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of the sample project in a folder of the test's own.
class FlowCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test works on its own copy of the sample project, so builds, option edits and deleted
    // files never reach the staged Examples folder that the other tests copy from.
    fs::copy(kStage / "Examples" / "Counter", project, fs::copy_options::recursive);
  }
  // Used by the tests that run the tools under Quartus/bin, which need tclsh. Tests that only read
  // or refuse options go without it.
  void NeedTools() {
    if (!TclShellInstalled()) GTEST_SKIP() << "tclsh is not installed (Debian package tcl)";
  }
  // The arguments form one string, quoted the way a shell reads them, as in --stage 'translate
  // design'. The result holds the exit status and the captured output.
  CommandRun Run(const std::string& args) { return Host(args); }
  // The project file inside the copied folder; tests read it before and after a command to prove
  // what changed.
  fs::path File() const { return project / "Counter.PrjFpg"; }

  // dir is declared before project, so it is constructed first; project's initializer depends on
  // it, and swapping the two members would build a path from an unconstructed TempDir.
  TempDir dir;
  fs::path project = dir / "Counter";
};

TEST_F(FlowCli, BuildThenDownloadProgramsTheProjectsUserCode) {
  NeedTools();
  const std::string p = project.string();
  // flow lists the plan: the Build row with its five stages indented under it, then Program FPGA.
  // Before any build, no row is marked UpToDate.
  CommandRun run = Run("flow " + p);
  ASSERT_EQ(run.Status, 0) << run.Out;
  for (const char* row : {"Build  ", "  Translate Design", "  Map Design", "  Place and Route",
                          "  Timing Analysis", "  Make BIT File", "Program FPGA"})
    EXPECT_TRUE(Has(run.Out, row)) << row << "\n" << run.Out;
  EXPECT_TRUE(Has(run.Out, "counter.RBF")) << run.Out;
  EXPECT_FALSE(Has(run.Out, "UpToDate")) << "nothing is built yet\n" << run.Out;

  run = Run("build " + p);
  ASSERT_EQ(run.Status, 0) << run.Out;
  // Stages in dependency order, each with the tool's own lines, classified.
  size_t at = 0;
  // at moves to each heading's position and the next search starts there, so a heading printed
  // before its predecessor makes the search fail. This enforces the order as well as each
  // heading's presence.
  for (const char* stage : {"-- Translate Design", "-- Map Design", "-- Place and Route",
                            "-- Timing Analysis", "-- Make BIT File"}) {
    const size_t found = run.Out.find(stage, at);
    ASSERT_NE(found, std::string::npos) << stage << "\n" << run.Out;
    at = found;
  }
  // Each tool line is printed under a right-aligned class column, here info, followed by the
  // tool's own text.
  EXPECT_TRUE(Has(run.Out, "     info | Info: Command: quartus_map counter")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "0 errors, 0 warnings")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Device Resources - Usage Summary")) << "fitter summary\n" << run.Out;
  EXPECT_TRUE(Has(run.Out, "Timing Summary")) << run.Out;
  EXPECT_TRUE(Has(run.Out, " MHz\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Result: Success\n")) << run.Out;
  EXPECT_TRUE(fs::exists(project / "Output" / "counter.rbf"));

  // Built: a run of what is out of date runs nothing; a plain run forces the last stage only.
  run = Run("build " + p + " --if-out-of-date");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "nothing ran")) << run.Out;
  // Every stage heading starts a line with "-- ". Finding none proves that no stage ran at all.
  EXPECT_FALSE(Has(run.Out, "\n-- ")) << run.Out;
  run = Run("build " + p);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "-- Make BIT File")) << run.Out;
  EXPECT_FALSE(Has(run.Out, "-- Map Design")) << run.Out;

  // The second flow listing, after the builds above, marks both the Build row and its Make BIT
  // File row UpToDate.
  run = Run("flow " + p);
  ASSERT_EQ(run.Status, 0) << run.Out;
  for (const std::string& line : Lines(run.Out)) {
    // find(...) == 0 means the line starts with the text. Stage rows are indented by two spaces,
    // so "Build " matches only the top row.
    if (line.find("  Make BIT File") == 0 || line.find("Build ") == 0) {
      EXPECT_TRUE(Has(line, "UpToDate")) << line;
    }
  }

  // A fresh board each run: the download resets the device and programs the build's file.
  run = Run("download " + p);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Downloading via JTAG Completed in")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Device 0 (5SGXEA7N2F45C2N): state 2, Programmed")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Device 0 (5SGXEA7N2F45C2N): user code 0x00C0FFEE")) << run.Out;

  // --choose answers the file dialog with this path. The dialog line shows its title and filter,
  // which offers only .rbf files for this device.
  run = Run("download " + p + " --choose " + (project / "Output" / "counter.rbf").string());
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out,
                  "[dialog] Choose Programming File For Altera Stratix5 5SGXEA7N2F45C2N: "
                  "open file, filter 1 of \"5SGXEA7N2F45C2N programming files (*.rbf)|*.RBF|"))
      << run.Out;
  EXPECT_TRUE(Has(run.Out, "user code 0x00C0FFEE")) << run.Out;
  // A download that programs a file is followed by no "nothing ran" line, the text an up-to-date
  // build prints.
  EXPECT_FALSE(Has(run.Out, "nothing ran")) << "the chosen file was programmed\n" << run.Out;
}

TEST_F(FlowCli, OptionsShowTheStagesSetAndScriptAndRefusalsChangeNothing) {
  const std::string p = project.string();
  const std::string before = ReadText(File());
  // The stage name is matched without regard to case: 'translate design' here and 'Translate
  // Design' below both select the same stage.
  CommandRun run = Run("options " + p + " --stage 'translate design'");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "  [Design]\n    Top-Level Entity = counter\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "VHDL Version = VHDL_1993   (one of: VHDL_1987, VHDL_1993, VHDL_2008)"))
      << run.Out;
  // The sections are printed in the option set's own order, so [Design] comes before [Fitter].
  EXPECT_LT(run.Out.find("  [Design]"), run.Out.find("  [Fitter]")) << "the set's order";

  // A refused value and an unknown name change nothing, also beside a good one, and say what
  // the option takes.
  const struct {
    const char* set;
    const char* says;
  } refusals[] = {
      {"'VHDL Version=VHDL_2020'", "one of: VHDL_1987, VHDL_1993, VHDL_2008"},
      {"'Fitter Sead=8'", "has no option 'Fitter Sead'"},
      {"'Fitter Seed=8' --set 'Bogus=1'", "has no option 'Bogus'"},
      {"'Fitter Seed=0'", "a whole number from 1 to 1000000"},
      {"'Fitter Seed=-1'", "a whole number from 1 to 1000000"},
      {"'Fitter Seed=1000001'", "a whole number from 1 to 1000000"},
      {"'Fitter Seed=0x10'", "a whole number in decimal from 1 to 1000000"},
      {"'Fitter Seed='", "a value is required"},
      {"'Placement Effort Multiplier=9'", "a number from 0.25 to 4"},
      {"'Fitter Seed=7' --set 'On-Chip Bitstream Compression=maybe'", "True or False"},
  };
  // Each row must fail with usage status 2, name what the option takes, and leave the project
  // file's bytes unchanged. The row with Bogus set beside a valid Fitter Seed=8 shows that one bad
  // name refuses the whole command, good values included. 0x10 is refused with "in decimal" even
  // though it equals 16, which is within range.
  for (const auto& r : refusals) {
    run = Run("options " + p + " --stage 'Translate Design' --set " + r.set);
    EXPECT_EQ(run.Status, 2) << r.set << "\n" << run.Out;
    EXPECT_TRUE(Has(run.Out, r.says)) << r.set << "\n" << run.Out;
    EXPECT_EQ(ReadText(File()), before) << r.set;
  }

  // --show-script prints the tool's path under the staged Quartus/bin, its parameters and the
  // generated Tcl script. In the script, the project's user-code macro has been replaced by its
  // value.
  run = Run("options " + p + " --stage 'Translate Design' --show-script");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Tool: " + (kStage / "Quartus/bin/quartus_sh").string())) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Parameters: -t counter.tcl")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "  project_new -overwrite counter\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "  set_global_assignment -name DEVICE 5SGXEA7N2F45C2\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "  set_user_code \"00C0FFEE\"\n")) << "macros replaced\n" << run.Out;
}

TEST_F(FlowCli, TheOptionsDialogIsDrivenThroughItsControlsAndSavesOnOk) {
  const std::string p = project.string();
  const std::string before = ReadText(File());
  CommandRun run =
      Run("options " + p + " --stage 'Translate Design' --dialog --edit 'Fitter Seed=7'");
  // --dialog --edit fills the named row of the modal options form and presses OK. The output lists
  // the row first as loaded, then as changed, with its allowed range.
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(
      Has(run.Out, "TFPGAOptionsForm FPGAOptionsForm \"Options for Translate Design\" [modal]"))
      << run.Out;
  EXPECT_TRUE(Has(run.Out, "Fitter Seed = \"1\"  (1 to 1000000)")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Fitter Seed = \"7\"  (changed; 1 to 1000000)")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "\nOK\nSaved in the project file.")) << run.Out;
  const std::string saved = ReadText(File());
  EXPECT_TRUE(Has(saved, "Fitter Seed=7\n")) << saved;
  // Every line that was there stays, in its order.
  size_t at = 0;
  // The check walks the old file's lines. Each must be found, followed by a newline, at or after
  // the previous match, so the save may add lines but may neither drop nor reorder existing ones.
  // When a line is missing, at stays where it was, so the later lines are still checked.
  std::istringstream lines(before);
  for (std::string line; std::getline(lines, line);) {
    const size_t found = saved.find(line + "\n", at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << saved;
    if (found != std::string::npos) at = found;
  }

  // Refused edits end the dialog with Cancel and change nothing.
  const std::string kept = ReadText(File());
  // Kept is taken after the successful save above, so each refusal is compared against the file as
  // it stands now, not against the original.
  const struct {
    const char* args;
    const char* says;
  } refusals[] = {
      {"--edit 'Fitter Seed=many'", "Fitter Seed=many: the value must be a whole number"},
      {"--edit 'Fitter Seed=0'", "the value must be from 1 to 1000000"},
      {"--edit 'Fitter Effort=SLOW FIT'", "the value must be one of: Unspecified, STANDARD FIT"},
      {"--edit 'Device=5SGX'", "the dialog has no row for it"},
      {"--edit 'No Such=1'", "the dialog has no row for it"},
  };
  for (const auto& r : refusals) {
    run = Run("options " + p + " --stage 'Translate Design' --dialog " + r.args);
    EXPECT_EQ(run.Status, 2) << r.args << "\n" << run.Out;
    EXPECT_TRUE(Has(run.Out, r.says)) << r.args << "\n" << run.Out;
    EXPECT_TRUE(Has(run.Out, "\nCancel\n")) << run.Out;
    EXPECT_EQ(ReadText(File()), kept) << r.args;
  }
  // Advanced rows come when switched on, in the order given.
  run = Run("options " + p +
            " --stage 'Translate Design' --dialog --advanced on --edit 'Device=5SGXEA7N2F45C2'");
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(ReadText(File()), "Device=5SGXEA7N2F45C2\n"));

  // A project file that cannot be written when OK saves: said, and the file is unchanged.
  const std::string last = ReadText(File());
  // Mode 0444 makes the save fail at OK. That is a runtime failure, status 1, unlike the usage
  // errors above, which give 2.
  fs::permissions(File(), fs::perms(0444));
  run = Run("options " + p + " --stage 'Translate Design' --dialog --edit 'Fitter Seed=9'");
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_TRUE(Has(run.Out, "the options were not saved")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "read-only")) << run.Out;
  EXPECT_EQ(ReadText(File()), last);
  // Write permission is restored afterwards. Failed EXPECTs do not return from the test, so this
  // line runs whatever happened above.
  fs::permissions(File(), fs::perms(0644));
}

// A --set prints the new value, the stage's full option list with it, and writes only that key.
// The project's other settings stay, and a later --show-script reads the value back.
TEST_F(FlowCli, ASetOptionIsSavedBesideTheProjectsOtherSettings) {
  const std::string p = project.string();
  CommandRun run = Run("options " + p + " --stage 'translate design' --set 'Fitter Seed=7'");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Set Fitter Seed = 7\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "  [Fitter]\n    Fitter Effort")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "    Fitter Seed = 7\n")) << run.Out;
  const std::string saved = ReadText(File());
  EXPECT_TRUE(Has(saved, "Fitter Seed=7\n")) << saved;
  EXPECT_TRUE(Has(saved, "Top-Level Entity=counter\n")) << saved;
  EXPECT_TRUE(Has(saved, "Source Files=../counter.vhd\n")) << saved;
  run = Run("options " + p + " --stage 'Translate Design' --show-script");
  EXPECT_TRUE(Has(run.Out, "    Fitter Seed = 7\n")) << "read back from the project\n" << run.Out;
}

// Five rounds of two hosts that set different options of the same project at the same moment. Each
// round must keep both values, plus the lines added below that the host has no meaning for.
TEST_F(FlowCli, SetsAtTheSameMomentAreAllKeptWithTheLinesTheHostDoesNotKnow) {
  std::string text = ReadText(File());
  // An unknown key and a comment line go just before [Documents], and a whole unknown section goes
  // at the end. The save must leave all of them where they are.
  text.insert(text.find("[Documents]"), "Revision=42\n; kept\n");
  text += "[Custom]\nTool=mine\n";
  std::ofstream(File(), std::ios::binary | std::ios::trunc) << text;
  for (int round = 0; round < 5; ++round) {
    const std::string seed = std::to_string(round + 10);
    // Both hosts start before either is waited for, so their reads and writes of the project file
    // can overlap.
    BackgroundHost first({"options", project.string(), "--stage", "Translate Design", "--set",
                          "Fitter Seed=" + seed},
                         {});
    BackgroundHost second({"options", project.string(), "--stage", "Translate Design", "--set",
                           "Fitter Effort=FAST FIT"},
                          {});
    ASSERT_EQ(first.Wait(std::chrono::seconds(60)), 0) << first.Output();
    ASSERT_EQ(second.Wait(std::chrono::seconds(60)), 0) << second.Output();
    const std::string saved = ReadText(File());
    EXPECT_TRUE(Has(saved, "Fitter Seed=" + seed + "\n")) << saved;
    EXPECT_TRUE(Has(saved, "Fitter Effort=FAST FIT\n")) << saved;
    // Shows the inserted lines still directly after the UserID line and before [Documents]: an
    // unknown key does not move.
    EXPECT_TRUE(Has(saved, "UserID=$00C0FFEE\nRevision=42\n; kept\n[Documents]")) << saved;
    EXPECT_TRUE(Has(saved, "[Custom]\nTool=mine\n")) << saved;
  }
}

TEST_F(FlowCli, ValuesThatWouldBreakTheScriptAreRefused) {
  const std::string before = ReadText(File());
  // The C++ text holds a backslash and a letter, and the shell's printf turns these into a real
  // newline or carriage return inside the value. A line break in a value could split the generated
  // script.
  for (const char* value : {"a\\nb", "a\\rb"}) {
    const CommandRun run =
        Run("options " + project.string() +
            " --stage 'Translate Design' --set \"$(printf 'Top-Level Entity=" + value + "')\"");
    // Any nonzero status passes, but the text must say "refused" and the file must be unchanged.
    EXPECT_NE(run.Status, 0) << run.Out;
    EXPECT_TRUE(Has(run.Out, "refused")) << run.Out;
    EXPECT_EQ(ReadText(File()), before);
  }
}

TEST_F(FlowCli, BadProjectsAndStagesGiveAClearError) {
  const std::string p = project.string();
  // A project file with no [Project] section; the host must call it damaged.
  dir.Write("Damaged/Counter.PrjFpg", "[Documents]\nDocument1=counter.vhd\n");
  dir.Write("Two/A.PrjFpg", "[Project]\nOutputPath=a.edf\n");
  // The two extensions differ in case, and both are counted as project files. The message lists
  // them by name.
  dir.Write("Two/B.prjfpg", "[Project]\nOutputPath=b.edf\n");
  fs::create_directories(dir / "Empty");
  const struct {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"flow " + (dir / "Missing").string(), 1, "does not exist"},
      {"build " + (dir / "Missing/Counter.PrjFpg").string(), 1, "does not exist"},
      {"build " + (dir / "Damaged").string(), 1, "is damaged"},
      {"flow " + (dir / "Two").string(), 1, "holds 2 project files (A.PrjFpg, B.prjfpg)"},
      {"flow " + (dir / "Empty").string(), 1, "holds no project file"},
      {"build " + p + " --stage 'Place And Rout'", 2,
       "no stage 'Place And Rout'; the stages are: Build, Translate Design, Map Design, Place "
       "and Route, Timing Analysis, Make BIT File"},
      {"build " + p + " --all --if-out-of-date", 2, "not both"},
      {"build", 2, "build takes one PROJECT"},
      {"options " + p, 2, "options needs --stage NAME"},
      {"options " + p + " --stage Download", 1, "Download runs no vendor tool"},
      {"options " + p + " --stage 'Map Design' --set Seed", 2, "--set needs NAME=VALUE"},
      {"download " + p + " --index 5", 2, "beyond the chain"},
      {"download " + p + " --choose " + (dir / "none.rbf").string(), 1,
       "Download file is missing. Current filename is : " + (dir / "none.rbf").string()},
  };
  // SCOPED_TRACE labels each failure with the command line of its case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun run = Run(c.args);
    EXPECT_EQ(run.Status, c.status) << run.Out;
    EXPECT_TRUE(Has(run.Out, c.says)) << run.Out;
  }
  // A missing project folder is reported without being created.
  EXPECT_FALSE(fs::exists(dir / "Missing")) << "nothing is made for a missing project";
}

TEST_F(FlowCli, ToolAndPlugInPlacesThatHoldNothingAreSaidSo) {
  const std::string p = project.string();
  const std::string host = MORVEL_HOST_EXE;
  // Each command runs while the array is built, before the loop, so every case has already
  // finished when it is checked.
  const struct {
    CommandRun run;
    int status;
    std::string says;
  } cases[] = {
      {Host("--quartus /nonexistent build " + p), 2,
       "--quartus /nonexistent holds no Quartus tools in bin/"},
      {Host("--quartus " + dir.Path().string() + " flow " + p), 2, "holds no Quartus tools"},
      {Host("--plugin /nonexistent/x.MVL devices"), 2, "--plugin /nonexistent/x.MVL: no such file"},
      {Host("--plugin " + dir.Path().string() + " devices"), 2, "a folder, not a plug-in file"},
      {Shell("QUARTUS_ROOTDIR=/nonexistent " + host + " flow " + p), 0,
       "warning: QUARTUS_ROOTDIR=/nonexistent holds no Quartus tools in bin/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(c.run.Status, c.status) << c.run.Out;
    EXPECT_TRUE(Has(c.run.Out, c.says)) << c.run.Out;
    // No case may reach the point where a tool runs. A bad QUARTUS_ROOTDIR only warns, status 0,
    // yet still starts nothing.
    EXPECT_FALSE(Has(c.run.Out, "Running")) << c.run.Out;
  }
}

TEST_F(FlowCli, ToolLinesReachTheTerminalOnceAndWithoutControlCharacters) {
  // An installation whose shell says odd things and fails.
  const fs::path quartus = dir / "quartus";
  fs::copy(kStage / "Quartus", quartus, fs::copy_options::recursive);
  fs::remove(quartus / "bin/quartus_sh");
  // The replacement quartus_sh prints an escape sequence, a CR LF pair and a NUL byte, then exits
  // with status 3, so the build fails with status 1.
  dir.Write("quartus/bin/quartus_sh",
            "#!/bin/sh\nprintf 'Error: net a|b is \\033[31mred\\033[0m\\r\\n"
            "Info: NUL\\000inside\\r\\n'\nexit 3\n");
  // owner_all makes the written script executable, so the host can start it.
  fs::permissions(quartus / "bin/quartus_sh", fs::perms::owner_all);
  const CommandRun run = Run("--quartus " + quartus.string() + " build " + project.string());
  EXPECT_EQ(run.Status, 1) << run.Out;
  // The ESC bytes are shown as \x1B text, the CR before the newline is dropped, and the "|" inside
  // the tool's text is kept. The line gets the error class column.
  const std::string shown = "error | Error: net a|b is \\x1B[31mred\\x1B[0m\n";
  const size_t first = run.Out.find(shown);
  ASSERT_NE(first, std::string::npos) << run.Out;
  // A second search starting one past the first match proves that the line is printed only once.
  EXPECT_EQ(run.Out.find(shown, first + 1), std::string::npos) << "shown twice\n" << run.Out;
  EXPECT_TRUE(Has(run.Out, "Info: NUL\\x00inside")) << run.Out;
  // No raw ESC byte reaches the output, so the terminal's colours stay untouched.
  EXPECT_FALSE(Has(run.Out, "\x1b")) << run.Out;
}

TEST_F(FlowCli, OutputThatCannotBeWrittenIsAFailure) {
  // With >/dev/full, every write fails with "no space"; with >&-, stdout is closed. Either way,
  // output that cannot be written must end the run with a nonzero status.
  for (const char* redirect : {" >/dev/full", " >&-"}) {
    const CommandRun run =
        Shell(std::string(MORVEL_HOST_EXE) + " flow " + project.string() + redirect);
    EXPECT_NE(run.Status, 0) << redirect << "\n" << run.Out;
  }
}

TEST_F(FlowCli, AnOlderQuartusBuildsWithTheFilesItsRulesAskFor) {
  NeedTools();
  const fs::path quartus = dir / "quartus5";
  fs::copy(kStage / "Quartus", quartus, fs::copy_options::recursive);
  std::string readme = ReadText(quartus / "readme.txt");
  // Only the readme's first line is replaced. Everything else in the copied installation stays as
  // staged.
  readme.replace(0, readme.find('\n'), "Version 5.0 Build 148 04/26/2005 SJ Full Version");
  std::ofstream(quartus / "readme.txt", std::ios::binary | std::ios::trunc) << readme;
  const CommandRun run = Run("--quartus " + quartus.string() + " build " + project.string());
  EXPECT_EQ(run.Status, 0) << run.Out;
  // With this version, the build also leaves the .map.eqn and .fit.eqn files beside the
  // programming file.
  for (const char* file : {"counter.map.eqn", "counter.fit.eqn", "counter.rbf"})
    EXPECT_TRUE(fs::exists(project / "Output" / file)) << file;
}

TEST_F(FlowCli, AProjectWithoutItsTopLevelDocumentFailsWithTheToolsError) {
  NeedTools();
  fs::remove(project / "counter.vhd");
  std::string text = ReadText(File());
  // Both references to the top-level source go, the project's document and the option's Source
  // Files entry, so the tool is run without the file.
  for (const char* key : {"Document1=counter.vhd\n", "Source Files=../counter.vhd\n"})
    text.erase(text.find(key), std::string(key).size());
  std::ofstream(File(), std::ios::binary | std::ios::trunc) << text;
  const CommandRun run = Run("build " + project.string());
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_TRUE(Has(run.Out,
                  "    error | Error (12007): Top-level design entity \"counter\" is "
                  "undefined"))
      << run.Out;
  // The counts cover the failed stage's tool lines, here two errors and one warning.
  EXPECT_TRUE(Has(run.Out, "2 errors, 1 warning\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Result: Failure\n")) << run.Out;
  EXPECT_FALSE(Has(run.Out, "-- Place and Route")) << "the build stops at the failed stage";
}

TEST_F(FlowCli, CtrlCStopsTheBuild) {
  NeedTools();
  // Each tool would take a minute; Ctrl-C must not wait for it, also when the tool that runs
  // belongs to a stage that the asked one needs.
  int n = 0;
  // Two cases: a whole build, and a build of Place and Route, whose dependencies include the stage
  // that runs quartus_sh.
  for (const std::vector<std::string>& stage :
       {std::vector<std::string>{}, std::vector<std::string>{"--stage", "place and route"}}) {
    // Traces the case by its argument count: 0 for the whole build, 2 for the --stage case.
    SCOPED_TRACE(stage.size());
    // Each case from a fresh copy: the stopped tool had written its outputs before its delay,
    // and outputs newer than their inputs would make the next case skip the script stage.
    const fs::path copy = dir / ("case-" + std::to_string(n++));
    fs::copy(kStage / "Examples" / "Counter", copy, fs::copy_options::recursive);
    std::vector<std::string> args{"build", copy.string()};
    args.insert(args.end(), stage.begin(), stage.end());
    // The delay makes each tool wait 60 s. Ending within the 30 s below shows that Ctrl-C did not
    // wait for the tool.
    BackgroundHost first(args, {"MORVEL_QUARTUS_DELAY_MS=60000"});
    // Waiting until quartus_sh has started ensures the signal arrives while a tool runs, not
    // before the build begins.
    ASSERT_TRUE(first.WaitFor("Info: Command: quartus_sh")) << first.Output();
    first.Signal(SIGINT);
    EXPECT_EQ(first.Wait(std::chrono::seconds(30)), 1) << first.Output();
    EXPECT_TRUE(Has(first.Output(), "stopping the build")) << first.Output();
    EXPECT_TRUE(Has(first.Output(), "Result: Cancelled (stopped with Ctrl-C)")) << first.Output();
    EXPECT_FALSE(Has(first.Output(), "-- Map Design")) << "no further stage starts";
  }
}

TEST_F(FlowCli, EveryStageThatRunsHasItsHeading) {
  NeedTools();
  const CommandRun run = Run("build " + project.string() + " --stage 'place and route' --all");
  ASSERT_EQ(run.Status, 0) << run.Out;
  size_t at = 0;
  for (const char* heading :
       {"== Place and Route (every stage run)\n", "-- Translate Design\n", "-- Map Design\n",
        "-- Place and Route\n", "Info: Command: quartus_fit"}) {
    const size_t found = run.Out.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading << "\n" << run.Out;
    at = found;
  }
}

TEST_F(FlowCli, ASecondCtrlCEndsTheProgramAtOnce) {
  // Programming blocks the host's event loop, so the first Ctrl-C waits there; the second
  // does not wait for it.
  std::vector<uint8_t> payload(131072);
  // The payload is 131072 bytes of a repeating pattern: byte i is (i*7+3) mod 256, so byte 37 is
  // 262 mod 256 = 6.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
  fs::create_directories(project / "Output");
  // The file is written in the build's place under Output, so the download finds it without any
  // build. The second number is the user code the board reports in the other tests.
  morvel::host::jtag::WriteRawBitFile(project / "Output" / "counter.rbf", 0x029030DDu, 0x00C0FFEEu,
                                      payload);
  BackgroundHost host({"download", project.string()}, {});
  // The first SIGINT is sent once the download has started, while programming blocks the event
  // loop.
  ASSERT_TRUE(host.WaitFor("info | Downloading via JTAG\n")) << host.Output();
  host.Signal(SIGINT);
  // Two signals sent at once may arrive as one: the second goes once the first is noted.
  ASSERT_TRUE(host.WaitFor("Ctrl-C noted")) << host.Output();
  host.Signal(SIGINT);
  // 130 is 128 plus SIGINT's number, 2: the status of a program ended by Ctrl-C.
  EXPECT_EQ(host.Wait(std::chrono::seconds(30)), 130) << host.Output();
  EXPECT_TRUE(Has(host.Output(), "morvel-host: interrupted")) << host.Output();
  // No "Result:" line means the program ended before printing any run summary.
  EXPECT_FALSE(Has(host.Output(), "Result:")) << host.Output();
}

TEST_F(FlowCli, ASecondBuildOfTheSameProjectStopsAtOnceAndALockedScriptIsAWarning) {
  NeedTools();
  {
    // The tool is delayed ten minutes, so the first build is still holding the project when the
    // second starts.
    BackgroundHost first({"build", project.string()}, {"MORVEL_QUARTUS_DELAY_MS=600000"});
    ASSERT_TRUE(first.WaitFor("Info: Command: quartus_sh")) << first.Output();
    const CommandRun second = Run("build " + project.string());
    EXPECT_EQ(second.Status, 1) << second.Out;
    // The refusal names the holder's process id, which must be the first build's.
    EXPECT_TRUE(Has(second.Out, "another build or download of this project is running (process " +
                                    std::to_string(first.Pid()) + ")"))
        << second.Out;
    first.Signal(SIGKILL);
    first.Wait(std::chrono::seconds(30));
  }
  // The lock of a build that died is free again.
  CommandRun run = Run("build " + project.string());
  ASSERT_EQ(run.Status, 0) << run.Out;
  const std::string script = ReadText(project / "Output/counter.tcl");
  // A lock file of this name, with CR LF lines naming another user and computer, marks counter.tcl
  // as in use elsewhere.
  dir.Write("Counter/Output/~$counter.tcl_loc",
            "ComputerName=elsewhere\r\nUserName=bob\r\nProcessID=1\r\n");
  // --all forces every stage, including the one that would rewrite counter.tcl. The locked script
  // brings a warning instead of a failure and stays byte for byte as it was.
  run = Run("build " + project.string() + " --all");
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "[Locked File] | counter.tcl is used by bob on elsewhere.")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "0 errors, 1 warning\n")) << run.Out;
  EXPECT_EQ(ReadText(project / "Output/counter.tcl"), script);
}

// The children of a process, as the kernel lists them.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  // Linux lists the children of a process's main thread in this file, separated by spaces. An
  // unreadable file gives an empty list.
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  // Reading stops at the end of the list or at the first text that is not a number.
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool Ended(pid_t pid) {
  // The command name in /proc/PID/stat is in parentheses and may itself hold spaces or ')'. The
  // last ')' therefore ends it, and the state letter comes two characters later. In "812 (sh) Z 1
  // ...", close is 7, and substr(9, 1) is "Z".
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  // A process whose stat file cannot be read gives empty text, so close is npos and the process
  // counts as ended.
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

TEST_F(FlowCli, TheRunningToolEndsWithTheHostHoweverTheHostEnds) {
  NeedTools();
  const struct {
    const char* how;
    std::vector<int> signals;
  } cases[] = {{"SIGTERM", {SIGTERM}},
               {"SIGHUP", {SIGHUP}},
               {"SIGKILL", {SIGKILL}},
               {"a second Ctrl-C at once", {SIGINT, SIGINT}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Each case from a fresh copy: what an ended run left behind would make the next one skip
    // the script stage whose tool this waits for.
    const fs::path copy = dir / (std::string("case-") + std::to_string(&c - cases));
    // &c - cases is the case's index, 0 to 3, so each case builds in its own folder.
    fs::copy(kStage / "Examples" / "Counter", copy, fs::copy_options::recursive);
    // The tool would run for ten minutes.
    BackgroundHost host({"build", copy.string()}, {"MORVEL_QUARTUS_DELAY_MS=600000"});
    ASSERT_TRUE(host.WaitFor("Info: Command: quartus_sh")) << host.Output();
    // The child list is read while the tool runs. Its one entry is the tool's process, checked
    // after the host has gone.
    const std::vector<pid_t> tools = ChildrenOf(host.Pid());
    ASSERT_EQ(tools.size(), 1u);
    for (size_t i = 0; i < c.signals.size(); ++i) {
      // A second signal sent at once may arrive as one with the first.
      if (i > 0) {
        // Before the second Ctrl-C, the host must have printed "Ctrl-C noted", so the two signals
        // are not merged into one.
        ASSERT_TRUE(host.WaitFor("Ctrl-C noted")) << host.Output();
      }
      host.Signal(c.signals[i]);
    }
    // The host's exit status differs by signal, so only its ending is awaited here; the tool's
    // fate is what the test checks.
    host.Wait(std::chrono::seconds(30));
    bool ended = false;
    // Polls up to 500 times, 10 ms apart, giving the tool about 5 s to end after its host.
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = Ended(tools[0]);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the tool outlived its host\n" << host.Output();
    // A tool still running is killed here, so it does not run on for ten minutes after the test.
    if (!ended) kill(tools[0], SIGKILL);
  }
}

TEST(FlowCliTour, TheTourBuildsAndDownloadsTheSample) {
  if (!TclShellInstalled()) GTEST_SKIP() << "tclsh is not installed (Debian package tcl)";
  TempDir temp;
  const CommandRun run = Shell("TMPDIR=" + temp.Path().string() + " " + MORVEL_HOST_EXE + " tour");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Working folder: " + temp.Path().string() + "/morvel-tour-")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Device Resources - Usage Summary")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "Device 0 (5SGXEA7N2F45C2N): user code 0x00C0FFEE")) << run.Out;
  EXPECT_TRUE(fs::is_empty(temp.Path())) << "the working folder goes at the end";
  // The board runs the sample: the LEDs have moved between the two samples, the clock toggles.
  const std::regex sample(
      "Sample ([12]): LEDs (AM31 .*, AW6 ([01]|toggling)); clock AF7 toggling; reset L27 1");
  std::vector<std::string> leds;
  // Group 2 of each match is the LEDs text from AM31 through AW6's value. The two samples must
  // differ.
  for (std::sregex_iterator it(run.Out.begin(), run.Out.end(), sample), end; it != end; ++it)
    leds.push_back((*it)[2]);
  ASSERT_EQ(leds.size(), 2u) << run.Out;
  EXPECT_NE(leds[0], leds[1]) << run.Out;
}

// Done as a user would: the sample built, then downloaded into a board served between runs;
// two samples 200 ms apart show its LEDs moving, where the same pins of the board's device
// before the download did not move.
TEST_F(FlowCli, TheDownloadedSampleMovesItsLedsOnTheServedBoard) {
  NeedTools();
  const std::string p = project.string();
  ASSERT_EQ(Run("build " + p).Status, 0);
  // The board is served between runs. An empty port means the server did not start, and its output
  // tells why.
  ServeChain server;
  ASSERT_FALSE(server.Port().empty()) << server.Output();
  // The remote chain holds two devices; index 0 below selects the first.
  const std::string remote =
      "--remote 127.0.0.1:" + server.Port() + " --chain 5SGXEA7N2F45C2N,5SGSMD5K2F40C2N ";
  // Each row of the sample table is read as three words: a number, a pin name and a value. Rows
  // starting with the "Number" or "Sample" heading are skipped, so the result holds the four pins'
  // values in order, each followed by a space.
  const auto leds = [&] {
    const CommandRun run = Run(remote + "sample --index 0 --pins AM31,AM6,H10,AW6");
    EXPECT_EQ(run.Status, 0) << run.Out;
    std::string values;
    for (const std::string& line : Lines(run.Out)) {
      std::istringstream words(line);
      std::string number, name, value;
      if (words >> number >> name >> value && number != "Number" && number != "Sample")
        values += value + " ";
    }
    return values;
  };
  const std::string unprogrammed = leds();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(leds(), unprogrammed) << "an unprogrammed device's LEDs do not change";
  // The four pins read 1 before any download, and the two reads 200 ms apart give the same text.
  EXPECT_EQ(unprogrammed, "1 1 1 1 ") << "their weak pull-ups";

  const CommandRun download = Run(remote + "download " + p);
  ASSERT_EQ(download.Status, 0) << download.Out;
  const std::string first = leds();
  std::this_thread::sleep_for(200ms);
  const std::string second = leds();
  EXPECT_NE(first, second);
}

TEST(FlowCliTour, AStoppedBuildIsNotCalledFailed) {
  if (!TclShellInstalled()) GTEST_SKIP() << "tclsh is not installed (Debian package tcl)";
  TempDir temp;
  // The delay keeps the first tool running for a minute, so Ctrl-C lands during the build that the
  // tour starts.
  BackgroundHost tour({"tour"},
                      {"TMPDIR=" + temp.Path().string(), "MORVEL_QUARTUS_DELAY_MS=60000"});
  // The heading shows once the run display follows the build and catches Ctrl-C.
  ASSERT_TRUE(tour.WaitFor("-- Translate Design")) << tour.Output();
  tour.Signal(SIGINT);
  // A stopped tour exits with status 1 and says its files stay. It must not describe the stop as a
  // failed build.
  EXPECT_EQ(tour.Wait(std::chrono::seconds(30)), 1) << tour.Output();
  EXPECT_TRUE(Has(tour.Output(), "The build was stopped; its files stay in")) << tour.Output();
  EXPECT_FALSE(Has(tour.Output(), "The build failed")) << tour.Output();
}

}  // namespace
