// Project file speed: reading and changing a project file grows linearly with its size, up to
// a 10 MB file of 64,000 option sections (target: at most 0.5 s to read or to write one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/ProjectFile.h"

namespace {

namespace fs = std::filesystem;

// A project with `sections` option sections of four keys each, about 160 bytes per section.
fs::path MakeProject(int sections) {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "morvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  const fs::path file = folder / ("p" + std::to_string(sections) + ".PrjFpg");
  if (fs::exists(file)) return file;
  std::string text =
      "[Project]\nSynthesizer=Morvel VHDL Synthesizer\nOutputPath=Output/p.edf\n"
      "[Documents]\nDocument1=p.vhd\n";
  for (int i = 0; i < sections; ++i) {
    text += "[Options:Stage " + std::to_string(i) + "Quartus_sh]\n";
    text += "Top-Level Entity=counter\nSource Files=../counter.vhd ../other.vhd\n";
    text += "Fitter Seed=" + std::to_string(i) + "\nFitter Effort=AUTO FIT\n";
  }
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

void BM_LoadProjectFile(benchmark::State& state) {
  const fs::path file = MakeProject(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(morvel::host::LoadProjectFile(file));
  state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadProjectFile)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// One option set in the last section, as `options --set` does: lock, read, change, write,
// flush to disk and rename.
void BM_EditProjectFile(benchmark::State& state) {
  const fs::path file = MakeProject(static_cast<int>(state.range(0)));
  const std::string section =
      morvel::host::OptionsSection("Stage " + std::to_string(state.range(0) - 1) + "Quartus_sh");
  int seed = 0;
  for (auto _ : state)
    morvel::host::EditProjectFile(file, {{section, "Fitter Seed", std::to_string(++seed)}});
  state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EditProjectFile)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
