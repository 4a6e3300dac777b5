// The default run: a short tour of the host starting and the plug-in answering it.
#include <cstdio>

#include <unistd.h>
#include <filesystem>

#include "Session.h"
#include "cli/BoardCommands.h"
#include "cli/Cli.h"
#include "cli/FlowCommands.h"
#include "cli/RackCommands.h"
#include "cli/WorkingFolder.h"
#include "core/TextScreen.h"
#include "jtag/ConfigStream.h"
#include "sdk/Bitmap.h"
#include "sdk/Clock.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FlowDispIds.h"
#include "sdk/HostCall.h"

namespace morvel::host {

void PrintDeviceInfo(const DispatchPtr& driver);

namespace {

// The board runs the sample: its LED pins, sampled through the host's JTAG device as the pins
// panel does, move between two samples 200 ms apart.
void TourPins(HostApp& host, int32_t index) {
  std::printf("\n== The board runs the sample: its pins, sampled 200 ms apart\n");
  const ComPtr<THostJTagDevice> device = host.Channel()->Device(index);
  const TBoundaryMap& map = device->Map();
  // Matches the ball number exactly (case counts, unlike --pins). A pin that is missing or has no
  // cell gives "-", so the line prints even when the map lacks a pin.
  const auto value = [&](const TBoundarySample& sample, const char* ball) {
    for (const TBoundaryMap::Pin& pin : map.Pins())
      if (pin.Number == ball && pin.Cell >= 0) {
        const uint8_t v = sample.Values[static_cast<size_t>(pin.Cell)];
        return v == 2 ? std::string("toggling") : std::to_string(v);
      }
    return std::string("-");
  };
  for (int n = 1; n <= 2; ++n) {
    // A single 200 ms gap between the two samples, as the heading promises.
    if (n > 1) WaitMilliseconds(200);
    const TBoundarySample& s = device->Sample();
    std::printf("Sample %d: LEDs AM31 %s, AM6 %s, H10 %s, AW6 %s; clock AF7 %s; reset L27 %s\n", n,
                value(s, "AM31").c_str(), value(s, "AM6").c_str(), value(s, "H10").c_str(),
                value(s, "AW6").c_str(), value(s, "AF7").c_str(), value(s, "L27").c_str());
  }
  std::printf("'morvel-host sample --help' tells how to watch every pin.\n");
}

// The programmed board in the instrument rack, and the LED rows of its pins panel after a
// short live update, both as the screen shows them.
void TourInstruments(HostApp& host, int32_t index, const std::filesystem::path& board) {
  std::printf("\n== The instrument rack\n");
  // The board's project is opened and compiled, the rack populated, and the event loop turned
  // before the rack is printed as the screen shows it.
  host.Workspace()->OpenProject(board)->Compile();
  host.Rack().Populate();
  RunEventLoop(host, 0);
  PrintRack(host);
  std::printf("\n== The pins panel after half a second of live update: the LED rows\n");
  HWND panel = OpenPinsPanel(host, static_cast<size_t>(index));
  SetPinsPanelLive(panel, true);
  // The panel's live update runs for half a second of the host's clock before its screen text is
  // read.
  RunEventLoop(host, 500);
  const std::string screen = TextScreen(panel);
  size_t shown = 0;
  // Walks the screen text line by line; the last line is included even without a trailing newline.
  // Only lines holding "\"led(" are printed.
  for (size_t start = 0; start < screen.size();) {
    const size_t end = screen.find('\n', start);
    const std::string line = screen.substr(start, end - start);
    if (line.find("\"led(") != std::string::npos) {
      std::printf("%s\n", line.c_str());
      ++shown;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Live update is switched off again once the rows have been read.
  SetPinsPanelLive(panel, false);
  if (shown == 0) std::printf("The pins panel shows no pin linked to the LED bus.\n");
  std::printf("'morvel-host rack --help' and 'morvel-host pins-panel --help' tell more.\n");
}

// The sample project built for the board's first device and downloaded into it.
int TourBuild(CommandContext& ctx) {
  HostApp& host = ctx.GetSession().Host();
  std::printf("\n== The sample project: build and download\n");
  const std::filesystem::path sample = host.Data().InstallFolder / "Examples" / "Counter";
  std::error_code ec;
  // A missing sample folder is not an error: the tour ends here with success.
  if (!std::filesystem::is_directory(sample, ec)) {
    std::printf("The sample project %s is not installed: nothing to build.\n", sample.c_str());
    return kExitOk;
  }
  const bool keep = ctx.Has("keep");
  // The folder is removed at the end unless --keep was given or Keep() is called below.
  WorkingFolder folder(keep, "morvel-tour-");
  const std::filesystem::path project = folder.Path() / "Counter";
  std::filesystem::copy(sample, project, std::filesystem::copy_options::recursive);
  std::printf("Working folder: %s (%s)\n", folder.Path().c_str(),
              keep ? "kept" : "removed at the end; tour --keep keeps it");
  const FlowProject p = OpenFlowProject(ctx, project.string());
  // When Build is present, Download must be the missing one, so the message names whichever is
  // absent.
  if (!p.Build || !p.Download) {
    std::printf("The driver of %s offers no %s yet: the sample is not built.\n",
                p.Device.Name.c_str(), p.Build ? "download stage" : "build flow");
    return kExitOk;
  }
  std::printf("Building %s for device %d (%s) with the Quartus tools in %s\n",
              p.Project->Path().filename().c_str(), p.Device.Index, p.Device.Name.c_str(),
              host.QuartusFolder().c_str());
  RunDisplayOptions quiet;
  quiet.ToolOutput = false;
  // quiet hides the tools' own output; PrintRunOutcome still reports the result.
  const RunOutcome build = RunFlow(host, p.Build, dispid::flow::Run, quiet);
  PrintRunOutcome(build);
  // Every result other than success ends the tour with failure; a cancelled run is only worded
  // differently.
  if (build.Result != static_cast<int32_t>(eFlowRun_Success)) {
    // Its files are what the user needs to see why.
    folder.Keep();
    std::printf(
        "The build %s; its files stay in %s.\n'morvel-host build %s' shows every line of it.\n",
        build.Result == static_cast<int32_t>(eFlowRun_Cancelled) ? "was stopped" : "failed",
        folder.Path().c_str(), project.c_str());
    return kExitFailure;
  }
  std::printf("\nDownloading the raw bit file into device %d\n", p.Device.Index);
  RunDisplayOptions downloadDisplay;  // two lines: its time and transfer rate are worth seeing
  downloadDisplay.Activity = "download";
  const RunOutcome download = RunFlow(host, p.Download, dispid::flow::Run, downloadDisplay);
  PrintRunOutcome(download);
  // The device's state and user code are shown even when the download failed, before the failure
  // is returned.
  ShowState(p.Device);
  ShowUserCode(p.Device);
  if (download.Result != static_cast<int32_t>(eFlowRun_Success)) return kExitFailure;
  TourPins(host, p.Device.Index);
  // Uses the board file of the copy in the working folder, so the rack sees the project that was
  // just built.
  TourInstruments(host, p.Device.Index, project / "CounterBoard.PrjPcb");
  return kExitOk;
}

// Runs in order: the host's registry and plug-in, one driver's answers, the attached device, the
// simulated board and a programming run, the host's panels, and last TourBuild, whose status
// becomes the tour's own.
int RunTour(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "tour takes no arguments");
  Session& session = ctx.GetSession();
  HostApp& host = session.Host();
  const HostState& state = host.Data();
  std::printf("== The host starts\n");
  std::printf("Installation folder: %s\n", state.InstallFolder.c_str());
  std::printf("Plug-in registry:\n");
  for (const RegistryItem& item : state.Registry)
    std::printf("  %s%s\n", (item.Folder / item.File).c_str(), item.Disabled ? " (disabled)" : "");
  PluginLibrary& plugin = session.Plugin();
  std::printf("Loaded %s: %d drivers offered\n\n", plugin.File().filename().c_str(),
              plugin.DriverCount());

  // Position "0" selects the driver of the board's first device, which the later sections use.
  const auto [kind, driver] = session.ResolveDevice("0");
  std::printf("== The device-family registry answers the vendor\n");
  std::printf("GetVendorName: %s\n", Call(driver, dispid::info::GetVendorName).AsText().c_str());
  std::printf("GetDeviceDescription: %s\n\n",
              Call(driver, dispid::info::GetDeviceDescription).AsText().c_str());

  std::printf("== Device kind %d\n", kind);
  PrintDeviceInfo(driver);
  std::printf("\n== The driver's feature query\n");
  for (const char* feature : {"FPGA", "CPLD", "ResetDevice", "Action=PauseProcessor"})
    std::printf("Supports %-22s %s\n", feature,
                Call(driver, dispid::driver::Supports, feature).AsBool() ? "true" : "false");
  const auto handle = static_cast<HBITMAP>(Call(driver, dispid::driver::GetBitmapHandle).AsUInt());
  // A handle with no picture behind it gives no bitmap, and "none" is printed.
  if (const auto picture = TBitmap::FromHandle(handle))
    std::printf("Device picture: %d x %d pixels (handle %u)\n", picture->Width, picture->Height,
                handle);
  else
    std::printf("Device picture: none\n");

  std::printf("\n== The host attaches its device object; the driver asks the debug register\n");
  auto device = host.AttachDevice(0, driver);
  const bool running = Call(driver, dispid::driver::ProcessorIsRunning).AsBool();
  std::printf("ProcessorIsRunning: %s (register accesses:", running ? "true" : "false");
  // Lists the register accesses recorded on the device attached above, in the order they were
  // made.
  for (const RegisterAccess& a : device->Trace)
    std::printf(" %s 0x%02X=0x%02X", a.Write ? "write" : "read", a.Address, a.Value);
  std::printf(")\n");

  std::printf("\n== The board: a simulated JTAG chain\n");
  HostApp& board = session.Board();
  for (size_t i = 0; i < board.Cable()->DeviceCount(); ++i)
    std::printf("  %zu  %s\n", i, board.Cable()->Layout()[i].Name.c_str());
  const BoardDevice first = SelectDevice(ctx);
  ShowState(first);
  ShowUserCode(first);
  // A small raw bit file for the device with a user code, as the build would make one.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("morvel-tour-" + std::to_string(static_cast<long long>(getpid())) + ".rbf");
  std::vector<uint8_t> payload(16384);
  // A fixed byte pattern: i=0 gives 7, i=1 gives 138, and i=2 gives 269 mod 256 = 13.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + 7);
  // The file carries the driver's own IdCode, so it matches the first device, and user code
  // 0xC0FFEE01, which ShowUserCode then reads back.
  jtag::WriteRawBitFile(file, Call(first.Device->Driver(), dispid::info::GetIdCode).AsUInt(),
                        0xC0FFEE01u, payload);
  std::printf("Programming %s with %s (user code 0xC0FFEE01)\n", first.Name.c_str(),
              file.filename().c_str());
  // The temporary file is removed whether programming fails or succeeds; the error is passed on
  // unchanged.
  try {
    ProgramBoardDevice(first, file.string());
  } catch (...) {
    std::filesystem::remove(file);
    throw;
  }
  std::filesystem::remove(file);
  ShowState(first);
  ShowUserCode(first);
  std::printf("\n== The host's panels\n");
  host.PrintState(stdout);
  return TourBuild(ctx);
}

const CommandRegistration kTour({"tour",
                                 "",
                                 "a short tour of the host and plug-in (the default)",
                                 "Starts the host, loads the plug-in from its registry, and shows\n"
                                 "what one driver answers and what the host recorded. Then it\n"
                                 "copies the sample project Examples/Counter to a working folder\n"
                                 "under the temporary folder, builds it for the board's first\n"
                                 "device, downloads it, shows the device's user code and samples\n"
                                 "its pins twice, 200 ms apart: the LEDs have moved.",
                                 {{"keep", nullptr,
                                   "keep the working folder of the sample's build"}},
                                 RunTour});

}  // namespace
}  // namespace morvel::host
