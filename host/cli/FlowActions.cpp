// The FPGA flow's actions for the rack's instruments.
#include "cli/FlowActions.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/BoardCommands.h"
#include "cli/FlowCommands.h"
#include "core/HostApp.h"
#include "core/TerminalText.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FlowDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Param.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {

// Run compares the process name with these without regard to case, and InstallFlowActions keys the
// host's ProcessActions by the same two names, so a handler and its check always agree.
constexpr const char* kDeviceAction = "FPGAFlow:DeviceAction";
constexpr const char* kFlowAction = "FPGAFlow:FlowAction";

// What stops an action before it runs: said in the messages panel, and the action did not run.
struct ActionRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The context every helper of one request shares. Device.Index is zero-based, so each message adds
// 1 to show the position the parameter string named.
struct Action {
  HostApp& Host;
  std::string Name;
  BoardDevice Device;
};

// The position the parameters name (one-based "Index"), with or without a driver.
BoardDevice ActionDevice(HostApp& host, const TParameterList& params, bool needsDriver) {
  // A missing Index, or one below 1, refuses the action before anything is touched. Index=3
  // becomes position 2 for DeviceAt.
  int32_t index = 0;
  if (!params.GetState_ParameterAsInteger("Index", index) || index < 1)
    throw ActionRefused("the action names no chain position (Index=N, counted from 1)");
  const auto position = static_cast<size_t>(index) - 1;
  const ComPtr<THostDevice> device = host.DeviceAt(position);
  if (!device) {
    // The refusal counts what is attached. With three devices and Index=5 it reads "chain position
    // 5 is not on the board (the chain has 3 devices)".
    const size_t count = host.Devices().size();
    throw ActionRefused("chain position " + std::to_string(index) + " is not on the board (" +
                        (count == 0 ? std::string("no chain is attached")
                                    : "the chain has " + std::to_string(count) + " device" +
                                          (count == 1 ? "" : "s")) +
                        ")");
  }
  BoardDevice d{static_cast<int32_t>(position), device, {}};
  // Name stays empty when no driver serves the position. Only ConfigureJTAGIdMapping passes
  // needsDriver as false, so it is the only action that runs on a device without a driver.
  if (device->Driver())
    d.Name = Call(device->Driver(), dispid::info::GetDeviceName).AsText();
  else if (needsDriver)
    throw ActionRefused("no driver serves chain position " + std::to_string(index));
  return d;
}

// The flows of the open FPGA project whose configuration targets the action's position, with
// that configuration current.
FlowProject TargetProject(const Action& a) {
  // TargetingProject answers an empty path when no open project targets the position. The refusal
  // then comes before any project is prepared or locked. The configuration is made current only
  // after PrepareFlowProject has handed the project to the stages.
  const auto [path, configuration] =
      a.Host.Rack().TargetingProject(static_cast<size_t>(a.Device.Index));
  if (path.empty())
    throw ActionRefused("no open FPGA project targets chain position " +
                        std::to_string(a.Device.Index + 1) +
                        "; open one with a configuration that names the position");
  FlowProject p = PrepareFlowProject(a.Host, path, a.Device);
  Call(DispatchOf(p.Project), dispid::design::SetCurrentConfiguration, configuration);
  std::printf("Configuration: %s\n", Printable(configuration).c_str());
  return p;
}

void Heading(const Action& a) {
  std::printf("\n== %s, chain position %d (%s)\n", a.Name.c_str(), a.Device.Index + 1,
              a.Device.Name.c_str());
}

// Prints the stage's caption, runs the stage through RunFlow with the plain Run entry and answers
// its result code. Callers compare that code with eFlowRun_Success.
int32_t RunStage(const Action& a, const DispatchPtr& stage, const char* activity) {
  RunDisplayOptions options;
  options.Activity = activity;
  std::printf("\n== %s\n", PlainCaption(Call(stage, dispid::flow::StageCaption).AsText()).c_str());
  const RunOutcome outcome = RunFlow(a.Host, stage, dispid::flow::Run, options);
  PrintRunOutcome(outcome);
  return outcome.Result;
}

// Both stages are checked before the lock is taken, so a refusal leaves the output folder
// unlocked. With build, the download runs only after a build that answered Success: a Failure or
// Cancelled build returns its own result and nothing is downloaded.
int32_t Download(const Action& a, bool build) {
  const FlowProject p = TargetProject(a);
  PrintProjectHeader(p);
  if (!p.Download) throw ActionRefused("the driver of " + a.Device.Name + " offers no download");
  if (build && !p.Build) throw ActionRefused("the driver of " + a.Device.Name + " offers no build");
  // The lock is held until Download returns, so it covers the build and the download together.
  // LockOutputFolder throws std::runtime_error when another run holds it, and InstallFlowActions
  // turns that into Failure.
  const FileLock lock = LockOutputFolder(p);
  // Success is the starting value so that, without a build, the download condition holds.
  int32_t result = static_cast<int32_t>(eFlowRun_Success);
  if (build) {
    result = RunStage(a, p.Build, "build");
    // The build stage's state is recomputed after its run whatever the result, so the flow panel
    // shows what the build left.
    Call(p.Build, dispid::flow::UpdateFlowState);
  }
  if (result == static_cast<int32_t>(eFlowRun_Success)) {
    result = RunStage(a, p.Download, "download");
    ShowState(p.Device);
  }
  return result;
}

// With no targeting project, the file in ChosenFile is programmed straight to the device, with no
// flow, no lock and no run display. With no file chosen the answer is Cancelled.
int32_t ChooseAndDownload(const Action& a) {
  const auto [path, configuration] =
      a.Host.Rack().TargetingProject(static_cast<size_t>(a.Device.Index));
  if (path.empty()) {
    // Without a project the chosen file goes to the device as it is.
    const std::optional<std::string>& chosen = a.Host.Data().ChosenFile;
    if (!chosen) {
      std::printf("No file was chosen: nothing was downloaded.\n");
      return static_cast<int32_t>(eFlowRun_Cancelled);
    }
    ProgramBoardDevice(a.Device, *chosen);
    ShowState(a.Device);
    return static_cast<int32_t>(eFlowRun_Success);
  }
  const FlowProject p = TargetProject(a);
  PrintProjectHeader(p);
  if (!p.Download) throw ActionRefused("the driver of " + a.Device.Name + " offers no download");
  const FileLock lock = LockOutputFolder(p);
  RunDisplayOptions options;
  options.Activity = "download";
  // ProgramChosenFile goes through FollowRun so that its output, Ctrl-C and summary are handled as
  // in a run. RanDirectly keeps PrintRunOutcome from saying that nothing ran when no stage
  // started.
  RunOutcome outcome = FollowRun(a.Host, p.Download, options, [&](const DispatchPtr&) {
    return Call(p.Download, dispid::download::ProgramChosenFile);
  });
  outcome.RanDirectly = true;
  PrintRunOutcome(outcome);
  ShowState(p.Device);
  return outcome.Result;
}

int32_t ConfigureMapping(const Action& a) {
  // Each entry pairs an IDCODE with an instruction-register length, as the format below reads
  // them. A position beyond the known entries prints zeros for both.
  const auto& ids = a.Host.Data().ChainIdentifiers;
  const auto position = static_cast<size_t>(a.Device.Index);
  char text[320];
  // snprintf cuts a text longer than the 320-byte buffer. The same text goes to the terminal and
  // to the messages panel.
  std::snprintf(text, sizeof text,
                "Chain position %zu answers IDCODE 0x%08" PRIX32 " with a %" PRId32
                "-bit instruction register. To name the device, add to "
                "System/JTagIdMapping.ini:\n  [0x%08" PRIX32 ",%" PRId32
                "]\n  Name=DEVICE\n  Library=LIBRARY.IntLib",
                position + 1, position < ids.size() ? ids[position].first : 0u,
                position < ids.size() ? ids[position].second : 0,
                position < ids.size() ? ids[position].first : 0u,
                position < ids.size() ? ids[position].second : 0);
  std::printf("%s\n", text);
  ReportHostMessage(a.Host.Data(), text);
  // Success, since the action only gives advice and changes nothing.
  return static_cast<int32_t>(eFlowRun_Success);
}

// Any process other than kDeviceAction takes the flow-action branch. Action and Target are
// compared without regard to case. An action name that no branch matches falls through to the
// closing refusal. For a device action this happens after Heading has printed.
int32_t Run(HostApp& host, const char* process, const TParameterList& params) {
  std::string action;
  params.GetState_ParameterAsString("Action", action);
  if (SameText(process, kDeviceAction)) {
    std::string target;
    params.GetState_ParameterAsString("Target", target);
    if (!SameText(target, "HardDevice"))
      throw ActionRefused("the device action is for Target=HardDevice, not Target=" + target);
    const bool mapping = SameText(action, "ConfigureJTAGIdMapping");
    const Action a{host, action, ActionDevice(host, params, !mapping)};
    Heading(a);
    if (SameText(action, "ResetDevice")) {
      const bool reset = a.Device.Device->ResetDevice();
      std::printf("Reset: %s\n", reset ? "done" : "the device did not reset");
      ShowState(a.Device);
      // The device's own answer to the reset decides between Success and Failure. The state is
      // shown either way.
      return static_cast<int32_t>(reset ? eFlowRun_Success : eFlowRun_Failure);
    }
    if (SameText(action, "ChooseAndDownload")) return ChooseAndDownload(a);
    if (mapping) return ConfigureMapping(a);
  } else {
    const bool build = SameText(action, "CompileHardDeviceFileAndDownload");
    if (build || SameText(action, "DownloadExistingHardDeviceFile")) {
      const Action a{host, action, ActionDevice(host, params, true)};
      Heading(a);
      return Download(a, build);
    }
  }
  throw ActionRefused("the FPGA flow has no action '" + action + "' for " + process);
}

}  // namespace

// The busy flag sits in a shared_ptr so that both handlers share one flag and it outlives this
// function. A request that comes while busy is reported and answers DidNotRun.
void InstallFlowActions(HostApp& host) {
  auto busy = std::make_shared<bool>(false);
  // host is captured by reference, so the HostApp must outlive both handlers.
  const auto carryOut = [&host, busy](const char* process, std::string& parameters) {
    int32_t result = static_cast<int32_t>(eFlowRun_DidNotRun);
    const TParameterList params(parameters);
    if (*busy) {
      ReportHostMessage(host.Data(), std::string("FPGA flow: ") + process +
                                         " asked while another action runs; it did not run");
    } else {
      *busy = true;
      try {
        result = Run(host, process, params);
      } catch (const ActionRefused& e) {
        ReportHostMessage(host.Data(), std::string("FPGA flow: ") + e.what());
        std::fprintf(stderr, "morvel-host: %s\n", e.what());
      } catch (const std::exception& e) {
        // The chain may have gone, or a file may be missing: the action failed.
        result = static_cast<int32_t>(eFlowRun_Failure);
        ReportHostMessage(host.Data(), std::string("FPGA flow: the action failed: ") + e.what());
        std::fprintf(stderr, "morvel-host: the action failed: %s\n", e.what());
      }
      *busy = false;
    }
    // Result is written back into the caller's parameter string in every case, including a busy or
    // refused request.
    SetParameterValue(parameters, "Result", FlowRunResultName(result));
  };
  // Each handler holds its own copy of carryOut. The copies share host and the busy flag.
  host.Data().ProcessActions[kDeviceAction] = [carryOut](std::string& p, const DispatchPtr&) {
    carryOut(kDeviceAction, p);
  };
  host.Data().ProcessActions[kFlowAction] = [carryOut](std::string& p, const DispatchPtr&) {
    carryOut(kFlowAction, p);
  };
}

}  // namespace morvel::host
