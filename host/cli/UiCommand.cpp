// morvel-host ui: the host with its event loop running, its windows served to a browser.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Session.h"
#include "cli/Cli.h"
#include "cli/FlowCommands.h"
#include "cli/RackCommands.h"
#include "cli/StopOnSignals.h"
#include "cli/WorkingFolder.h"
#include "core/TerminalText.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FlowDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "ui/UiServer.h"

namespace morvel::host {

namespace {

std::atomic<bool> gStop{false};

extern "C" void StopUi(int /*signal*/) {
  gStop = true;
}

// The folders the file chooser may browse: each open project's folder and those --folder names.
std::vector<std::filesystem::path> BrowsableFolders(CommandContext& ctx, HostApp& host) {
  std::vector<std::filesystem::path> folders;
  for (const auto& project : host.Workspace()->Projects())
    folders.push_back(project->Path().parent_path());
  for (const std::string& folder : ctx.GetAll("folder")) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      throw UsageError("--folder " + folder + " is not a folder");
    folders.emplace_back(folder);
  }
  return folders;
}

// The flow panel lists the flows of the first FPGA project that targets a chain position.
void ShowFlows(HostApp& host) {
  FlowPanels& panels = host.Panels();
  for (size_t index = 0; index < host.Devices().size(); ++index) {
    const auto [path, configuration] = host.Rack().TargetingProject(index);
    const ComPtr<THostDevice> device = host.DeviceAt(index);
    if (path.empty() || !device || !device->Driver()) continue;
    BoardDevice board{static_cast<int32_t>(index), device,
                      Call(device->Driver(), dispid::info::GetDeviceName).AsText()};
    const FlowProject p = PrepareFlowProject(host, path, board);
    Call(DispatchOf(p.Project), dispid::design::SetCurrentConfiguration, configuration);
    panels.OnRun = [&host, p](const DispatchPtr& stage) {
      const FileLock lock = LockOutputFolder(p);
      RunDisplayOptions options;
      PrintRunOutcome(RunFlow(host, stage, dispid::flow::Run, options));
    };
    // The buttons know from here that the panel can run a stage.
    panels.SetFlows(std::filesystem::path(path).filename().string() + " / " + configuration,
                    p.Build, p.Download);
    return;
  }
}

int RunUi(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "ui takes no arguments; projects go with --project");
  const long long port = ctx.GetInt("port", 0);
  if (port < 0 || port > 65535) throw UsageError("--port must be 0 to 65535");
  const std::string listen = ctx.Get("listen", "127.0.0.1");
  const long long seconds = ctx.GetInt("for", 0);
  if (seconds < 0) throw UsageError("--for must be 0 (until stopped) or more seconds");
  HostApp& host = ctx.GetSession().Board();
  WorkingFolder folder(ctx.Has("keep"), "morvel-ui-");
  OpenProjects(ctx, host, folder);
  host.Rack().Populate();
  // The page starts with the rack and the host's panels; a device's pins panel shows from its
  // "JTAG Viewer Panel".
  host.Windows().HidePanels();
  host.Windows().SetBrowsableFolders(BrowsableFolders(ctx, host));
  ShowFlows(host);

  UiServer server({listen, static_cast<int>(port), host.Data().InstallFolder / "ui"});
  server.Start();
  if (listen != "127.0.0.1")
    std::printf("Listening on %s: anyone who can reach it and has the token drives the host.\n",
                Printable(listen).c_str());
  std::printf("Open %s in a browser; Ctrl-C stops the host.\n",
              Printable(server.Address()).c_str());
  std::fflush(stdout);

  // Ctrl-C and a termination request end the event loop between two turns, so that the
  // projects' copies are removed and the chain is left whole.
  gStop = false;
  const StopOnSignals signals(StopUi);
  // A person at the page answers the host's dialogs: a modal loop waits for them, and so the
  // turn always counts as one in which something could happen.
  host.Windows().SetPersonAtScreen(true);
  host.Data().OnTurn = [&server] {
    // Stopping: a dialog still up ends as cancelled on the first quiet turn, so the host can.
    if (gStop) return false;
    if (!server.Turn()) server.WaitForInput(std::chrono::milliseconds(10));
    return true;
  };
  const auto start = std::chrono::steady_clock::now();
  while (!gStop) {
    RunEventLoop(host, 20);
    if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds))
      break;
  }
  host.Data().OnTurn = nullptr;
  host.Windows().SetPersonAtScreen(false);
  server.Stop();
  std::printf("The host stops.\n");
  return kExitOk;
}

const CommandRegistration kUi(
    {"ui",
     "",
     "serve the host's screen to a browser",
     "Starts the host with its event loop running and serves its windows as one page: the\n"
     "instrument rack with a strip per chain position (buttons and lamps), the docking panels\n"
     "(the pins panel with its pin list, BSDL information, live values and the device's\n"
     "symbol and footprint drawn with the high, selected and renamed pins marked), the flow\n"
     "panel with the FPGA project's build and download flows and its run display, the\n"
     "messages and output panels, the status bar and the dialogs (the file chooser browses\n"
     "only the projects' folders and those --folder names), every change pushed to the page\n"
     "as it happens; clicks, keys, text, check changes and splitter drags on the page go back\n"
     "to the windows as a person's input. Opens the projects as rack does (copies of the\n"
     "samples without --project).\n\n"
     "The address printed holds a token made at each start: a request without it, or from\n"
     "another site, is refused. The page is served on 127.0.0.1 unless --listen names another\n"
     "address of this machine.",
     {{"project", "PATH", "open this project (a project file or its folder); repeatable"},
      {"port", "N", "serve on this port (default 0: any free port)"},
      {"listen", "ADDR", "serve on this address (default 127.0.0.1)"},
      {"folder", "DIR", "a folder the file chooser may browse too; repeatable"},
      {"for", "SECONDS", "stop after this long (default: until Ctrl-C)"},
      {"keep", nullptr, "keep the working folder of the samples' copies"}},
     RunUi});

}  // namespace

}  // namespace morvel::host
