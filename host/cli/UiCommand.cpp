// morvel-host ui: the host with its event loop running, its windows served to a browser.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Session.h"
#include "cli/Cli.h"
#include "cli/RackCommands.h"
#include "cli/WorkingFolder.h"
#include "core/TerminalText.h"
#include "ui/UiServer.h"

namespace morvel::host {

namespace {

std::atomic<bool> gStop{false};

extern "C" void StopUi(int /*signal*/) {
  gStop = true;
}

// Ctrl-C and a termination request end the event loop between two turns, so that the
// projects' copies are removed and the chain is left whole.
class StopOnSignals {
 public:
  StopOnSignals() {
    gStop = false;
    struct sigaction action {};
    action.sa_handler = StopUi;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &FOldInt);
    sigaction(SIGTERM, &action, &FOldTerm);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  ~StopOnSignals() {
    sigaction(SIGINT, &FOldInt, nullptr);
    sigaction(SIGTERM, &FOldTerm, nullptr);
  }

 private:
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
};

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
  // The page starts with the rack; a device's pins panel shows from its "JTAG Viewer Panel".
  host.Windows().HidePanels();

  UiServer server({listen, static_cast<int>(port), host.Data().InstallFolder / "ui"});
  server.Start();
  if (listen != "127.0.0.1")
    std::printf("Listening on %s: anyone who can reach it and has the token drives the host.\n",
                Printable(listen).c_str());
  std::printf("Open %s in a browser; Ctrl-C stops the host.\n",
              Printable(server.Address()).c_str());
  std::fflush(stdout);

  StopOnSignals signals;
  host.Data().OnTurn = [&server] { return server.Turn(); };
  const auto start = std::chrono::steady_clock::now();
  while (!gStop) {
    RunEventLoop(host, 20);
    if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds))
      break;
  }
  host.Data().OnTurn = nullptr;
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
     "(the pins panel with its pin list, BSDL information and live values) and the dialogs,\n"
     "every change pushed to the page as it happens; clicks, keys, text and check changes on\n"
     "the page go back to the windows as a person's input. Opens the projects as rack does\n"
     "(copies of the samples without --project).\n\n"
     "The address printed holds a token made at each start: a request without it, or from\n"
     "another site, is refused. The page is served on 127.0.0.1 unless --listen names another\n"
     "address of this machine.",
     {{"project", "PATH", "open this project (a project file or its folder); repeatable"},
      {"port", "N", "serve on this port (default 0: any free port)"},
      {"listen", "ADDR", "serve on this address (default 127.0.0.1)"},
      {"for", "SECONDS", "stop after this long (default: until Ctrl-C)"},
      {"keep", nullptr, "keep the working folder of the samples' copies"}},
     RunUi});

}  // namespace

}  // namespace morvel::host
