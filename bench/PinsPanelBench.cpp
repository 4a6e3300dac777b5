// The boundary-scan pins panel of the largest device, 5SGXEA7N2F45C2N (package F45: 1932
// boundary-scan pins, the most of any package), as the rack shows it: on the staged host with
// the simulated chain and the sample's FPGA project and board linked. Targets: filling the panel
// (its rows and list) 50 ms; one live scan (the boundary sample, the values written into the
// list, the previews' high pins and the documents' highlights) 5 ms; describing the pin list for
// a screen 10 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "core/HostApp.h"
#include "jtag/ChainFactory.h"
#include "plugin/gui/PinsPanel.h"
#include "sdk/Controls.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"

namespace {

using namespace morvel;
namespace fs = std::filesystem;

constexpr const char* kDevice = "5SGXEA7N2F45C2N";
constexpr int32_t kPins = 1932;

// The host with the chain and the sample's projects (a copy, which a rebuild may compile), and
// the panel of chain position 0 linked to them.
struct World {
  World()
      : folder(fs::temp_directory_path() / "morvel-bench-pinspanel"),
        host(host::HostApp::Options{MORVEL_STAGE_DIR, true, false, {}}) {
    SetHostClientForTesting(host.Client());
    fs::remove_all(folder);
    fs::copy(fs::path(MORVEL_STAGE_DIR) / "Examples" / "Counter", folder,
             fs::copy_options::recursive);
    host.AttachChain(host::jtag::OpenChain(host.Catalogue().Chain(kDevice)), "simulated chain");
    host.Workspace()->OpenProject(folder / "Counter.PrjFpg");
    host.Workspace()->OpenProject(folder / "CounterBoard.PrjPcb");
    const DispatchPtr device = DispatchOf(host.DeviceAt(0));
    const DispatchPtr channel = Call(device, dispid::device::GetJTagChannel).AsObject();
    panel = std::make_unique<THardDevicePinsPanel>(
        device, Call(channel, dispid::jtag::GetDevice, 0).AsObject());
    panel->Show();
    panel->SetProjectDetails((folder / "Counter.PrjFpg").string(), "Board");
  }
  ~World() {
    panel.reset();
    ResetHostCaches();
    fs::remove_all(folder);
  }
  // The rows showing a value, for a check that the scans sampled the chain.
  void CountValues(benchmark::State& state) const {
    double high = 0;
    double toggling = 0;
    for (const auto& row : panel->PinList()->Nodes()) {
      high += row->Value(PinColumn_Value) == "1" ? 1 : 0;
      toggling += row->Value(PinColumn_Value) == "2" ? 1 : 0;
    }
    state.counters["high"] = high;
    state.counters["toggling"] = toggling;
  }
  // Empty when the panel is what the targets are set for.
  std::string Unfit() const {
    if (panel->PinList()->Count() != static_cast<size_t>(kPins))
      return "the list does not hold the device's " + std::to_string(kPins) + " pins";
    if (panel->FindScanPinLink("AW6")->NetLinks.empty())
      return "the sample's led pins are not linked";
    return {};
  }

  fs::path folder;
  host::HostApp host;
  std::unique_ptr<THardDevicePinsPanel> panel;
};

void BM_PinsPanelFilledWithTheLargestDevicesPins(benchmark::State& state) {
  World world;
  for (auto _ : state) world.panel->Rebuild();
  if (const std::string why = world.Unfit(); !why.empty()) state.SkipWithError(why.c_str());
  state.counters["rows"] = static_cast<double>(world.panel->PinList()->Count());
}
BENCHMARK(BM_PinsPanelFilledWithTheLargestDevicesPins)->Unit(benchmark::kMillisecond);

// A scan after the first: only the pins whose value changed (the toggling clock stays toggling)
// are painted onto the documents.
void BM_PinsPanelLiveScan(benchmark::State& state) {
  World world;
  world.panel->ScanPins();
  for (auto _ : state) world.panel->ScanPins();
  if (const std::string why = world.Unfit(); !why.empty()) state.SkipWithError(why.c_str());
  world.CountValues(state);
}
BENCHMARK(BM_PinsPanelLiveScan)->Unit(benchmark::kMillisecond);

// The first scan after live update comes on or the list is refilled: every pin is painted.
void BM_PinsPanelLiveScanPaintingEveryPin(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& row : world.panel->ScanPinLinks_UnSorted) row->LastValue = -1;
    state.ResumeTiming();
    world.panel->ScanPins();
  }
  if (const std::string why = world.Unfit(); !why.empty()) state.SkipWithError(why.c_str());
  world.CountValues(state);
}
BENCHMARK(BM_PinsPanelLiveScanPaintingEveryPin)->Unit(benchmark::kMillisecond);

// The describe message a screen sends the pin list's window, after a scan wrote its values.
void BM_PinsPanelPinListDescribed(benchmark::State& state) {
  World world;
  world.panel->ScanPins();
  const HWND list = world.panel->PinList()->Handle();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = DescribeWindow(list).size();
    benchmark::DoNotOptimize(bytes);
  }
  if (const std::string why = world.Unfit(); !why.empty()) state.SkipWithError(why.c_str());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PinsPanelPinListDescribed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
