// The host's design world: opening the sample's FPGA and board projects and compiling both,
// as the pins panel makes the host do on a rebuild (target: at most 20 ms). The plug-in is
// loaded once, as in a running host; the device's pin set is asked of its driver again on
// every round.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/HostApp.h"
#include "sdk/HostUtil.h"

namespace {

using namespace morvel;
namespace fs = std::filesystem;

void BM_OpenAndCompileTheSampleProjects(benchmark::State& state) {
  const fs::path stage = MORVEL_STAGE_DIR;
  host::HostApp host(host::HostApp::Options{stage, false, false, {}});
  SetHostClientForTesting(host.Client());
  const fs::path folder = stage / "Examples" / "Counter";
  bool clean = true;
  for (auto _ : state) {
    host.Data().DevicePinSets.clear();
    const auto counter = host.Workspace()->OpenProject(folder / "Counter.PrjFpg");
    const auto board = host.Workspace()->OpenProject(folder / "CounterBoard.PrjPcb");
    clean = counter->Compile() && board->Compile() && clean;
    host.Workspace()->CloseProject(board->Path().string());
    host.Workspace()->CloseProject(counter->Path().string());
  }
  if (!clean) state.SkipWithError("the sample projects do not compile cleanly");
  ResetHostCaches();
}
BENCHMARK(BM_OpenAndCompileTheSampleProjects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
