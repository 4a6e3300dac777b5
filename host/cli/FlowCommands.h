// Handing a host project to a driver's build flow and download stage, and following a run on
// the terminal; shared by the flow commands and the tour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/BoardCommands.h"
#include "core/FileLock.h"
#include "core/HostApp.h"
#include "sdk/FlowTypes.h"

namespace morvel::host {

class CommandContext;

// The flows' enumerations as they travel through dispatch.

std::string FlowRunResultName(int32_t result);
std::string FlowStateName(int32_t state);

// A project handed to the flows of the device it is built for.
struct FlowProject {
  ComPtr<THostProject> Project;
  BoardDevice Device;
  DispatchPtr Build;     // nil when the driver offers no build flow
  DispatchPtr Download;  // nil when the driver offers no download stage
};

// The project file an argument names: the file itself, or the one "*.PrjFpg" in a folder.
// Raises ProjectFileError when there is none, or more than one.
std::filesystem::path FindProjectFile(const std::string& argument);

// Opens the project in the host's workspace, makes its output folder, and gives both flows of
// the driver at the board position --index selects the project's output path (their base
// path) and the project file. Missing or damaged projects raise ProjectFileError.
FlowProject OpenFlowProject(CommandContext& ctx, const std::string& argument);
// The same for a project file and a board device already chosen.
FlowProject PrepareFlowProject(HostApp& host, const std::filesystem::path& file,
                               BoardDevice device);
// Holds the project's output folder for one build or download; raises std::runtime_error
// naming the process that holds it already.
FileLock LockOutputFolder(const FlowProject& p);
void PrintProjectHeader(const FlowProject& p);

// How much of a run the terminal shows.
struct RunDisplayOptions {
  bool ToolOutput = true;          // every output line, not only errors and warnings
  std::string Activity = "build";  // what Ctrl-C says it stops
};

struct RunOutcome {
  int32_t Result = static_cast<int32_t>(eFlowRun_DidNotRun);
  int Errors = 0;
  int Warnings = 0;
  bool StopRequested = false;
  int StagesStarted = 0;
  // The work ran outside the stages' run (the download of a chosen file): no stage starts,
  // yet something ran.
  bool RanDirectly = false;
  std::vector<FlowEvent> Summary;  // the summary items, in the order they came
};

// Runs `run` (which calls the flow with the runner it is given) with a fresh run display, the
// terminal following it.
RunOutcome FollowRun(HostApp& host, const DispatchPtr& flow, const RunDisplayOptions& options,
                     const std::function<Variant(const DispatchPtr& runner)>& run);

// Runs a flow with a run entry (dispid::flow::Run, RunAll, RunIfOutOfDate, ...) and the host's
// run display, printing the run as it goes. The first Ctrl-C stops the flow; a second ends the
// program at once.
RunOutcome RunFlow(HostApp& host, const DispatchPtr& flow, int32_t runEntry,
                   const RunDisplayOptions& options);

// The counts, the summary table and the result.
void PrintRunOutcome(const RunOutcome& outcome);

}  // namespace morvel::host
