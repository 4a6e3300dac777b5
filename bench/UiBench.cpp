// The browser screen on the staged host with the built-in chain (both strips) and the sample's
// projects. Targets: the page's first load (index.html, app.js, style.css and the first "full"
// event) at most 300 KB and 1 s; with the pins panel of the largest device live, at most 20 KB
// pushed per 100 ms scan when a few pins change; the host's work per pushed update (Turn:
// reading the screen, diffing, queueing) at most 2 ms.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/HostApp.h"
#include "jtag/ChainFactory.h"
#include "jtag/ChainSpec.h"
#include "jtag/SimulatedChain.h"
#include "sdk/Clock.h"
#include "sdk/Controls.h"
#include "sdk/HostUtil.h"
#include "ui/UiServer.h"

namespace {

using namespace morvel;
namespace fs = std::filesystem;

// The host's one clock, moved by the benchmark: a scan every 100 ms without waiting for them.
class TManualClock : public TClock {
 public:
  uint64_t TickCount() override { return Now; }
  void Yield() override { ++Now; }
  uint64_t Now = 1000000;
};

std::string NameOf(HWND window) {
  const auto d = nlohmann::json::parse(DescribeWindow(window), nullptr, false);
  return d.is_object() ? d.value("name", std::string()) : std::string();
}

// The first visible window below root with that control name.
HWND FindNamed(HWND root, const std::string& name) {
  std::vector<HWND> pending{root};
  while (!pending.empty()) {
    const HWND w = pending.back();
    pending.pop_back();
    if (IsWindowVisible(w) != 0 && NameOf(w) == name) return w;
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      pending.push_back(c);
  }
  return nullptr;
}

struct World {
  World()
      : folder(fs::temp_directory_path() / "morvel-bench-ui"),
        host(host::HostApp::Options{MORVEL_STAGE_DIR, true, false, {}}) {
    SetHostClientForTesting(host.Client());
    fs::remove_all(folder);
    fs::copy(fs::path(MORVEL_STAGE_DIR) / "Examples" / "Counter", folder,
             fs::copy_options::recursive);
    host.AttachChain(host::jtag::OpenChain(host.Catalogue().Chain()), "simulated chain");
    host.Workspace()->OpenProject(folder / "Counter.PrjFpg");
    host.Workspace()->OpenProject(folder / "CounterBoard.PrjPcb");
    host.Rack().Populate();
    host.Windows().HidePanels();
    host.Panels();
    server = std::make_unique<host::UiServer>(
        host::UiServer::Options{"127.0.0.1", 0, fs::path(MORVEL_STAGE_DIR) / "ui"});
    server->Start();
    host.Data().OnTurn = [this] { return server->Turn(); };
  }
  ~World() {
    host.Data().OnTurn = nullptr;
    server->Stop();
    server.reset();
    ResetHostCaches();
    fs::remove_all(folder);
  }
  std::string Path(const std::string& page) const {
    return page + (page.find('?') == std::string::npos ? "?" : "&") + "token=" + server->Token();
  }
  // Turns the host's loop until the work running on another thread is done.
  void TurnUntil(const std::atomic<bool>& done) {
    while (!done) {
      host.ProcessMessages();
      std::this_thread::yield();
    }
  }

  fs::path folder;
  host::HostApp host;
  std::unique_ptr<host::UiServer> server;
};

// A person opens the page: its three files, then the event stream until the first "full".
void BM_UiFirstLoad(benchmark::State& state) {
  World world;
  size_t bytes = 0;
  size_t fullBytes = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    bytes = 0;
    std::thread page([&] {
      httplib::Client client("127.0.0.1", world.server->Port());
      for (const char* file : {"/", "/app.js", "/style.css"}) {
        const auto res = client.Get(world.Path(file));
        if (res && res->status == 200) bytes += res->body.size();
      }
      std::string stream;
      client.Get(world.Path("/events"), [&](const char* data, size_t n) {
        stream.append(data, n);
        const size_t at = stream.find("event: full\n");
        return at == std::string::npos || stream.find("\n\n", at) == std::string::npos;
      });
      fullBytes = stream.size();
      bytes += stream.size();
      done = true;
    });
    world.TurnUntil(done);
    page.join();
  }
  state.counters["KB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["full_KB"] = static_cast<double>(fullBytes) / 1024.0;
  if (fullBytes == 0) state.SkipWithError("no \"full\" event came");
}
// A page that went holds its place until a write to it fails (seconds later): fewer loads than
// the pages the server takes at once.
BENCHMARK(BM_UiFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

// The pins panel of the largest device (chain position 0) live: each iteration is one 100 ms
// scan in which the board's reset button changes (a pin or two), then the push of what changed.
// The time is the host's Turn alone; the counter is the bytes of the delta it made.
void BM_UiPinsScanPushed(benchmark::State& state) {
  TManualClock clock;
  SetClockForTesting(&clock);
  {
    World world;
    auto* chain = dynamic_cast<host::jtag::SimulatedChain*>(world.host.Cable());
    const HWND slot = world.host.Windows().RackSlot(0)->Window();
    SendInput(FindNamed(slot, "Button_ShowPinsState"), R"({"action":"click"})");
    world.host.ProcessMessages();
    const HWND live = FindNamed(world.host.Windows().MainWindow(), "CheckBox_ScanPins");
    if (chain == nullptr || live == nullptr ||
        !SendInput(live, R"({"action":"check","checked":true})")) {
      state.SkipWithError("the pins panel or its live update did not show");
    } else {
      // A page that reads the stream, as a person's would.
      std::atomic<bool> done{false};
      std::thread page([&] {
        httplib::Client client("127.0.0.1", world.server->Port());
        client.Get(world.Path("/events"), [&](const char*, size_t) { return !done; });
      });
      bool held = false;
      for (int i = 0; i < 5; ++i) {
        clock.Now += 100;
        world.host.ProcessMessages();
      }
      const uint64_t before = world.server->DeltaBytes();
      for (auto _ : state) {
        state.PauseTiming();
        held = !held;
        chain->HoldReset(held);
        clock.Now += 100;
        // The scan timer fires; the turn's own push is left to the timed Turn below.
        auto turn = std::move(world.host.Data().OnTurn);
        world.host.ProcessMessages();
        world.host.Data().OnTurn = std::move(turn);
        state.ResumeTiming();
        world.server->Turn();
      }
      state.counters["KB_per_scan"] = static_cast<double>(world.server->DeltaBytes() - before) /
                                      1024.0 / static_cast<double>(state.iterations());
      done = true;
      world.server->Stop();
      page.join();
    }
  }
  SetClockForTesting(nullptr);
}
BENCHMARK(BM_UiPinsScanPushed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
