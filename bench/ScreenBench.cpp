// Window and form costs on the host's screen: a form of 200 controls made from its resource,
// laid out and destroyed; all its windows described; posted window messages delivered by the
// host's event loop. Targets: 1 ms, 0.5 ms and 50 ms per iteration.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/HostApp.h"
#include "core/TextScreen.h"
#include "sdk/FormResource.h"
#include "sdk/InstrumentControls.h"

namespace {

using namespace morvel;

// 40 rows of a label, an edit, a check box, a combo box and a button: 200 controls.
const TFormResource& Resource() {
  static std::vector<std::string> names;
  static const TFormResource resource = [] {
    TFormResource r{"Two Hundred", 800, 1000, bsSizeable, {}, {}};
    static const char* const kKinds[] = {"TLabel", "TEdit", "TCheckBox", "TComboBox", "TButton"};
    names.reserve(200);
    for (int i = 0; i < 200; ++i) names.push_back("Control" + std::to_string(i));
    for (int i = 0; i < 200; ++i) {
      const int row = i / 5;
      const int column = i % 5;
      TResourceControl c{kKinds[column],
                         names[static_cast<size_t>(i)].c_str(),
                         "",
                         "Caption",
                         8 + column * 150,
                         8 + row * 24,
                         140,
                         21};
      // The last column follows the form's right edge, as OK buttons do.
      if (column == 4) c.Anchors = akTop | akRight;
      if (column == 3) c.Properties = {{"Items", "Slow\nFast"}, {"ItemIndex", "0"}};
      r.Controls.push_back(c);
    }
    return r;
  }();
  return resource;
}

void BM_FormOf200ControlsMadeLaidOutAndDestroyed(benchmark::State& state) {
  for (auto _ : state) {
    auto* form = new TForm;
    LoadFormResource(*form, Resource());
    form->Show();
    form->SetClientSize(1000, 1100);
    benchmark::DoNotOptimize(form->Handle());
    delete form;
  }
}
BENCHMARK(BM_FormOf200ControlsMadeLaidOutAndDestroyed)->Unit(benchmark::kMicrosecond);

void BM_DescribeEveryWindowOfTheForm(benchmark::State& state) {
  TForm form;
  LoadFormResource(form, Resource());
  form.Show();
  std::vector<HWND> windows;
  for (TControl* c : form.Children()) windows.push_back(c->Handle());
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (HWND w : windows) bytes += DescribeWindow(w).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["windows"] = static_cast<double>(windows.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DescribeEveryWindowOfTheForm)->Unit(benchmark::kMicrosecond);

// The text screen of the same form: the describe messages, parsing and formatting.
void BM_TextScreenOfTheForm(benchmark::State& state) {
  TForm form;
  LoadFormResource(form, Resource());
  form.Show();
  for (auto _ : state) benchmark::DoNotOptimize(host::TextScreen(form.Handle()));
}
BENCHMARK(BM_TextScreenOfTheForm)->Unit(benchmark::kMicrosecond);

int gReceived = 0;
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    ++gReceived;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void BM_HostTurnDelivers100000PostedMessages(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "morvel-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::filesystem::create_directories(std::filesystem::path(folder) / "System");
  {
    host::HostApp app(host::HostApp::Options{folder, false, false, {}});
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"BenchCounter";
    RegisterClassW(&wc);
    const HWND window =
        CreateWindowExW(0, u"BenchCounter", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
      state.PauseTiming();
      gReceived = 0;
      for (int i = 0; i < 100000; ++i) PostMessageW(window, WM_USER, 0, 0);
      state.ResumeTiming();
      app.ProcessMessages();
      if (gReceived != 100000) state.SkipWithError("not every message arrived in one turn");
    }
    DestroyWindow(window);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HostTurnDelivers100000PostedMessages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
