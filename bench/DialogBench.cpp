// The options dialog for the largest option set the installation ships: opening it with every
// row built (target at most 20 ms), and one row change with its condition pass and preview
// refresh (target at most 2 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "plugin/flow/VendorProcess.h"
#include "plugin/options/FPGAOptionsForm.h"

namespace {

using namespace morvel;

class TBenchStage : public TFlowStage_VendorProcess {
 public:
  TBenchStage()
      : TFlowStage_VendorProcess(".in", ".out", ".rpt", "Translate Design", "&Translate",
                                 "Translate", "Quartus_sh", "", nullptr) {
    Options->LoadOptions(std::string(MORVEL_STAGE_DIR) + "/System/DefaultOptions_Quartus.xml");
  }
};

void BM_OpenOptionsDialog(benchmark::State& state) {
  ComPtr<TBenchStage> stage(new TBenchStage);
  for (auto _ : state) {
    auto form = std::make_unique<TFPGAOptionsForm>(stage->Options.get(), stage.Get());
    form->HandleNeeded();
    benchmark::DoNotOptimize(form.get());
  }
  state.counters["options"] = stage->Options->GetOptionCount();
}
BENCHMARK(BM_OpenOptionsDialog)->Unit(benchmark::kMillisecond);

void BM_ChangeOneRow(benchmark::State& state) {
  ComPtr<TBenchStage> stage(new TBenchStage);
  auto form = std::make_unique<TFPGAOptionsForm>(stage->Options.get(), stage.Get());
  form->Show();
  TPropertyInspector& grid = *form->FAdvancedOptionsFrame->Inspector;
  TInspectorRow* row = grid.FindRow("Fitter Seed");
  if (row == nullptr) {
    state.SkipWithError("no Fitter Seed row");
    return;
  }
  int seed = 1;
  for (auto _ : state) grid.EditRow(*row, std::to_string(seed++ % 1000 + 1));
}
BENCHMARK(BM_ChangeOneRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
