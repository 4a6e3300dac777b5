// The rack and pins-panel commands.
#include "cli/RackCommands.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "Session.h"
#include "cli/Cli.h"
#include "cli/FlowCommands.h"
#include "cli/WorkingFolder.h"
#include "core/HostObjects.h"
#include "core/TerminalText.h"
#include "core/TextScreen.h"
#include "design/DesignObjects.h"
#include "sdk/Clock.h"
#include "sdk/Controls.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {

std::string ClassOf(HWND window) {
  // The text from DescribeWindow is parsed without exceptions. Text that is not a JSON object
  // yields an empty class instead of an error.
  const nlohmann::json d = nlohmann::json::parse(DescribeWindow(window), nullptr, false);
  return d.is_object() ? d.value("class", std::string()) : std::string();
}

// Every window below root (itself included), depth first.
void Collect(HWND root, std::vector<HWND>& out) {
  if (root == nullptr) return;
  out.push_back(root);
  // Children are reached through the first-child and next-sibling chain. The list therefore holds
  // each window before its descendants, in pre-order.
  for (HWND c = GetWindow(root, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    Collect(c, out);
}

// The instrument form in a chain position's slot.
HWND InstrumentWindow(HostApp& host, size_t index) {
  const ComPtr<THostFormHolder> slot = host.Windows().RackSlot(index);
  // An index past the slot count has no slot. The message gives the slot count, so an index of 3
  // on a chain of 3 names the limit.
  if (!slot)
    throw std::runtime_error("chain position " + std::to_string(index) +
                             " is not on the board (the chain has " +
                             std::to_string(host.Windows().RackSlotCount()) + " positions)");
  // The slot's first child window is the instrument form. An empty slot means no instrument was
  // placed there.
  HWND form = GetWindow(slot->Window(), GW_CHILD);
  if (form == nullptr)
    throw std::runtime_error("chain position " + std::to_string(index) +
                             " has no instrument: no driver serves it, or it has no "
                             "boundary-scan description");
  return form;
}

// The sample projects, copied to the working folder: the FPGA project and the board's PCB
// project of Examples/Counter.
std::vector<std::filesystem::path> SampleProjects(HostApp& host, WorkingFolder& folder) {
  const std::filesystem::path sample = host.Data().InstallFolder / "Examples" / "Counter";
  std::error_code ec;
  if (!std::filesystem::is_directory(sample, ec))
    throw std::runtime_error("the sample projects (" + sample.string() + ") are not installed");
  const std::filesystem::path copy = folder.Path() / "Counter";
  // This overload takes no error code, so a failed copy throws filesystem_error out of the
  // command.
  std::filesystem::copy(sample, copy, std::filesystem::copy_options::recursive);
  // The two file names are fixed and must exist in the copied Counter folder; the FPGA project
  // comes first.
  return {copy / "Counter.PrjFpg", copy / "CounterBoard.PrjPcb"};
}

// Opens the projects the command names (the samples' copies without any) and compiles them,
// so that the rack's instruments find the projects that target their devices.

nlohmann::json Description(HWND window) {
  nlohmann::json d = nlohmann::json::parse(DescribeWindow(window), nullptr, false);
  // Like ClassOf, this never throws on bad text. A window with no usable description yields an
  // empty object, so the value() lookups fall back to their defaults.
  return d.is_object() ? d : nlohmann::json::object();
}

// The pop-up menu that shows now.
HWND ShowingMenu() {
  // Top-level windows are walked in z-order from the top, so the first visible window described
  // with the "menu" role is the topmost menu showing.
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w) != 0 && Description(w).value("role", std::string()) == "menu") return w;
  return nullptr;
}

// Shows exactly the columns LIST names (the captions of the list menu's "Hide/Show Column..."
// items), each switched through the menu as a person would.
void SetPinsPanelColumns(HWND panel, const std::string& list) {
  HWND tree = nullptr;
  std::vector<HWND> windows;
  Collect(panel, windows);
  // When several windows inside the panel have the treelist role, the last one in depth-first
  // order is used.
  for (HWND w : windows)
    if (Description(w).value("role", std::string()) == "treelist") tree = w;
  if (tree == nullptr) throw std::runtime_error("the pins panel shows no pin list");
  std::vector<std::string> wanted;
  // When comma is npos, comma - start is huge and substr takes the rest of the list. Empty names,
  // such as the one in "Pin,,Net" or after a trailing comma, are dropped.
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    const std::string name = Trim(list.substr(start, comma - start));
    if (!name.empty()) wanted.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Right-clicks the list and returns the menu window along with the index of its "Hide/Show
  // Column..." item and that item's sub-items. It throws at the first step that fails, which can
  // leave that menu open.
  const auto openMenu = [&]() -> std::pair<HWND, nlohmann::json> {
    if (!SendInput(tree, R"({"action":"right-click","x":1,"y":1})"))
      throw std::runtime_error("the pin list did not open its menu");
    HWND menu = ShowingMenu();
    if (menu == nullptr) throw std::runtime_error("the pin list has no menu");
    const nlohmann::json items = Description(menu).value("items", nlohmann::json::array());
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].value("caption", std::string()) == "Hide/Show Column...")
        return {menu, nlohmann::json{{"index", i}, {"items", items[i]["items"]}}};
    throw std::runtime_error("the pin list's menu has no \"Hide/Show Column...\"");
  };
  // The first opening only collects the column captions. Every wanted name is checked against them
  // before any column changes.
  auto [menu, columns] = openMenu();
  std::string known;
  for (const auto& item : columns["items"])
    known += (known.empty() ? "" : ", ") + item.value("caption", std::string());
  for (const std::string& name : wanted) {
    bool found = false;
    for (const auto& item : columns["items"])
      found = found || SameText(item.value("caption", std::string()), name);
    if (!found) {
      // The menu is closed before throwing, so no pop-up is left on screen.
      SendInput(menu, R"({"action":"close"})");
      throw UsageError("--columns: the pins panel has no column '" + Printable(name) +
                       "'; its columns are " + known);
    }
  }
  SendInput(menu, R"({"action":"close"})");
  const size_t count = columns["items"].size();
  // The menu is opened again for every column, and item j is read from each fresh listing. This
  // relies on the submenu listing its columns in the same order each time.
  for (size_t j = 0; j < count; ++j) {
    auto [shown, current] = openMenu();
    const auto& item = current["items"][j];
    const std::string caption = item.value("caption", std::string());
    bool want = false;
    for (const std::string& name : wanted) want = want || SameText(name, caption);
    // A column whose checked state already matches the wish is left alone, and the menu is closed.
    // Otherwise its item is selected by the path {submenu index, j}.
    if (item.value("checked", false) == want) {
      SendInput(shown, R"({"action":"close"})");
      continue;
    }
    const nlohmann::json pick{{"action", "select"}, {"path", {current["index"].get<size_t>(), j}}};
    if (!SendInput(shown, pick.dump()))
      throw std::runtime_error("the pin list's menu did not take \"" + Printable(caption) + "\"");
  }
}

void CheckIndex(HostApp& host, long long index) {
  // Valid positions run from 0 to one less than the device count, so three devices allow 0, 1 and
  // 2. A negative index is refused before the cast, so it cannot wrap to a huge size_t.
  if (index < 0 || static_cast<size_t>(index) >= host.Devices().size())
    throw UsageError("--index " + std::to_string(index) + " is not on the board (the chain has " +
                     std::to_string(host.Devices().size()) + " positions, from 0)");
}

int RunRack(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "rack takes no arguments; projects go with --project");
  const long long wait = ctx.GetInt("wait", 0);
  // The upper limit of 3600000 ms is one hour.
  if (wait < 0 || wait > 3600000) throw UsageError("--wait must be 0 to 3600000 ms");
  HostApp& host = ctx.GetSession().Board();
  const long long index = ctx.GetInt("index", 0);
  // The index is checked against the board's devices before any project is opened.
  CheckIndex(host, index);
  if (ctx.Has("choose")) {
    std::error_code ec;
    // The error code is ignored here. The path is made absolute and normalized, so "dir/../a.bit"
    // is stored as the full path to a.bit.
    host.Data().ChosenFile =
        std::filesystem::absolute(ctx.Get("choose"), ec).lexically_normal().string();
  }
  WorkingFolder folder(ctx.Has("keep"), "morvel-rack-");
  OpenProjects(ctx, host, folder);
  host.Rack().Populate();
  // With 0 ms this is a single pass, so the rack just populated handles its pending messages
  // before it is printed.
  RunEventLoop(host, 0);
  PrintRack(host);
  const std::vector<std::string> presses = ctx.GetAll("press");
  for (const std::string& caption : presses) {
    std::printf("\n== Pressing \"%s\" on chain position %lld\n", Printable(caption).c_str(), index);
    std::fflush(stdout);
    // The cast is sound because CheckIndex has refused negatives. The presses go in the order
    // given, all on the same position, with no event-loop pass between them.
    PressInstrumentButton(host, static_cast<size_t>(index), caption);
  }
  // The rack is printed a second time only when something could have changed: there was a wait, or
  // at least one press.
  if (wait > 0 || !presses.empty()) {
    RunEventLoop(host, static_cast<uint64_t>(wait));
    std::printf("\n== The rack%s\n",
                wait > 0 ? (" after " + std::to_string(wait) + " ms").c_str() : "");
    PrintRack(host);
  }
  return kExitOk;
}

// What a live update left in the open documents: the board's nets lit by their pins' values
// and the schematics' wires showing a value. Empty without one.
void PrintLiveHighlights(HostApp& host) {
  std::string text;
  for (const auto& project : host.Workspace()->Projects())
    for (const auto& document : project->Documents()) {
      if (!document->Objects) continue;
      const TDesignArena& arena = *document->Objects.Get();
      std::string lines;
      if (arena.IsPcb()) {
        // States 1 and 2 are the same low and high values that PrintNets marks. Nets in any other
        // state are not listed.
        for (TDesignNet* net : arena.Nets)
          if (net->LiveHighlightState == 1 || net->LiveHighlightState == 2)
            lines += "  net " + Printable(net->Name) +
                     (net->LiveHighlightState == 2 ? " high" : " low") + " (" +
                     std::to_string(net->GetConnectionCount()) + " connections)\n";
      } else {
        for (TDesignWire* wire : arena.Wires)
          if (wire->Graphical != nullptr && !wire->Graphical->LiveHighlightText.empty())
            lines += "  " + LowerCase(wire->GetObjectKind()) + " " + Printable(wire->Data.Net) +
                     " showing " + Printable(wire->Graphical->LiveHighlightText) + "\n";
      }
      // A document with nothing lit is left out. When no document has anything lit, even the
      // heading is skipped.
      if (!lines.empty()) text += Printable(document->Path().filename().string()) + ":\n" + lines;
    }
  if (text.empty()) return;
  std::printf("\n== Live values in the design documents\n%s", text.c_str());
}

// Clicks balls on the footprint preview as a person does, the first alone and the others with
// ctrl, so that the list selects their rows and the symbol shows them selected.
void PickFootprintBalls(HWND panel, const std::string& list) {
  std::vector<HWND> windows;
  Collect(panel, windows);
  HWND footprint = nullptr;
  for (HWND w : windows)
    if (ClassOf(w) == "PcbLibModelEditorView") footprint = w;
  if (footprint == nullptr || IsWindowVisible(footprint) == 0)
    throw std::runtime_error("--pick: the pins panel shows no footprint");
  bool first = true;
  // npos is mapped to the list's size, and the loop condition allows start to equal that size, so
  // the text after the last comma is read. For example, "A1,,B2" clicks A1 and then ctrl-clicks
  // B2, and "" clicks nothing.
  for (size_t start = 0; start <= list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string ball = Trim(list.substr(start, comma - start));
    start = comma + 1;
    if (ball.empty()) continue;
    const nlohmann::json click =
        first ? nlohmann::json{{"action", "click"}, {"text", ball}}
              : nlohmann::json{{"action", "click"}, {"text", ball}, {"shift", {"ctrl"}}};
    if (!SendInput(footprint, click.dump()))
      throw UsageError("--pick: the footprint shows no ball '" + Printable(ball) + "'");
    // first is cleared only after a click that succeeded, so empty pieces never use up the plain
    // click.
    first = false;
  }
}

int RunPinsPanel(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "pins-panel takes no arguments; projects go with --project");
  const long long live = ctx.GetInt("live", 0);
  // The limit is the same one-hour range as --wait.
  if (live < 0 || live > 3600000) throw UsageError("--live must be 0 to 3600000 ms");
  HostApp& host = ctx.GetSession().Board();
  const long long index = ctx.GetInt("index", 0);
  CheckIndex(host, index);
  WorkingFolder folder(ctx.Has("keep"), "morvel-rack-");
  OpenProjects(ctx, host, folder);
  host.Rack().Populate();
  RunEventLoop(host, 0);
  // The options are applied in a fixed order: hiding unassigned pins, then columns, then picks,
  // then live update. The screen is captured last.
  HWND panel = OpenPinsPanel(host, static_cast<size_t>(index));
  if (ctx.Has("hide-unassigned")) {
    HWND box = FindWindowByCaption(panel, "Hide Unassigned I/O Pins");
    if (box == nullptr || !SendInput(box, R"({"action":"check","checked":true})"))
      throw std::runtime_error("the pins panel did not take \"Hide Unassigned I/O Pins\"");
  }
  if (ctx.Has("columns")) SetPinsPanelColumns(panel, ctx.Get("columns"));
  if (ctx.Has("pick")) PickFootprintBalls(panel, ctx.Get("pick"));
  if (live > 0) {
    SetPinsPanelLive(panel, true);
    RunEventLoop(host, static_cast<uint64_t>(live));
  }
  std::printf("%s", TextScreen(panel).c_str());
  // Highlights are printed only after a live run.
  if (live > 0) PrintLiveHighlights(host);
  return kExitOk;
}

const CommandRegistration kRack(
    {"rack",
     "",
     "show the instrument rack and press its buttons",
     "Opens the projects (--project, any number; without one, copies of the sample projects\n"
     "Examples/Counter/Counter.PrjFpg and CounterBoard.PrjPcb in a working folder under the\n"
     "temporary folder, where a build then writes its Output/ folder), puts every chain\n"
     "position's instrument in the rack and shows it: each device's strip with its title,\n"
     "\"  JTAG Index: N\", the buttons and whether they are enabled, the status line naming the\n"
     "FPGA project and configuration that target the device, and the Programmed and Reset\n"
     "lamps. Then it presses the buttons --press names, in order, on the instrument of --index\n"
     "as a person would (\"Reset\", \"Download\", \"Compile & Download\", \"Choose & Download\",\n"
     "\"Device Information\", \"JTAG Viewer Panel\"), lets the host's event loop run --wait\n"
     "milliseconds (the lamps refresh once a second) and shows the rack again.\n\n"
     "\"Choose & Download\" downloads the file --choose names (without one, nothing is chosen).",
     {{"project", "PATH", "open this project (a project file or its folder); repeatable"},
      {"index", "N", "the chain position whose buttons are pressed (default 0)"},
      {"press", "CAPTION", "press the button of this caption; repeatable, in order"},
      {"wait", "MS", "run the event loop this long after the presses (default 0)"},
      {"choose", "FILE", "the file \"Choose & Download\" is given"},
      {"keep", nullptr, "keep the working folder of the samples' copies"}},
     RunRack});

const CommandRegistration kPinsPanel(
    {"pins-panel",
     "",
     "show a device's boundary-scan pins panel",
     "Opens the projects as rack does (the samples' copies without --project), opens the pins\n"
     "panel of the device at --index through its instrument's \"JTAG Viewer Panel\" button and\n"
     "shows it: the BSDL information, the board component the panel links to, every pin's\n"
     "row with its cells and the FPGA port it is linked to, and with --live the values of a\n"
     "live update of that many milliseconds (0, 1 or toggling), sampled through the device's\n"
     "boundary register every 100 ms and painted onto the linked nets; then the nets of the\n"
     "board's PCB lit high or low and the schematic wires showing a value.\n\n"
     "On the right the previews, drawn by the host from the device's library (installed from\n"
     "the plug-in's Library/ folder while \"Auto Install Component Library\" is checked): the\n"
     "symbol with a tab per part (\"Part A\", ...), each telling its pins, those highlighted\n"
     "(high in the last scan), selected and renamed to the FPGA ports on them, and the\n"
     "footprint with its ball grid, pad-1 mark and the balls marked alike; or the text saying\n"
     "what cannot be found. --pick clicks balls on the footprint as a person does, which\n"
     "selects their rows in the list and shows them selected on the symbol.",
     {{"project", "PATH", "open this project (a project file or its folder); repeatable"},
      {"index", "N", "the device's chain position (default 0)"},
      {"live", "MS", "switch live update on for this long before showing the panel"},
      {"hide-unassigned", nullptr, "hide the I/O pins no FPGA port is assigned to"},
      {"columns", "LIST", "show only these columns (captions separated by commas)"},
      {"pick", "BALLS", "click these balls on the footprint (separated by commas)"},
      {"keep", nullptr, "keep the working folder of the samples' copies"}},
     RunPinsPanel});

}  // namespace

void OpenProjects(CommandContext& ctx, HostApp& host, WorkingFolder& folder) {
  std::vector<std::filesystem::path> files;
  // A folder argument is resolved through FindProjectFile using the argument as written. Any other
  // argument is used as its absolute path, and the error codes are ignored.
  for (const std::string& argument : ctx.GetAll("project")) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(argument, ec);
    files.push_back(std::filesystem::is_directory(path, ec) ? FindProjectFile(argument) : path);
  }
  // With no --project, the samples are copied and used. The message says whether the copies
  // survive the run.
  if (files.empty()) {
    files = SampleProjects(host, folder);
    std::printf("Projects: copies of the samples in %s (%s)\n", folder.Path().c_str(),
                ctx.Has("keep") ? "kept" : "removed at the end; --keep keeps them");
  }
  for (const std::filesystem::path& file : files) {
    const ComPtr<THostProject> project = host.Workspace()->OpenProject(file);
    // The result of Compile is not checked here, and its messages are not printed.
    project->Compile();
    std::printf("Opened %s (%s)\n", Printable(file.string()).c_str(), project->Kind.c_str());
  }
}

HWND FindWindowByCaption(HWND root, const std::string& caption, bool visibleOnly) {
  std::vector<HWND> windows;
  Collect(root, windows);
  // Returns the first window in depth-first order, starting with root itself, whose text matches
  // the caption case-insensitively. With visibleOnly, hidden windows are skipped.
  for (HWND w : windows)
    if ((!visibleOnly || IsWindowVisible(w) != 0) && SameText(WindowText(w), caption)) return w;
  return nullptr;
}

void RunEventLoop(HostApp& host, uint64_t milliseconds) {
  TClock& clock = Clock();
  // The loop runs at least once, so 0 ms still gives one call to ProcessMessages. While messages
  // keep arriving it keeps going without sleeping; when idle it sleeps 5 ms at a time. With 200,
  // it stops once the tick count reaches the start plus 200.
  const uint64_t end = clock.TickCount() + milliseconds;
  do {
    if (!host.ProcessMessages()) {
      if (clock.TickCount() >= end) break;
      WaitMilliseconds(5);
    }
  } while (clock.TickCount() < end);
}

void PressInstrumentButton(HostApp& host, size_t index, const std::string& caption) {
  HWND instrument = InstrumentWindow(host, index);
  std::vector<HWND> windows;
  Collect(instrument, windows);
  std::string captions;
  // Only windows described with the button role are considered, and the first whose text matches
  // wins. The other buttons' captions are collected, quoted, for the error when none matches.
  for (HWND w : windows) {
    const nlohmann::json d = nlohmann::json::parse(DescribeWindow(w), nullptr, false);
    if (!d.is_object() || d.value("role", std::string()) != "button") continue;
    const std::string text = WindowText(w);
    if (!SameText(text, caption)) {
      captions += (captions.empty() ? "\"" : ", \"") + text + "\"";
      continue;
    }
    // A matching button that is disabled is an error, not a reason to look for another button.
    if (IsWindowEnabled(w) == 0)
      throw std::runtime_error("the button \"" + Printable(text) + "\" of chain position " +
                               std::to_string(index) + " is disabled");
    if (!SendInput(w, R"({"action":"click"})"))
      throw std::runtime_error("the button \"" + Printable(text) + "\" did not take the click");
    return;
  }
  throw std::runtime_error("the instrument of chain position " + std::to_string(index) +
                           " has no button \"" + Printable(caption) + "\"; its buttons are " +
                           Printable(captions));
}

HWND OpenPinsPanel(HostApp& host, size_t index) {
  PressInstrumentButton(host, index, "JTAG Viewer Panel");
  // One event-loop pass after the press gives the panel a chance to appear before the windows are
  // searched.
  RunEventLoop(host, 0);
  // The panel of this position: its caption ends with the position, after its rows are made.
  const std::string suffix = "Pin States on JTAG " + std::to_string(index);
  std::vector<HWND> windows;
  Collect(host.Windows().MainWindow(), windows);
  HWND only = nullptr;
  size_t panels = 0;
  // A visible pins panel whose caption ends with "Pin States on JTAG N" is returned at once. If
  // none ends that way but exactly one visible pins panel exists, that panel is used.
  for (HWND w : windows) {
    if (ClassOf(w) != "THardDevicePinsPanel" || IsWindowVisible(w) == 0) continue;
    ++panels;
    only = w;
    const std::string text = WindowText(w);
    if (text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      return w;
  }
  if (panels == 1) return only;
  throw std::runtime_error("the pins panel of chain position " + std::to_string(index) +
                           " did not show");
}

void SetPinsPanelLive(HWND panel, bool on) {
  HWND box = FindWindowByCaption(panel, "Live Update");
  // A missing "Live Update" box and a refused check both raise the same error.
  if (box == nullptr || !SendInput(box, on ? R"({"action":"check","checked":true})"
                                           : R"({"action":"check","checked":false})"))
    throw std::runtime_error("the pins panel did not take \"Live Update\"");
}

void PrintRack(HostApp& host) {
  // The rack window is rendered as text through TextScreen and written to stdout unchanged.
  std::printf("%s", TextScreen(host.Windows().Rack()).c_str());
}

}  // namespace morvel::host
