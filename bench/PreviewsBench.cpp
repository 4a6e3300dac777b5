// The symbol and footprint previews of the largest device, 5SGXEA7N2F45C2N (1932 pins in 8
// parts over the F45 footprint, the most of any device), on the staged host. Targets:
// generating the device libraries at most 10 s of the build; looking the component up and
// drawing its symbol and footprint 20 ms; one highlight update of every high pin 2 ms. Reading
// the library, which the host does once per change of the file, is measured beside them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/HostApp.h"
#include "design/DesignModel.h"
#include "plugin/gui/Previews.h"
#include "sdk/Controls.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"

namespace {

using namespace morvel;
namespace fs = std::filesystem;

constexpr const char* kDevice = "5SGXEA7N2F45C2N";

fs::path StagedLibrary() {
  return fs::path(MORVEL_STAGE_DIR) / "Plugins/Device_Stratix5/Library/Altera" /
         "Altera Stratix V.IntLib";
}

// The build's own command: the generator run by the build's Python on the build's inputs.
void BM_GenerateTheDeviceLibraries(benchmark::State& state) {
  const fs::path out = fs::temp_directory_path() / "morvel-bench-library";
  fs::create_directories(out);
  const std::string source = MORVEL_SOURCE_DIR;
  std::vector<std::string> args = {
      MORVEL_PYTHON, source + "/tools/gen_library.py", source + "/plugin/data/catalogue.stems",
      source + "/plugin/pins/pinsets.rules", (out / "Altera Stratix V.IntLib").string()};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the generator failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  double bytes = 0;
  for (const char* ext : {".IntLib", ".SchLib", ".PcbLib"}) {
    std::error_code ec;
    bytes += static_cast<double>(fs::file_size(out / (std::string("Altera Stratix V") + ext), ec));
  }
  state.counters["KiB written"] = bytes / 1024;
  fs::remove_all(out);
}
BENCHMARK(BM_GenerateTheDeviceLibraries)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the host pays once per change of the library file, before any lookup: reading it.
void BM_ReadTheDeviceLibrary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(host::LoadLibrary(StagedLibrary()));
}
BENCHMARK(BM_ReadTheDeviceLibrary)->Unit(benchmark::kMillisecond);

// The staged host with the device library installed and read once, as in a running host.
struct World {
  World() : host(host::HostApp::Options{MORVEL_STAGE_DIR, true, false, {}}) {
    SetHostClientForTesting(host.Client());
    form.HandleNeeded();
    Call(host.ModuleObject("LibApi_GetLibraryManager"), dispid::libraries::InstallLibrary,
         StagedLibrary().string());
  }
  ~World() { ResetHostCaches(); }
  host::HostApp host;
  TForm form;
};

// What the pins panel does when it shows the device: the library lookup, the symbol's tabs
// with a painter view per part, every part drawn with the FPGA ports' names, and the footprint.
void BM_LookUpAndDrawTheLargestSymbolAndFootprint(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    const TLibraryModels models = FindLibraryModels(kDevice, "Altera Stratix V.IntLib");
    TSchComponentPainter symbol(&world.form, nullptr);
    symbol.SetComponent(kDevice, models.SchLibraryPath);
    symbol.RenameSpecifiedPins("AF7=clk|L27=reset_n|AM31=led(3)|AM6=led(2)|H10=led(1)|AW6=led(0)");
    TPCBFootprintPainter footprint(&world.form);
    footprint.FFootprintName = models.FootprintName;
    footprint.FFootprintDatafilePath = models.DatafilePath;
    footprint.DrawFootprintModel();
    if (symbol.FComponentPartCount != 8 || models.FootprintName != "F45") {
      state.SkipWithError("the device library does not hold the device");
      break;
    }
  }
}
BENCHMARK(BM_LookUpAndDrawTheLargestSymbolAndFootprint)->Unit(benchmark::kMillisecond);

// A live scan that finds every pin high: the list goes to every part of the symbol and to
// the footprint.
void BM_HighlightEveryHighPin(benchmark::State& state) {
  World world;
  const TLibraryModels models = FindLibraryModels(kDevice, "Altera Stratix V.IntLib");
  TSchComponentPainter symbol(&world.form, nullptr);
  symbol.SetComponent(kDevice, models.SchLibraryPath);
  TPCBFootprintPainter footprint(&world.form);
  footprint.FFootprintName = models.FootprintName;
  footprint.FFootprintDatafilePath = models.DatafilePath;
  footprint.DrawFootprintModel();
  std::string high;
  for (const host::PadData& pad : host::LoadLibrary(StagedLibrary()).FindFootprint("F45")->Pads)
    high += "," + pad.Number;
  for (auto _ : state) {
    symbol.HighlightPins(high);
    footprint.HighlightPins(high);
  }
  state.counters["pins"] = 1932;
}
BENCHMARK(BM_HighlightEveryHighPin)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
