// The build-flow commands: a project handed to a driver's flows, their stages and states, runs
// of the build and the download followed on the terminal, and the options of a vendor stage.
#include "cli/FlowCommands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "Session.h"
#include "cli/Cli.h"
#include "cli/Signals.h"
#include "core/FileLock.h"
#include "core/ProjectFile.h"
#include "core/TextScreen.h"
#include "sdk/Controls.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FlowDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace fs = std::filesystem;

// The same names appear on the terminal and in the Result= answer to the instruments. A value
// outside the enum answers "unknown result N" rather than failing.
std::string FlowRunResultName(int32_t result) {
  switch (static_cast<TFlowRunResult>(result)) {
    case eFlowRun_DidNotRun: return "DidNotRun";
    case eFlowRun_Cancelled: return "Cancelled";
    case eFlowRun_Failure: return "Failure";
    case eFlowRun_Success: return "Success";
  }
  return "unknown result " + std::to_string(result);
}

std::string FlowStateName(int32_t state) {
  switch (static_cast<TProcessFlowState>(state)) {
    case eFlowState_UpToDate: return "UpToDate";
    case eFlowState_OutOfDate: return "OutOfDate";
    case eFlowState_Missing: return "Missing";
    case eFlowState_None: return "None";
  }
  return "unknown state " + std::to_string(state);
}

// A path that names a file is answered as it is, whatever its extension. A folder must hold
// exactly one regular file whose extension matches .PrjFpg in any letter case. Subfolders are not
// searched.
fs::path FindProjectFile(const std::string& argument) {
  if (argument.empty()) throw ProjectFileError("the project argument is empty");
  std::error_code ec;
  fs::path path = fs::absolute(argument, ec).lexically_normal();
  if (ec || !fs::exists(path, ec))
    throw ProjectFileError("project " + argument + " does not exist");
  if (!fs::is_directory(path, ec)) return path;
  std::vector<fs::path> found;
  fs::directory_iterator it(path, ec);
  if (ec) throw ProjectFileError("cannot read folder " + path.string() + ": " + ec.message());
  // increment(ec) reports a failed step through ec. The loop then stops, and the check after the
  // loop throws with that error.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // A separate error code lets an entry whose type cannot be read be skipped rather than end the
    // scan.
    std::error_code typeError;
    if (it->is_regular_file(typeError) && SameText(it->path().extension().string(), ".PrjFpg"))
      found.push_back(it->path());
  }
  if (ec) throw ProjectFileError("cannot read folder " + path.string() + ": " + ec.message());
  // Sorting gives the list of names in the "several project files" message a stable order.
  std::sort(found.begin(), found.end());
  if (found.empty())
    throw ProjectFileError("folder " + path.string() + " holds no project file (*.PrjFpg)");
  if (found.size() > 1) {
    std::string names;
    for (const fs::path& f : found) names += (names.empty() ? "" : ", ") + f.filename().string();
    throw ProjectFileError("folder " + path.string() + " holds " + std::to_string(found.size()) +
                           " project files (" + names + "); name the one to use");
  }
  return found.front();
}

FlowProject OpenFlowProject(CommandContext& ctx, const std::string& argument) {
  const fs::path file = FindProjectFile(argument);
  // SelectDevice reads the device choice from the command line (the --index option) before the
  // project is prepared.
  BoardDevice device = SelectDevice(ctx);
  return PrepareFlowProject(ctx.GetSession().Board(), file, std::move(device));
}

// The project is opened in the host's workspace, and the device's driver is asked for its build
// and download stages; either may come back null. Callers check each stage before using it. The
// driver is called without a check here, so the device must have one.
FlowProject PrepareFlowProject(HostApp& host, const fs::path& file, BoardDevice device) {
  FlowProject p;
  p.Device = std::move(device);
  p.Project = host.Workspace()->OpenProject(file);
  const fs::path output(p.Project->OutputPath);
  std::error_code ec;
  // Only the parent is made, because OutputPath names a file. For /p/out/counter.rbf the folder
  // /p/out is made.
  fs::create_directories(output.parent_path(), ec);
  if (ec)
    throw std::runtime_error("cannot make the output folder " + output.parent_path().string() +
                             ": " + ec.message());
  const DispatchPtr& driver = p.Device.Device->Driver();
  p.Build = Call(driver, dispid::driver::FlowStage_Build).AsObject();
  p.Download = Call(driver, dispid::driver::FlowStage_Download).AsObject();
  for (const DispatchPtr& flow : {p.Build, p.Download}) {
    if (!flow) continue;
    Call(flow, dispid::flow::SetBasePath, output.string());
    Call(flow, dispid::flow::ProjectChanged, p.Project->Path().string());
    // A stage skips its work by the state it last computed: compute it from the files now,
    // as the flow panel does when a project opens.
    Call(flow, dispid::flow::UpdateFlowState);
  }
  return p;
}

// One build or download of a project at a time: the tools of two runs would write the same
// files. The second run does not wait (a build can take hours); it says who has the folder.
// The lock ends with its process, so one left by a process that died is taken over at once.
FileLock LockOutputFolder(const FlowProject& p) {
  // For an OutputPath of /p/out/counter.rbf the lock file is /p/out/.morvel-build.lock. A zero
  // wait means Acquire tries once. Acquire fills holder with the process that has the lock, when
  // it can tell.
  const fs::path folder = fs::path(p.Project->OutputPath).parent_path();
  std::string holder;
  std::optional<FileLock> lock =
      FileLock::Acquire(folder / ".morvel-build.lock", std::chrono::milliseconds(0), &holder);
  if (!lock)
    throw std::runtime_error("another build or download of this project is running" +
                             (holder.empty() ? std::string() : " (process " + holder + ")") +
                             " in " + folder.string() + "; try again when it has ended");
  // The FileLock moves out to the caller, whose local keeps the folder locked until it goes out of
  // scope.
  return std::move(*lock);
}

void PrintProjectHeader(const FlowProject& p) {
  std::printf("Project: %s\n", p.Project->Path().c_str());
  // The index is printed zero-based here, as the board positions of --index count.
  std::printf("Device:  %d (%s)\n", p.Device.Index, p.Device.Name.c_str());
  std::printf("Output:  %s\n", p.Project->OutputPath.c_str());
}

namespace {

// ---- Ctrl-C

// Set by the first Ctrl-C; the host's event loop acts on it, since the flow may only be called
// from the host's own thread and not from a signal handler.
volatile std::sig_atomic_t gInterrupted = 0;

// The first Ctrl-C only sets the flag and writes its note with write(), a call a signal handler
// may make. The second ends the child processes and leaves at once through _exit, which runs no
// destructors and no atexit handlers.
void HandleInterrupt(int /*signal*/) {
  if (gInterrupted != 0) {
    EndChildProcesses();
    static const char kMessage[] = "\nmorvel-host: interrupted\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
      // Nothing to be done: the program ends anyway.
    }
    _exit(130);
  }
  gInterrupted = 1;
  // Said at once: the run may be busy (programming a device) before it can act on it.
  static const char kNoted[] = "\nmorvel-host: Ctrl-C noted (press it again to quit at once)\n";
  if (write(STDERR_FILENO, kNoted, sizeof kNoted - 1) < 0) {
    // The stop goes on without the word.
  }
}

// Catches Ctrl-C while it lives, and restores what was there before.
class InterruptGuard {
 public:
  // The flag is cleared so that a Ctrl-C from an earlier run does not count. SA_RESTART makes
  // system calls that the signal interrupts resume rather than fail with EINTR. The handler that
  // was installed is kept in FPrevious.
  InterruptGuard() {
    gInterrupted = 0;
    struct sigaction action {};
    action.sa_handler = HandleInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &FPrevious);
  }
  // Copying is forbidden because each copy would restore the saved handler again on destruction.
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard() { sigaction(SIGINT, &FPrevious, nullptr); }

 private:
  struct sigaction FPrevious {};
};

// ---- the run on the terminal

std::string Plural(int count, const char* word) {
  // Plural(1, "error") gives "1 error", and Plural(0, "error") gives "0 errors".
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

void PrintTable(const std::vector<std::vector<std::string>>& rows, const char* indent) {
  std::fputs(FormatTable(rows, indent).c_str(), stdout);
}

// Follows a run through the host's hooks: stages as they start, output lines and messages as
// they arrive, summary items kept for the end. A stage reports most texts twice, as an output
// line and as a message of its class, in either order; the two become one classified line.
class RunDisplay {
 public:
  // The hooks capture this, so the display must stay where it is while it lives; copying is
  // deleted for that reason. The dialog hook flushes the held-back line before passing the dialog
  // to whatever hook was there before. The destructor restores OnDialog but sets the other hooks
  // to null.
  RunDisplay(HostApp& host, DispatchPtr flow, const RunDisplayOptions& options)
      : FState(host.Data()), FFlow(std::move(flow)), FOptions(options), FProgress(host.Data()) {
    if (FFlow) FFlowName = Call(FFlow, dispid::flow::StageName).AsText();
    FSavedDialog = FState.OnDialog;
    FState.OnOutputLine = [this](const std::string& text) { Line(text); };
    FState.OnMessage = [this](const MessageRecord& m) { Message(m); };
    FState.OnFlowEvent = [this](const FlowEvent& e) { Event(e); };
    FState.OnIdle = [this] { Idle(); };
    FState.OnDialog = [this](const DialogRecord& d) {
      Flush();
      if (FSavedDialog) FSavedDialog(d);
    };
  }
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;
  ~RunDisplay() {
    Flush();
    FState.OnOutputLine = nullptr;
    FState.OnMessage = nullptr;
    FState.OnFlowEvent = nullptr;
    FState.OnIdle = nullptr;
    FState.OnDialog = FSavedDialog;
  }

  // The one held-back line goes out with a word right-aligned in nine columns. Errors, warnings
  // and any other message class always show, the class itself serving as the word. Info and
  // progress messages, and plain output lines with an empty word, show only with ToolOutput. With
  // --quiet, a warning prints "  warning | text" and an info line prints nothing.
  void Flush() {
    if (!FPending) return;
    // The line is taken and cleared before it is printed, so a hook that fires during printing
    // cannot flush the same line twice.
    const Pending p = std::move(*FPending);
    FPending.reset();
    std::string word;
    bool shown = FOptions.ToolOutput;
    if (p.Message) {
      const std::string& c = p.Message->Class;
      if (SameText(c, "ProcessFlowError")) {
        word = "error";
        shown = true;
      } else if (SameText(c, "ProcessFlowWarning")) {
        word = "warning";
        shown = true;
      } else if (SameText(c, "ProcessFlowInfo") || SameText(c, "ProcessFlowProgress")) {
        word = "info";
      } else {
        // Messages of other kinds (a locked file, ...) need the user.
        word = c;
        shown = true;
      }
    }
    if (!shown) return;
    std::printf("%9s | %s\n", Printable(word).c_str(), Printable(p.Text).c_str());
    std::fflush(stdout);
  }

  // Flushing first puts the last held line on the terminal before the caller prints the totals.
  void Fill(RunOutcome& outcome) {
    Flush();
    outcome.Errors = FErrors;
    outcome.Warnings = FWarnings;
    outcome.StopRequested = FStopRequested;
    outcome.StagesStarted = FStagesStarted;
    outcome.Summary = FSummary;
  }

 private:
  // The one item held back while waiting for its twin. Line records whether an output line has
  // contributed and Message whether a message has. When both have, the pair is complete.
  struct Pending {
    std::string Text;
    std::optional<MessageRecord> Message;
    bool Line = false;
  };

  // Message texts travel in parameter strings, which trim them and carry a "|" as a broken
  // bar.
  static bool SameLine(const std::string& line, const std::string& message) {
    // Each '|' in the line is replaced by the same two bytes the parameter strings carry, and the
    // trimmed texts are compared. The raw trimmed line is compared too, so a text without a bar
    // matches either way. The comparison is exact in letter case.
    std::string carried;
    for (const char c : line) carried += c == '|' ? std::string("\xC2\xA6") : std::string(1, c);
    return Trim(carried) == Trim(message) || Trim(line) == Trim(message);
  }

  void Line(const std::string& text) {
    // Only a held message that still lacks its line can pair. Any other held item is flushed, and
    // the new line waits for a message of its own.
    if (FPending && FPending->Message && !FPending->Line && SameLine(FPending->Text, text)) {
      // The line keeps its indentation, which the message lost.
      FPending->Text = text;
      FPending->Line = true;
      Flush();
      return;
    }
    Flush();
    FPending = Pending{text, std::nullopt, true};
  }

  void Message(const MessageRecord& m) {
    // Errors and warnings are counted as messages arrive, before any pairing or filtering, so the
    // totals include messages that --quiet hides.
    if (SameText(m.Class, "ProcessFlowError")) ++FErrors;
    // A script that could not be written because another user holds it is a warning too: the
    // run goes on with the old one.
    if (SameText(m.Class, "ProcessFlowWarning") || SameText(m.Class, "[Locked File]")) ++FWarnings;
    if (FPending && FPending->Line && !FPending->Message && SameLine(FPending->Text, m.Text)) {
      FPending->Message = m;
      Flush();
      return;
    }
    Flush();
    FPending = Pending{m.Text, m, false};
  }

  // A flush first puts a held line ahead of the stage heading. StageObject is kept so that Idle
  // can stop the stage actually running.
  void Event(const FlowEvent& e) {
    Flush();
    if (e.What == FlowEvent::StageStarted) {
      ++FStagesStarted;
      FRunningStage = e.StageObject;
      // The stage that was asked to run has its heading already, unless the stages it needs
      // ran first.
      if (e.Stage == FFlowName && FStagesStarted == 1) return;
      std::printf("-- %s\n", e.Stage.c_str());
      std::fflush(stdout);
    } else if (e.What == FlowEvent::SummaryItem) {
      FSummary.push_back(e);
    }
  }

  // Between two steps of a waiting stage: the held-back line goes out, and a Ctrl-C becomes a
  // Stop of the running flow.
  void Idle() {
    Flush();
    // FStopRequested makes the stop happen once per run, not on every idle turn. Without a flow
    // there is nothing to stop.
    if (gInterrupted == 0 || FStopRequested || !FFlow) return;
    FStopRequested = true;
    std::fprintf(stderr, "morvel-host: stopping the %s (press Ctrl-C again to quit at once)\n",
                 FOptions.Activity.c_str());
    try {
      // The stage that runs may be one the asked stage needs: it is stopped, and the asked
      // stage too, so that nothing further starts.
      if (FRunningStage && FRunningStage.Get() != FFlow.Get())
        Call(FRunningStage, dispid::flow::Stop);
      Call(FFlow, dispid::flow::Stop);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "morvel-host: the flow did not stop: %s\n", e.what());
    }
  }

  // The reference requires the host state to outlive the display.
  HostState& FState;
  DispatchPtr FFlow;
  DispatchPtr FRunningStage;  // the stage that started last
  std::string FFlowName;
  RunDisplayOptions FOptions;
  TerminalProgress FProgress;
  std::function<void(const DialogRecord&)> FSavedDialog;
  std::optional<Pending> FPending;
  std::vector<FlowEvent> FSummary;
  int FErrors = 0;
  int FWarnings = 0;
  int FStagesStarted = 0;
  bool FStopRequested = false;
};

}  // namespace

// The order matters. The runner is made, then the SIGINT handler is installed, then the hooks.
// Fill reads the counts before the display's destructor unhooks and the guard restores the
// previous handler. The callback receives the runner's dispatch and answers the run's result
// variant.
RunOutcome FollowRun(HostApp& host, const DispatchPtr& flow, const RunDisplayOptions& options,
                     const std::function<Variant(const DispatchPtr& runner)>& run) {
  const ComPtr<THostFlowRunner> runner = MakeHostObject<THostFlowRunner>(host.State());
  RunOutcome outcome;
  const InterruptGuard interrupt;
  RunDisplay display(host, flow, options);
  bool raised = false;
  try {
    outcome.Result = run(DispatchOf(runner)).AsInt();
  } catch (const std::exception& e) {
    raised = true;
    // The flow closes its run also after an error; the stage that was running failed.
    display.Flush();
    std::fprintf(stderr, "morvel-host: the %s ended with an error: %s\n", options.Activity.c_str(),
                 e.what());
    outcome.Result = static_cast<int32_t>(eFlowRun_Failure);
  }
  display.Fill(outcome);
  // The exception counts as one more error on top of those the flow reported.
  if (raised) ++outcome.Errors;
  // A Ctrl-C that never became a Stop means no idle turn came after it, or there was no flow: the
  // run went to its end.
  if (gInterrupted != 0 && !outcome.StopRequested)
    std::fprintf(stderr,
                 "morvel-host: Ctrl-C came while the %s could not be stopped (programming a "
                 "device is not interrupted); it ran to its end\n",
                 options.Activity.c_str());
  return outcome;
}

RunOutcome RunFlow(HostApp& host, const DispatchPtr& flow, int32_t runEntry,
                   const RunDisplayOptions& options) {
  // The entry chosen (Run, RunAll or RunIfOutOfDate) is called on the flow with the runner as its
  // argument.
  return FollowRun(host, flow, options,
                   [&](const DispatchPtr& runner) { return Call(flow, runEntry, runner); });
}

void PrintRunOutcome(const RunOutcome& outcome) {
  // "Nothing ran" is printed only for a Success in which no stage started and the call did not go
  // directly to the stage.
  if (outcome.StagesStarted == 0 && !outcome.RanDirectly &&
      outcome.Result == static_cast<int32_t>(eFlowRun_Success))
    std::printf("Everything is up to date: nothing ran.\n");
  std::printf("\n%s, %s\n", Plural(outcome.Errors, "error").c_str(),
              Plural(outcome.Warnings, "warning").c_str());
  if (!outcome.Summary.empty()) {
    std::vector<std::vector<std::string>> rows{{"Category", "Item", "Value"}};
    for (const FlowEvent& e : outcome.Summary)
      rows.push_back({Trim(e.Category), Trim(e.Item), Trim(e.Value)});
    std::printf("Summary:\n");
    PrintTable(rows, "  ");
  }
  // The Ctrl-C note is added only when a stop was asked for and the run answered Cancelled. A stop
  // that came too late to change a Success or a Failure prints the plain result.
  const bool stopped =
      outcome.StopRequested && outcome.Result == static_cast<int32_t>(eFlowRun_Cancelled);
  std::printf("Result: %s%s\n", FlowRunResultName(outcome.Result).c_str(),
              stopped ? " (stopped with Ctrl-C)" : "");
  std::fflush(stdout);
}

namespace {

// ---- stages

struct StageRow {
  DispatchPtr Stage;
  // Zero for a root. RunFlowCommand indents the caption by two spaces per level, so depth 2 gets
  // four spaces.
  int Depth = 0;
};

// The flow and every stage below it, parents first.
void CollectStages(const DispatchPtr& flow, int depth, std::vector<StageRow>& rows) {
  // Flows are the plug-in's: a tree that loops back on itself must not hang the host.
  if (depth > 16) throw std::runtime_error("the flow's stages are nested too deeply");
  // The parent goes in before its children, depth first. A child slot that answers no object is
  // skipped.
  rows.push_back({flow, depth});
  const int32_t count = Call(flow, dispid::flow::GetChildStageCount).AsInt();
  for (int32_t i = 0; i < count; ++i)
    if (const DispatchPtr child = Call(flow, dispid::flow::GetChildStage, i).AsObject())
      CollectStages(child, depth + 1, rows);
}

// The build tree comes first and the download tree after it, each rooted at depth 0. FindStage
// therefore prefers a build stage when both trees have the same name.
std::vector<StageRow> AllStages(const FlowProject& p) {
  std::vector<StageRow> rows;
  if (p.Build) CollectStages(p.Build, 0, rows);
  if (p.Download) CollectStages(p.Download, 0, rows);
  return rows;
}

std::string StageName(const DispatchPtr& stage) {
  return Call(stage, dispid::flow::StageName).AsText();
}

// The stage a user named, without regard to case; a usage error listing the names otherwise.
DispatchPtr FindStage(const std::vector<StageRow>& rows, const std::string& name) {
  // The first match in row order wins. The list of names is complete only when nothing matches,
  // which is the only case in which it is used.
  std::string names;
  for (const StageRow& row : rows) {
    const std::string stageName = StageName(row.Stage);
    if (SameText(stageName, name)) return row.Stage;
    names += (names.empty() ? "" : ", ") + stageName;
  }
  throw UsageError("no stage '" + name + "'; the stages are: " + names);
}

int NoFlow(const FlowProject& p, const char* what) {
  // A driver without the flow is a failure with exit status 1, not a usage error.
  std::fprintf(stderr, "morvel-host: the driver of %s offers no %s\n", p.Device.Name.c_str(), what);
  return kExitFailure;
}

const std::string& ProjectArgument(CommandContext& ctx, const char* command) {
  // Exactly one argument is expected. The message's temporary string lives until ExpectArgs
  // returns, and the returned reference lives as long as ctx.
  ctx.ExpectArgs(1, 1,
                 (std::string(command) + " takes one PROJECT (a project file, or a folder that "
                                         "holds one)")
                     .c_str());
  return ctx.Args()[0];
}

// ---- flow

int RunFlowCommand(CommandContext& ctx) {
  const FlowProject p = OpenFlowProject(ctx, ProjectArgument(ctx, "flow"));
  PrintProjectHeader(p);
  std::printf("\n");
  std::vector<std::vector<std::string>> table{{"Stage", "Input", "Output", "State", "Last run"}};
  for (const DispatchPtr& root : {p.Build, p.Download}) {
    if (!root) continue;
    // States are recomputed just before listing, so the State column reflects the files as they
    // are now.
    Call(root, dispid::flow::UpdateFlowState);
    std::vector<StageRow> rows;
    CollectStages(root, 0, rows);
    for (const StageRow& row : rows) {
      const DispatchPtr& s = row.Stage;
      std::string caption = std::string(static_cast<size_t>(row.Depth) * 2, ' ') +
                            PlainCaption(Call(s, dispid::flow::StageCaption).AsText());
      if (!Call(s, dispid::flow::CanRun).AsBool()) caption += " (cannot run)";
      table.push_back({caption, Call(s, dispid::flow::InputDescription).AsText(),
                       Call(s, dispid::flow::OutputDescription).AsText(),
                       FlowStateName(Call(s, dispid::flow::FlowState).AsInt()),
                       FlowRunResultName(Call(s, dispid::flow::LastRunResult).AsInt())});
    }
  }
  PrintTable(table, "");
  if (!p.Build) std::printf("(the driver offers no build flow)\n");
  if (!p.Download) std::printf("(the driver offers no download stage)\n");
  return kExitOk;
}

// ---- build

int RunBuildCommand(CommandContext& ctx) {
  const std::string& argument = ProjectArgument(ctx, "build");
  // The conflict is checked before the project is opened, so a usage error touches nothing.
  if (ctx.Has("all") && ctx.Has("if-out-of-date"))
    throw UsageError("build takes --all or --if-out-of-date, not both");
  const FlowProject p = OpenFlowProject(ctx, argument);
  if (!p.Build) return NoFlow(p, "build flow");
  // The lock is taken before --stage is looked up and before anything prints. A second build of
  // the same project stops here with exit status 1.
  const FileLock lock = LockOutputFolder(p);
  DispatchPtr target = p.Build;
  if (ctx.Has("stage")) {
    std::vector<StageRow> rows;
    // --stage searches the build tree only; download stages are not candidates here.
    CollectStages(p.Build, 0, rows);
    target = FindStage(rows, ctx.Get("stage"));
  }
  DISPID entry = dispid::flow::Run;
  const char* how = "run";
  if (ctx.Has("all")) {
    entry = dispid::flow::RunAll;
    how = "every stage run";
  } else if (ctx.Has("if-out-of-date")) {
    entry = dispid::flow::RunIfOutOfDate;
    how = "run if out of date";
  }
  PrintProjectHeader(p);
  std::printf("\n== %s (%s)\n",
              PlainCaption(Call(target, dispid::flow::StageCaption).AsText()).c_str(), how);
  RunDisplayOptions options;
  // --quiet turns off ToolOutput, so errors, warnings and other message classes still print.
  options.ToolOutput = !ctx.Has("quiet");
  const RunOutcome outcome = RunFlow(ctx.GetSession().Host(), target, entry, options);
  PrintRunOutcome(outcome);
  // The state is refreshed after the run, so the flow panel and the flow command see what this
  // build changed.
  Call(p.Build, dispid::flow::UpdateFlowState);
  return outcome.Result == static_cast<int32_t>(eFlowRun_Success) ? kExitOk : kExitFailure;
}

// ---- download

int RunDownloadCommand(CommandContext& ctx) {
  const std::string& argument = ProjectArgument(ctx, "download");
  std::string chosen;
  // --choose with an empty value is a usage error, found before the project is opened.
  if (ctx.Has("choose")) {
    chosen = ctx.Get("choose");
    if (chosen.empty()) throw UsageError("--choose needs a FILE");
  }
  const FlowProject p = OpenFlowProject(ctx, argument);
  if (!p.Download) return NoFlow(p, "download stage");
  const FileLock lock = LockOutputFolder(p);
  HostApp& host = ctx.GetSession().Host();
  PrintProjectHeader(p);
  RunDisplayOptions options;
  options.Activity = "download";
  RunOutcome outcome;
  if (chosen.empty()) {
    std::printf("\n== %s\n",
                PlainCaption(Call(p.Download, dispid::flow::StageCaption).AsText()).c_str());
    outcome = RunFlow(host, p.Download, dispid::flow::Run, options);
  } else {
    // The stage asks for the file with the host's file-open dialog; the user chose already.
    std::error_code ec;
    // A relative FILE is resolved against the current directory at this point. The stage's
    // file-open request is then answered with this absolute path.
    host.Data().ChosenFile = fs::absolute(chosen, ec).lexically_normal().string();
    std::printf("\n== %s with a chosen file\n",
                PlainCaption(Call(p.Download, dispid::flow::StageCaption).AsText()).c_str());
    outcome = FollowRun(host, p.Download, options, [&](const DispatchPtr& /*runner*/) {
      return Call(p.Download, dispid::download::ProgramChosenFile);
    });
    outcome.RanDirectly = true;
  }
  PrintRunOutcome(outcome);
  ShowState(p.Device);
  ShowUserCode(p.Device);
  return outcome.Result == static_cast<int32_t>(eFlowRun_Success) ? kExitOk : kExitFailure;
}

// ---- options

struct StageOption {
  // Allowed is the stage's comma-separated list of values. PrintOptions shows it only when it is
  // not empty.
  std::string Name;
  std::string Section;
  std::string Value;
  std::string Allowed;
};

std::vector<StageOption> ReadOptions(const DispatchPtr& stage, int32_t count) {
  std::vector<StageOption> options;
  // The count is the plug-in's word: no more room than a real option set needs up front.
  options.reserve(static_cast<size_t>(std::clamp(count, 0, 1024)));
  for (int32_t i = 0; i < count; ++i)
    options.push_back({Call(stage, dispid::vendoroptions::OptionName, i).AsText(),
                       Call(stage, dispid::vendoroptions::OptionSection, i).AsText(),
                       Call(stage, dispid::vendoroptions::OptionValue, i).AsText(),
                       Call(stage, dispid::vendoroptions::OptionValues, i).AsText()});
  return options;
}

// Splits on commas and trims each piece, so "Fast, Normal,Slow" gives "Fast, Normal, Slow". The <=
// bound keeps a final empty piece, so "a," gives "a, ". An empty input gives "".
std::string Allowed(const std::string& comma) {
  std::string out;
  size_t start = 0;
  while (start <= comma.size()) {
    const size_t end = std::min(comma.find(',', start), comma.size());
    out += (out.empty() ? "" : ", ") + Trim(comma.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void PrintOptions(const std::vector<StageOption>& options) {
  // Sections in the order the set first names them, each option in the set's order.
  std::vector<std::string> sections;
  // Sections are compared without regard to case. The spelling that appears first is the one
  // printed as the heading.
  for (const StageOption& o : options)
    if (std::none_of(sections.begin(), sections.end(),
                     [&](const std::string& s) { return SameText(s, o.Section); }))
      sections.push_back(o.Section);
  for (const std::string& section : sections) {
    std::printf("  [%s]\n", section.c_str());
    for (const StageOption& o : options) {
      if (!SameText(o.Section, section)) continue;
      std::printf("    %s = %s", o.Name.c_str(), o.Value.c_str());
      if (!o.Allowed.empty()) std::printf("   (one of: %s)", Allowed(o.Allowed).c_str());
      std::printf("\n");
    }
  }
}

// ---- the options dialog, driven as a person would drive it

nlohmann::json DescriptionOf(HWND window) {
  const std::string text = DescribeWindow(window);
  // The parse throws nothing. Text that is not JSON gives an empty object, so every value() lookup
  // falls back to its default.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  return j.is_discarded() ? nlohmann::json::object() : j;
}

// The window below `root` (itself included) whose control has the name, depth first.
HWND FindNamedWindow(HWND root, const std::string& name) {
  // A null root, or a search that finds nothing, answers null. Click rejects null, so a missing
  // control becomes a refusal rather than a crash.
  if (root == nullptr) return nullptr;
  const nlohmann::json d = DescriptionOf(root);
  if (d.value("name", std::string()) == name) return root;
  for (HWND c = GetWindow(root, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if (HWND found = FindNamedWindow(c, name)) return found;
  return nullptr;
}

// The options dialog the plug-in shows: a visible top-level window captioned "Options for ".
HWND FindOptionsDialog() {
  // Top-level windows are walked in z-order and the first visible match wins. rfind with position
  // 0 tests for the "Options for " prefix.
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (IsWindowVisible(w) == 0) continue;
    const nlohmann::json d = DescriptionOf(w);
    if (d.value("role", std::string()) == "form" &&
        d.value("caption", std::string()).rfind("Options for ", 0) == 0)
      return w;
  }
  return nullptr;
}

struct DialogAction {
  std::string Kind;  // edit, advanced, defaults, reset-from-options
  std::string Value;
};

// Why the dialog's grid would not take NAME=VALUE, as the person would see it; "" when it does.
std::string EditProblem(HWND inspector, const std::string& name, const std::string& value) {
  // The checks use the dialog's own description of its rows, so a refusal reads as the person
  // would see it. Captions match without regard to case, and category rows are skipped.
  const nlohmann::json rows = DescriptionOf(inspector).value("rows", nlohmann::json::array());
  for (const auto& row : rows) {
    if (!SameText(row.value("caption", std::string()), name) ||
        row.value("kind", std::string()) == "category")
      continue;
    if (row.value("readonly", false)) return "the row is read-only (one of its conditions holds)";
    const std::string kind = row.value("kind", std::string());
    if (kind == "spin") {
      long long v = 0;
      size_t used = 0;
      try {
        v = std::stoll(value, &used, 10);
      } catch (...) {
        used = 0;
      }
      // The whole text must parse. "12x" uses two of its three characters and is refused. stoll
      // also takes leading spaces and a sign.
      if (used == 0 || used != value.size()) return "the value must be a whole number";
      // The range is checked only when the row gives a min, and max is then read as well.
      if (row.contains("min") &&
          (v < row["min"].get<long long>() || v > row["max"].get<long long>()))
        return "the value must be from " + std::to_string(row["min"].get<long long>()) + " to " +
               std::to_string(row["max"].get<long long>());
    }
    // A pick value matches its items without regard to case. Rows of any other kind take any text.
    if (kind == "pick") {
      std::string items;
      for (const auto& item : row.value("items", nlohmann::json::array())) {
        if (SameText(item.get<std::string>(), value)) return {};
        items += (items.empty() ? "" : ", ") + item.get<std::string>();
      }
      return "the value must be one of: " + items;
    }
    return {};
  }
  return "the dialog has no row for it (it does not apply to the device or tool version, or it "
         "is an advanced option while advanced options are hidden)";
}

bool Click(HWND window) {
  // A null window answers false without sending anything.
  return window != nullptr && SendInput(window, R"({"action":"click"})");
}

// Runs inside the dialog's modal loop: prints it, makes the edits, prints it again and ends it
// with OK or Cancel. Answers the first refusal ("" when every edit was taken).
std::string DriveOptionsDialog(const std::vector<DialogAction>& actions, bool cancel) {
  // The dialog is printed, the actions run in order, and the first refusal stops them. The second
  // printout appears only when every action was taken.
  HWND dialog = FindOptionsDialog();
  if (dialog == nullptr) return "the stage showed no options dialog";
  std::printf("%s", TextScreen(dialog).c_str());
  std::string refusal;
  for (const DialogAction& a : actions) {
    if (a.Kind == "edit") {
      const size_t eq = a.Value.find('=');
      const std::string name = Trim(a.Value.substr(0, eq));
      // The value is everything after the first '=', untrimmed, so "A=B=C" sets A to "B=C".
      // RunOptionsDialog has already made sure that an '=' is present.
      const std::string value = a.Value.substr(eq + 1);
      HWND inspector = FindNamedWindow(dialog, "Inspector");
      refusal = EditProblem(inspector, name, value);
      if (refusal.empty() &&
          !SendInput(inspector,
                     nlohmann::json{{"action", "edit"}, {"row", name}, {"text", value}}.dump()))
        refusal = "the grid refused the value";
      if (!refusal.empty()) refusal = Printable(name) + "=" + Printable(value) + ": " + refusal;
    } else if (a.Kind == "advanced") {
      HWND check = FindNamedWindow(dialog, "Check_AdvancedMode");
      const bool on = SameText(a.Value, "on");
      // A click happens only when the switch differs from what was asked, so "on" while already on
      // does nothing. If no switch is found, "off" does nothing and "on" is refused.
      if (DescriptionOf(check).value("checked", false) != on && !Click(check))
        refusal = "the advanced switch cannot be changed now";
    } else if (a.Kind == "defaults") {
      if (!Click(FindNamedWindow(dialog, "Button_Defaults")))
        refusal = "\"Reset To Defaults\" cannot be pressed now";
    } else if (a.Kind == "reset-from-options") {
      if (!Click(FindNamedWindow(dialog, "ButtonResetFromOptions")))
        refusal = "\"Reset From Options\" is disabled: the script is the generated one already";
    }
    if (!refusal.empty()) break;
  }
  if (refusal.empty()) {
    std::printf("\nAfter the changes:\n%s", TextScreen(dialog).c_str());
  }
  // Any refusal ends the dialog with Cancel, so a partial set of edits is never saved.
  const bool ok = refusal.empty() && !cancel;
  std::printf("\n%s\n", ok ? "OK" : "Cancel");
  // The answer of this last click is not checked.
  Click(FindNamedWindow(dialog, ok ? "Button_OK" : "Button_Cancel"));
  return refusal;
}

int RunOptionsDialog(CommandContext& ctx, HostApp& host, const DispatchPtr& stage,
                     const std::string& name) {
  if (!Call(stage, dispid::flow::CanEditProperties).AsBool()) {
    std::fprintf(stderr, "morvel-host: %s has no options to edit\n", name.c_str());
    return kExitFailure;
  }
  std::vector<DialogAction> actions;
  // Only the dialog options become actions, in the order the command line gives them, so one
  // --edit may come before or after a --defaults.
  for (const auto& [option, value] : ctx.Ordered()) {
    if (option == "edit") {
      const size_t eq = value.find('=');
      // A value without '=' or with a blank name, such as "=5", is a usage error.
      if (eq == std::string::npos || Trim(value.substr(0, eq)).empty())
        throw UsageError("--edit needs NAME=VALUE, not '" + Printable(value) + "'");
      actions.push_back({"edit", value});
    } else if (option == "advanced") {
      if (!SameText(value, "on") && !SameText(value, "off"))
        throw UsageError("--advanced takes on or off, not '" + Printable(value) + "'");
      actions.push_back({"advanced", value});
    } else if (option == "defaults" || option == "reset-from-options") {
      actions.push_back({option, ""});
    }
  }
  std::string refusal;
  bool driven = false;
  // The dialog is modal: the plug-in turns the host's event loop while it is up, and this work
  // runs in the first turn, as a person's actions would.
  host.Post([&] {
    driven = true;
    refusal = DriveOptionsDialog(actions, ctx.Has("cancel"));
  });
  try {
    Call(stage, dispid::flow::EditProperties);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvel-host: the options were not saved: %s\n", e.what());
    return kExitFailure;
  }
  if (!driven) {
    std::fprintf(stderr, "morvel-host: %s showed no dialog\n", name.c_str());
    return kExitFailure;
  }
  // A refused change answers exit status 2, as the help says.
  if (!refusal.empty()) {
    std::fprintf(stderr, "morvel-host: %s refused %s; nothing was saved\n", name.c_str(),
                 refusal.c_str());
    return kExitUsage;
  }
  std::printf("%s\n", ctx.Has("cancel") ? "Nothing was saved." : "Saved in the project file.");
  return kExitOk;
}

int RunOptionsCommand(CommandContext& ctx) {
  const std::string& argument = ProjectArgument(ctx, "options");
  // Every --set is parsed before the project is opened, so a malformed one changes nothing.
  if (!ctx.Has("stage"))
    throw UsageError("options needs --stage NAME ('flow PROJECT' lists the stages)");
  std::vector<std::pair<std::string, std::string>> sets;
  for (const std::string& set : ctx.GetAll("set")) {
    const size_t eq = set.find('=');
    if (eq == std::string::npos || Trim(set.substr(0, eq)).empty())
      throw UsageError("--set needs NAME=VALUE, not '" + set + "'");
    // The name is trimmed, and the value is kept exactly as given.
    sets.emplace_back(Trim(set.substr(0, eq)), set.substr(eq + 1));
  }
  const FlowProject p = OpenFlowProject(ctx, argument);
  if (!p.Build && !p.Download) return NoFlow(p, "build flow");
  const DispatchPtr stage = FindStage(AllStages(p), ctx.Get("stage"));
  const std::string name = StageName(stage);
  int32_t count = 0;
  try {
    // OptionCount throwing OleError means the stage answers no vendor-options call, which is taken
    // as "no options".
    count = Call(stage, dispid::vendoroptions::OptionCount).AsInt();
  } catch (const OleError&) {
    std::fprintf(stderr, "morvel-host: %s runs no vendor tool and has no options\n", name.c_str());
    return kExitFailure;
  }
  if (ctx.Has("dialog")) {
    // The conflict is found only after the project and stage are resolved, so an unknown stage is
    // reported first.
    if (!sets.empty()) throw UsageError("options takes --set or --dialog, not both");
    return RunOptionsDialog(ctx, ctx.GetSession().Host(), stage, name);
  }
  std::vector<StageOption> options = ReadOptions(stage, count);

  // Every name and value is checked before anything changes, so a typing error changes
  // nothing.
  for (const auto& [option, value] : sets) {
    if (std::none_of(options.begin(), options.end(),
                     [&](const StageOption& o) { return SameText(o.Name, option); }))
      throw UsageError(name + " has no option '" + Printable(option) + "'");
    const std::string problem =
        Call(stage, dispid::vendoroptions::CheckOptionValue, option, value).AsText();
    if (!problem.empty())
      throw UsageError(name + " refused " + Printable(option) + "=" + Printable(value) + ": " +
                       problem);
  }
  for (const auto& [option, value] : sets) {
    if (!Call(stage, dispid::vendoroptions::SetOptionValue, option, value).AsBool())
      throw UsageError(name + " refused " + Printable(option) + "=" + Printable(value));
    std::printf("Set %s = %s\n", Printable(option).c_str(), Printable(value).c_str());
  }
  // The options are read again after a change, so the printed values are the stage's own and not
  // the text that was typed.
  if (!sets.empty()) options = ReadOptions(stage, count);

  std::printf("Options of %s (kept in %s):\n", name.c_str(), p.Project->Path().c_str());
  if (options.empty()) std::printf("  (none)\n");
  PrintOptions(options);

  if (ctx.Has("show-script")) {
    const std::string tool = Call(stage, dispid::vendoroptions::ToolPath).AsText();
    std::printf("\nTool: %s\n", tool.empty() ? "(not found)" : tool.c_str());
    std::printf("Parameters: %s\n",
                Call(stage, dispid::vendoroptions::CommandLineText, true).AsText().c_str());
    const std::string script = Call(stage, dispid::vendoroptions::ScriptText, true).AsText();
    std::printf("Script:\n");
    if (script.empty()) std::printf("  (none)\n");
    size_t start = 0;
    // Each script line is indented by two spaces. "a\nb\n" prints two lines, and the final newline
    // adds no empty one.
    while (start < script.size()) {
      const size_t end = std::min(script.find('\n', start), script.size());
      std::printf("  %s\n", script.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  return kExitOk;
}

// ---- registration

const OptionSpec kIndexOption{"index", "N",
                              "the board position of the device to build for (default 0)"};

// This text is appended to each command's help. The std::string help texts below are defined
// before the registrations that keep their c_str pointers, so they are built first within this
// file and stay alive for the whole program.
const char* const kProjectHelp =
    "\n\nPROJECT is a host project file (*.PrjFpg) or a folder holding exactly one. Its\n"
    "OutputPath names the build's files (their folder is made when missing); the device is\n"
    "the board position --index selects (see 'chain'). The sample project is\n"
    "Examples/Counter in the installation folder; copy it before building, the build writes\n"
    "beside it.";

const std::string kFlowHelp =
    std::string(
        "Lists the build flow's stages and the download stage: caption, input and output,\n"
        "flow state (UpToDate, OutOfDate, Missing, None) and the result of their last run in\n"
        "this host (DidNotRun, Cancelled, Failure, Success).") +
    kProjectHelp;

const std::string kBuildHelp =
    std::string(
        "Runs the \"Build\" flow (or the one stage --stage names, in any letter case) with\n"
        "the Quartus tools, printing each stage as it starts and the tools' output as it\n"
        "comes, classified as errors, warnings and information; then the count of errors and\n"
        "warnings, the fitter's and timing analyser's summary and the result. A plain run\n"
        "forces the last stage and brings the others up to date; --all runs every stage,\n"
        "--if-out-of-date runs nothing that is up to date.\n\n"
        "Ctrl-C stops the build (the running tool is ended, the result is Cancelled); a\n"
        "second Ctrl-C ends the program at once. Exits with 0 only when the result is\n"
        "Success. The tools are those of --quartus DIR, else $QUARTUS_ROOTDIR, else the\n"
        "stand-ins in Quartus/ of the installation.\n\n"
        "One build or download of a project runs at a time: while one runs, another of the\n"
        "same project stops at once with exit status 1, naming the process that runs.") +
    kProjectHelp;

const std::string kOptionsHelp =
    std::string(
        "Shows the options of one vendor stage, grouped by section, with the values\n"
        "allowed. --set NAME=VALUE changes an option (repeat it for more) and saves it in\n"
        "the project file at once; an option the stage does not know or a value it refuses\n"
        "(outside the option's range or list, or not of its kind) changes nothing and exits\n"
        "with 2, naming what the option takes. --show-script prints the tool, its\n"
        "parameters and the script the stage would run now.\n\n"
        "--dialog opens the stage's options dialog as the flow panel would, prints it, makes\n"
        "the changes of --edit, --advanced, --defaults and --reset-from-options in the order\n"
        "given, through the dialog's own controls, prints it again and ends with OK (saving\n"
        "in the project file) or, with --cancel, Cancel. A change the dialog refuses ends it\n"
        "with Cancel and exit status 2; a project file that cannot be written, exit status 1.") +
    kProjectHelp;

const std::string kDownloadHelp =
    std::string(
        "Runs the download stage: resets the device and programs it with the build's raw\n"
        "bit file (the OutputPath with the extension .RBF), then prints the device state and\n"
        "its user code. With --choose FILE the stage asks for the file with the host's\n"
        "file-open dialog, which answers FILE. Exits with 0 only when the device ends\n"
        "programmed.") +
    kProjectHelp;

// Each registration runs at static initialization and adds its command to the command line's list.
// The Run function is called with the parsed context when the name is given.
const CommandRegistration kFlow({"flow",
                                 "PROJECT",
                                 "the build flow's stages and their states",
                                 kFlowHelp.c_str(),
                                 {kIndexOption},
                                 RunFlowCommand});
const CommandRegistration kBuild(
    {"build",
     "PROJECT",
     "build a project with the Quartus tools",
     kBuildHelp.c_str(),
     {kIndexOption,
      {"stage", "NAME", "run only this stage (see 'flow'), with the stages it needs"},
      {"all", nullptr, "run every stage, also those up to date"},
      {"if-out-of-date", nullptr, "run only what is out of date"},
      {"quiet", nullptr, "show errors and warnings, not every output line"}},
     RunBuildCommand});
const CommandRegistration kOptions(
    {"options",
     "PROJECT",
     "a vendor stage's options; change them",
     kOptionsHelp.c_str(),
     {kIndexOption,
      {"stage", "NAME", "the stage (required; see 'flow')"},
      {"set", "NAME=VALUE", "change an option, saved in the project (repeatable)"},
      {"show-script", nullptr, "print the tool, parameters and script of the stage"},
      {"dialog", nullptr, "open the stage's options dialog, as the flow panel does"},
      {"edit", "NAME=VALUE", "with --dialog: set a row of the dialog (repeatable, in order)"},
      {"advanced", "on|off", "with --dialog: show or hide the advanced options"},
      {"defaults", nullptr, "with --dialog: press \"Reset To Defaults\""},
      {"reset-from-options", nullptr, "with --dialog: press \"Reset From Options\""},
      {"cancel", nullptr, "with --dialog: end with Cancel instead of OK"}},
     RunOptionsCommand});
const CommandRegistration kDownload(
    {"download",
     "PROJECT",
     "program the device with the build's bit file",
     kDownloadHelp.c_str(),
     {kIndexOption, {"choose", "FILE", "program FILE, chosen in the host's file-open dialog"}},
     RunDownloadCommand});

}  // namespace
}  // namespace morvel::host
