// The vendor tool stage against a simulated host: output classification, the result rules,
// the previous output kept as a ".~" copy, application paths with switches and blanks, Stop
// while the tool runs, script files and command lines from the options, constraint files,
// guarded saves, and the vendor tool lookups.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "hosted/HostFixture.h"
#include "plugin/flow/VendorProcess.h"
#include "plugin/flow/VendorTools.h"
#include "sdk/FlowDispIds.h"
#include "sdk/GuardedSave.h"
#include "sdk/HostCall.h"
#include "sdk/Strings.h"

namespace morvel::testing {
namespace {

namespace fs = std::filesystem;

class TTestVendorStage : public TFlowStage_VendorProcess {
 public:
  // The ".rbf" output extension and the "Tool" name are what the tests later see as top.rbf and as
  // the "Tool - ..." messages.
  TTestVendorStage(const std::string& applicationPath, std::string optionsFile)
      : TFlowStage_VendorProcess(".in", ".rbf", ".a.rpt, .b.rpt", "Make", "&Make", "Make it",
                                 "Tool", applicationPath, nullptr),
        FOptionsFile(std::move(optionsFile)) {}
  std::string OptionsFileName() override { return FOptionsFile; }
  void SetConstraintsExt(const std::string& ext) { FConstraintsExt = ext; }
  // Runs the stage with a null argument to Execute.
  TFlowRunResult Run() { return Execute(nullptr); }

 private:
  std::string FOptionsFile;
};

class VendorProcess : public HostFixture {
 protected:
  void SetUp() override {
    // The work folder is created after the host starts. Stage sets the base path to work/top, so
    // the stage's files are work/top.*.
    StartHost(/*loadModules=*/true);
    work = dir.Path() / "Out";
    fs::create_directories(work);
  }

  // A shell script as the tool; its output lines end in CR LF as a console tool's do.
  std::string Tool(const std::string& body, const std::string& name = "tool.sh") {
    const fs::path path = dir.Write("bin/" + name, "#!/bin/sh\n" + body);
    // Adds owner execute to the existing bits. A name with "../" places the script outside bin.
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path.string();
  }
  // The options file name is passed through to OptionsFileName. An empty name leaves the stage
  // without options.
  ComPtr<TTestVendorStage> Stage(const std::string& tool, const std::string& optionsFile = {}) {
    ComPtr<TTestVendorStage> stage(new TTestVendorStage(tool, optionsFile));
    stage->SetBasePath((work / "top").string());
    return stage;
  }
  std::vector<std::string> Messages(const std::string& messageClass) {
    // Keeps the order in which the host received the messages.
    std::vector<std::string> texts;
    for (const auto& m : State().Messages)
      if (m.Class == messageClass) texts.push_back(m.Text);
    return texts;
  }
  bool Output(const std::string& line) {
    const auto& lines = State().OutputLines;
    // Matches whole lines exactly, not parts of lines.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path work;
};

TEST_F(VendorProcess, ToolOutputBecomesMessagesAndAnErrorLineFailsTheStage) {
  // The ignore list contains "harmless error" and an empty line. The tool prints "HARMLESS ERROR",
  // so the match must ignore case.
  dir.Write("System/FPGAMessagesToIgnore.txt", "harmless error\n\n");
  const std::string tool = Tool(
      "printf 'Info: starting\\r\\n'\n"
      "printf '   error: lower case at the start\\r\\n'\n"
      "printf 'Warning: w1\\r\\nCritical Warning: w2\\r\\n'\n"
      "printf 'no ERROR at the start\\r\\n'\n"
      "printf 'Error: a HARMLESS ERROR, ignored\\r\\n'\n"
      "printf 'caf\\351\\r\\n'\n"
      "touch top.rbf\n");
  auto stage = Stage(tool);
  // The tool does create top.rbf, so the failure comes only from the error line.
  EXPECT_EQ(stage->Run(), eFlowRun_Failure) << "the output exists, but an error was seen";
  EXPECT_TRUE(stage->ErrorsOccured);

  // An error is recognised only at the start of a line after leading blanks, in any case, and the
  // message is trimmed. "no ERROR at the start" stays plain output.
  EXPECT_EQ(Messages("ProcessFlowError"),
            std::vector<std::string>{"error: lower case at the start"});
  EXPECT_EQ(Messages("ProcessFlowWarning"),
            (std::vector<std::string>{"Warning: w1", "Critical Warning: w2"}));
  EXPECT_EQ(Messages("ProcessFlowInfo"),
            (std::vector<std::string>{"Info: starting", "Tool - Errors Occurred"}));
  EXPECT_TRUE(Output("no ERROR at the start"));
  EXPECT_TRUE(Output("Error: a HARMLESS ERROR, ignored"));
  // Byte 0xE9 arrives as UTF-8 C3 A9.
  EXPECT_TRUE(Output("caf\xC3\xA9")) << "output bytes are Latin-1";
  EXPECT_TRUE(Output("---")) << "the empty last line after the final CR LF";
  EXPECT_EQ(State().OutputLines.back(), "---------------------");
  // Every warning message carries the same callback process.
  for (const auto& m : State().Messages) {
    if (m.Class == "ProcessFlowWarning") {
      EXPECT_EQ(m.CallBackProcess, "WorkspaceManager:View");
    }
  }
}

TEST_F(VendorProcess, ThePreviousOutputIsKeptAsTheBackupCopy) {
  // An older backup already exists, so the test shows it is replaced rather than kept.
  std::ofstream(work / "top.rbf") << "old";
  std::ofstream(work / "top.~.rbf") << "older";
  auto fresh = Stage(Tool("printf 'new' > top.rbf\n"));
  EXPECT_EQ(fresh->Run(), eFlowRun_Success);
  EXPECT_EQ(Read(work / "top.rbf"), "new");
  // The previous top.rbf was moved to the backup before the tool wrote the new one.
  EXPECT_EQ(Read(work / "top.~.rbf"), "old");
  EXPECT_EQ(Messages("ProcessFlowProgress").back(), "Tool - Completed Successfully");
  EXPECT_TRUE(fresh->ThisStage_OutputExists());
  EXPECT_GT(fresh->ThisStage_DateTimeUpdated().Value, 40000.0);

  auto none = Stage(Tool("printf 'Info: nothing made\\r\\n'\n", "none.sh"));
  EXPECT_EQ(none->Run(), eFlowRun_Failure);
  // The previous output was moved away before the run and the tool made nothing, so no top.rbf is
  // left.
  EXPECT_FALSE(fs::exists(work / "top.rbf"));
  EXPECT_EQ(Read(work / "top.~.rbf"), "new") << "the old output remains only as the copy";
  EXPECT_EQ(Messages("ProcessFlowInfo").back(), "Tool - Failed To Generate File : top.rbf");
  // Without an output there is no update time.
  EXPECT_EQ(none->ThisStage_DateTimeUpdated().Value, 0.0);
}

TEST_F(VendorProcess, ASwitchAfterTheToolGoesInFrontOfTheParameters) {
  // The tool records its arguments one per line; it lives in a folder with a blank in its
  // name, which must neither split the path nor lose the quoting.
  const std::string tool =
      Tool("for a in \"$@\"; do printf '%s\\n' \"$a\" >> args.txt; done\ntouch top.rbf\n",
           "../my tools/tool.sh");
  dir.Write("System/Scripted.xml",
            "<Options><script pos=\"head\">--project top</script></Options>");
  // The switch follows the tool path, which contains a blank. The switch is passed before the
  // options' head script line.
  auto split = Stage(tool + " -switch", "Scripted.xml");
  split->ReloadOptions();
  EXPECT_EQ(split->Run(), eFlowRun_Success);
  // The arguments are "-switch", "--project" and "top", each a separate argument.
  EXPECT_EQ(Read(work / "args.txt"), "-switch\n--project\ntop\n");
  EXPECT_TRUE(Output("    Parameters: -switch --project top"));
  EXPECT_TRUE(Output("Running " + tool + "..."));

  fs::remove(work / "args.txt");
  // Without an options file and without a switch, the tool gets no arguments and so never writes
  // args.txt.
  auto whole = Stage(tool);
  EXPECT_EQ(whole->Run(), eFlowRun_Success);
  EXPECT_FALSE(fs::exists(work / "args.txt")) << "no parameters at all";
}

TEST_F(VendorProcess, StopEndsTheToolAndTheStageIsCancelled) {
  auto stage = Stage(Tool("printf 'Info: busy\\r\\n'\nsleep 30\ntouch top.rbf\n"));
  // The host's event loop turns while the stage waits; the user presses Stop from there.
  bool wrapperSeen = false;
  // Called while the stage waits. The first call already stops the tool, which is still inside its
  // 30-second sleep.
  State().PumpMessages = [&] {
    wrapperSeen = wrapperSeen || stage->ExecWrapper != nullptr;
    stage->Stop();
    return true;
  };
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(stage->Run(), eFlowRun_Cancelled);
  EXPECT_FALSE(fs::exists(work / "top.rbf")) << "the tool was ended, not waited for";
  EXPECT_TRUE(wrapperSeen);
  // The wrapper is present during the run and cleared once the run ends.
  EXPECT_EQ(stage->ExecWrapper, nullptr);
  for (const auto& m : State().Messages) {
    EXPECT_EQ(m.Text.rfind("Tool - ", 0), std::string::npos) << "a cancelled stage reports nothing";
  }
  // The stage changes folder for the tool and must restore the previous one, even when cancelled.
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(VendorProcess, AToolThatCannotStartEndsTheWorkWithAnErrorAndTheFolderRestored) {
  const fs::path cwd = fs::current_path();
  std::ofstream(work / "top.rbf") << "old";
  const fs::path plain = dir.Write("bin/plain.sh", "touch top.rbf\n");  // not executable
  // One tool is a missing path and the other a script without execute permission. Both make Run
  // throw instead of returning a result.
  for (const std::string& tool : {(dir.Path() / "bin/missing").string(), plain.string()}) {
    SCOPED_TRACE(tool);
    auto stage = Stage(tool);
    EXPECT_ANY_THROW(stage->Run());
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(stage->ExecWrapper, nullptr);
  }
  // The first run already moved "old" to the backup. The second run finds no top.rbf, so the
  // backup still holds "old".
  EXPECT_EQ(Read(work / "top.~.rbf"), "old");
}

// The command lines make up the generated script, whose file name comes from command_filename. The
// script entries are the tool's parameters: the head has blanks around it, and the tail names the
// script file through the macro.
const char* const kScriptOptions = R"(<Options>
  <command_filename>.ReplaceName.tcl</command_filename>
  <command pos="head">project_new top</command>
  <command pos="tail">project_close</command>
  <script pos="head">  -t  </script>
  <script pos="tail">.ReplaceName.tcl</script>
</Options>)";

// Replaces one macro, as the vendor stages do with theirs.
class TMacroStage : public TTestVendorStage {
 public:
  using TTestVendorStage::TTestVendorStage;
  std::string ExpandMacros(const std::string& text, TLineSyntax /*syntax*/) override {
    // Trims first, then replaces only the first ".ReplaceName", whose 12 characters become "top".
    // The syntax is ignored.
    std::string out = Trim(text);
    if (const size_t at = out.find(".ReplaceName"); at != std::string::npos)
      out.replace(at, 12, "top");
    return out;
  }
};

TEST_F(VendorProcess, ScriptFileAndCommandLineComeFromTheOptions) {
  dir.Write("System/Scripted.xml", kScriptOptions);
  ComPtr<TMacroStage> stage(new TMacroStage("", "Scripted.xml"));
  stage->SetBasePath((work / "top").string());
  stage->ReloadOptions();

  std::vector<std::string> cmd;
  std::vector<std::string> scr;
  bool readOnly = false;
  // With expansion off, the lines come back trimmed but still holding the macro.
  ASSERT_TRUE(stage->BuildCommandLines(&cmd, &scr, readOnly, false));
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(scr, (std::vector<std::string>{"-t", ".ReplaceName.tcl"})) << "trimmed, unexpanded";
  ASSERT_TRUE(stage->BuildCommandLines(nullptr, &scr, readOnly, true));
  EXPECT_EQ(scr.back(), "top.tcl");

  // Each script line is added after a blank. Building the parameters also writes top.tcl from the
  // expanded command lines.
  EXPECT_EQ(stage->BuildParameters(), " -t top.tcl");
  EXPECT_EQ(Read(work / "top.tcl"), "project_new top\nproject_close\n");

  // A user's own script replaces the generated one, line by line, whatever ends its lines.
  stage->Options->CustomUser_Cmd = "mine\r\n  .ReplaceName  \rold mac\n";
  stage->BuildParameters();
  EXPECT_EQ(Read(work / "top.tcl"), "mine\ntop\nold mac\n");
  stage->Options->CustomUser_Scr = "-t x.tcl\r\n";
  EXPECT_EQ(stage->BuildParameters(), " -t x.tcl") << "no blank for a final line break";

  ComPtr<TTestVendorStage> bare(new TTestVendorStage("", ""));
  // With no options file there are no command lines, the parameters are empty and the properties
  // cannot be edited.
  EXPECT_FALSE(bare->BuildCommandLines(&cmd, &scr, readOnly, true));
  EXPECT_EQ(bare->BuildParameters(), "");
  EXPECT_FALSE(bare->CanEditProperties());
}

TEST_F(VendorProcess, TheConstraintFileCollectsTheProjectsConstraintDocuments) {
  const auto project =
      dir.Write("Counter.PrjFpg",
                "[Project]\nSynthesizer=x\nOutputPath=Out/top.edf\n"
                "[Documents]\nDocument1=b.tcl\nDocument2=a.vhd\nDocument3=a.TCL\n");
  dir.Write("b.tcl", "set b 1\r\n");
  dir.Write("a.TCL", "set a 1\n");
  dir.Write("a.vhd", "entity a is end;\n");
  host->Workspace()->OpenProject(project);
  auto stage = Stage("");
  // The extension is compared without regard to case, so b.tcl and a.TCL are taken and a.vhd is
  // not, in the project's document order.
  stage->SetConstraintsExt(".TCL");
  Call(DispatchPtr(stage->AsDispatch()), dispid::flow::ProjectChanged, project.string());

  stage->MakeConstraintFile();
  // The CR LF in b.tcl becomes LF in the collected file.
  EXPECT_EQ(Read(work / "top.TCL"), "set b 1\nset a 1\n");
  std::ofstream(work / "top_BUILD.TCL") << "set build 1\n";
  stage->MakeConstraintFile();
  EXPECT_EQ(Read(work / "top.TCL"), "set b 1\nset a 1\nset build 1\n") << "the build's last";

  auto none = Stage("");
  none->SetConstraintsExt(".sdc");
  Call(DispatchPtr(none->AsDispatch()), dispid::flow::ProjectChanged, project.string());
  none->MakeConstraintFile();
  // The project has no .sdc documents, yet the file is still created.
  EXPECT_TRUE(fs::exists(work / "top.sdc")) << "written also when empty";
  EXPECT_EQ(Read(work / "top.sdc"), "");
}

TEST_F(VendorProcess, AFileLockedBySomeoneElseIsNotWritten) {
  // Set before the save, so the refusal is reported as a host message.
  State().Interactive = true;
  const fs::path file = work / "top.tcl";
  std::ofstream(file) << "theirs\n";
  std::ofstream(work / "~$top.tcl_loc") << "ComputerName=bench7\nUserName=ada\nProcessID=1\n";
  // The lock names another user and another computer. The save is refused and the file keeps its
  // text.
  EXPECT_FALSE(GuardedSaveLines(file.string(), {"mine"}));
  EXPECT_EQ(Read(file), "theirs\n");
  ASSERT_EQ(State().Messages.size(), 1u);
  EXPECT_EQ(State().Messages[0].Class, "[Locked File]");
  EXPECT_EQ(State().Messages[0].Text,
            "top.tcl is used by ada on bench7. You will not be able to save your changes.");
  EXPECT_EQ(State().Messages[0].CallBackParameters, "FileName=" + file.string());

  // This process's own lock, and a lock that names no process, do not stop the write.
  std::ofstream(work / "~$top.tcl_loc")
      << "ComputerName=" << ThisComputerName() << "\nUserName=" << ThisUserName()
      << "\nProcessID=" << getpid() << "\n";
  EXPECT_TRUE(GuardedSaveLines(file.string(), {"mine"}));
  // A lock without ProcessID is treated as no lock.
  std::ofstream(work / "~$top.tcl_loc") << "ComputerName=bench7\nUserName=ada\n";
  EXPECT_TRUE(GuardedSaveLines(file.string(), {"again"}));
  EXPECT_EQ(Read(file), "again\n");
}

TEST_F(VendorProcess, AGuardedSaveThatFailsHalfwayLeavesTheFileWholeAndTheHostUntold) {
  const fs::path file = work / "top.tcl";
  std::ofstream(file) << "old\n";
  auto project = host->Workspace()->AddProject(work / "top.PrjFpg");
  project->AddDocument(file);
  const auto& document = project->Documents().front();

  // The file size limit stands in for a disk that fills up during the write.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 16;
  // SIGXFSZ is ignored so that passing the limit makes the write fail with an error instead of
  // ending the test process. Both the limit and the handler are restored straight after the save,
  // before anything else writes a file.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(GuardedSaveLines(file.string(), {std::string(64, 'x')}), OleError);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(Read(file), "old\n");
  // The host was told the document was about to change, but never that it changed.
  EXPECT_EQ(document->AboutToChange, 1);
  EXPECT_EQ(document->Changed, 0) << "nothing changed";

  EXPECT_TRUE(GuardedSaveLines(file.string(), {"new"}));
  EXPECT_EQ(Read(file), "new\n");
  EXPECT_EQ(document->Changed, 1);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(work)) ++files;
  // The work folder holds only top.tcl, so the failed and the successful save left nothing else
  // behind.
  EXPECT_EQ(files, 1u) << "no temporary file is left";
}

TEST_F(VendorProcess, TheVendorLookupsFollowTheVendorName) {
  // A Quartus installation with the tool the version lookup starts from.
  const fs::path quartus = dir.Path() / "q";
  fs::create_directories(quartus / "bin");
  std::ofstream(quartus / "bin" / "quartus_cmd") << "";
  std::ofstream(quartus / "readme.txt") << "Quartus II Version 13.1.0 Build 162\r\nmore\n";
  // A return of 1 here means the folder was accepted. The folder without Quartus below returns 0.
  EXPECT_EQ(host->SetQuartusFolder(quartus), 1);

  dir.Write("System/AlteraVersions.Txt", "9.0\n13.0.1\n");
  // The version is read from the readme line, even though that line ends in CR LF.
  EXPECT_EQ(QuartusVersion().Text, "13.1.0");
  EXPECT_FALSE(VendorToolsUpToDate("ALTERA")) << "found but not listed";
  EXPECT_EQ(VendorToolVersion("Altera"), "");
  dir.Write("System/AlteraVersions.Txt", "9.0\n 13.1.0 \n");
  // The listed " 13.1.0 " matches once its blanks are trimmed, and the vendor name matches in any
  // case.
  EXPECT_TRUE(VendorToolsUpToDate("altera"));
  EXPECT_EQ(VendorToolVersion("Altera"), "13.1.0");
  EXPECT_DOUBLE_EQ(QuartusVersionNumberOfHost(), 13.1);

  struct Case {
    const char* vendor;
    const char* descriptor;
    bool present;
    bool upToDate;
  };
  for (const Case& c :
       {Case{"Altera", "Altera Quartus II", true, true},
        Case{"Actel", "ACTEL LiberoIDE", false, false},
        Case{"Xilinx", "Xilinx tools", false, false}, Case{"Zephra", "", true, true}}) {
    SCOPED_TRACE(c.vendor);
    EXPECT_EQ(VendorToolsDescriptor(c.vendor), c.descriptor);
    EXPECT_EQ(VendorToolsPresent(c.vendor), c.present);
    EXPECT_EQ(VendorToolsUpToDate(c.vendor), c.upToDate);
  }

  fs::remove(dir.Path() / "System/AlteraVersions.Txt");
  // Once the version list is removed, the lookup throws instead of returning an empty version.
  EXPECT_THROW(QuartusVersion(), OleError) << "a missing version list is an error";
  EXPECT_EQ(host->SetQuartusFolder(dir.Path() / "nowhere"), 0);
  EXPECT_FALSE(VendorToolsPresent("Altera"));
  // Without a Quartus folder, the host's version number is the fixed value the test expects.
  EXPECT_DOUBLE_EQ(QuartusVersionNumberOfHost(), 100000000.0);
}

}  // namespace
}  // namespace morvel::testing
