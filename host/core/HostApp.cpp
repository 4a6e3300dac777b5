// The simulated host application.
#include "core/HostApp.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "core/TerminalText.h"
#include "core/TextScreen.h"
#include "design/DesignServers.h"
#include "design/Workspace.h"
#include "sdk/Clock.h"
#include "sdk/Controls.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/IniFile.h"
#include "sdk/Param.h"
#include "sdk/Platform.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {
HostApp* gCurrent = nullptr;

// The host modules loaded at start-up; MorvelManager.dll stays in System/ until a plug-in
// looks for it.
constexpr const char* kStartupModules[] = {"WorkspaceManager.DLL", "FPGAFlow.DLL",
                                           "IntegratedLibrary.dll", "EditVHDL.DLL"};

// The shell's "open" of a help page or document: the simulated host has no browser, so it
// records the request and shows it on the terminal.
void ShellOpen(LPCWSTR operation, LPCWSTR file) {
  if (file == nullptr || (operation != nullptr && !SameText(Utf16ToUtf8(operation), "open")))
    return;
  const std::string target = Utf16ToUtf8(file);
  if (HostApp* host = HostApp::Current()) host->Data().ShellOpens.push_back(target);
  std::fprintf(stderr, "[open] %s\n", Printable(target).c_str());
}

// A window procedure that failed: the user learns of it in the messages panel, and the host
// goes on.
void WindowError(HWND hwnd, UINT msg, const char* what) {
  HostApp* host = HostApp::Current();
  if (host == nullptr) return;
  char number[16];
  std::snprintf(number, sizeof number, "0x%04X", msg);
  ReportHostMessage(host->Data(), "A window of class " + WindowClassName(hwnd) +
                                      " failed on message " + number + ": " +
                                      (what != nullptr ? what : "unknown error"));
}

// Only what waited when the turn began: a message that posts another cannot hold the turn.
size_t DeliverWindowMessages() {
  size_t delivered = 0;
  MSG msg;
  for (size_t budget = MorvelPostedMessageCount();
       budget > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0; --budget) {
    DispatchMessageW(&msg);
    ++delivered;
  }
  return delivered;
}

// A modal form's loop turns the host's: without a host it delivers the posted window messages.
bool ModalTurn() {
  if (HostApp* host = HostApp::Current()) return host->ProcessMessages();
  return DeliverWindowMessages() > 0;
}

}  // namespace

HostApp* HostApp::Current() {
  return gCurrent;
}

HostApp::HostApp(const Options& options) : FState(std::make_shared<HostState>()) {
  if (gCurrent != nullptr) throw std::logic_error("A process has one host");
  FState->InstallFolder =
      options.InstallFolder.empty() ? std::filesystem::path(ModuleFolder()) : options.InstallFolder;
  FState->InstallFolder = std::filesystem::absolute(FState->InstallFolder).lexically_normal();
  if (!FState->InstallFolder.has_filename())
    FState->InstallFolder = FState->InstallFolder.parent_path();
  FState->Interactive = options.Interactive;
  FClient = MakeHostObject<THostClient>(FState);
  FWorkspace = MakeHostObject<THostWorkspace>(FState);
  FClient->SetWorkspace(FWorkspace);
  FState->Libraries = std::make_shared<LibraryCache>();
  FModelTypes = MakeModelTypeManager(FState, FState->Libraries);
  FLibraryManager = MakeLibraryManager(FState, FState->Libraries);
  FState->ProjectOpen = [this](const std::string& path) { return FWorkspace->IsOpen(path); };
  FDeviceManager = MakeHostObject<THostDeviceManager>(FState);
  FSynthesizer = MakeHostObject<THostVHDLSynthesizer>(FState);
  FWorkbench = MakeHostObject<THostWorkbench>(FState);
  FRack = std::make_unique<InstrumentRack>(*this);
  FState->OnNotification = [this](const Variant& notification) { FRack->Notify(notification); };
  FState->DeviceByName = [this](const std::string& name) -> DispatchPtr {
    try {
      return ResolveDevice(name).second;
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  FState->PumpMessages = [this] { return ProcessMessages(); };
  if (!options.QuartusFolder.empty()) {
    SetQuartusFolder(options.QuartusFolder);
  } else {
    // An installation named by the environment that holds no tools is passed over, with a
    // word, for the next place.
    const char* root = std::getenv("QUARTUS_ROOTDIR");
    if (root == nullptr || *root == 0 || SetQuartusFolder(root) == 0) {
      if (root != nullptr && *root != 0)
        FStartupWarnings.push_back(std::string("QUARTUS_ROOTDIR=") + root +
                                   " holds no Quartus tools in bin/; the tools of the "
                                   "installation's Quartus/ folder are used");
      SetQuartusFolder(FState->InstallFolder / "Quartus");
    }
  }
  gCurrent = this;
  const RECT screen{0, 0, 1920, 1080};
  MorvelSetMonitors(&screen, 1);
  FState->Windows = std::make_shared<HostWindows>(FState);
  MorvelSetShellHandler(ShellOpen);
  MorvelSetWindowErrorHandler(WindowError);
  TForm::SetModalPump(ModalTurn);
  ReadRegistry();
  ReadFamilies();
  ReadJTagIdMappings();
  if (options.LoadModules) LoadModules();
}

HostApp::~HostApp() {
  FState->ShuttingDown = true;
  FState->OnNotification = nullptr;
  FRack->Clear();
  // The panels hold the flows, which go with the plug-in.
  FPanels.reset();
  ReleaseServerViews();
  // Forms released earlier wait for their message: they go while their module is loaded.
  for (int turn = 0; turn < 100 && DeliverWindowMessages() > 0; ++turn) {
  }
  // The plug-in's windows inside the host's get their last messages while it is loaded too.
  FState->Windows.reset();
  // Drivers hold host objects; they go with the plug-in, before the host's own objects and
  // the cable the channel drives.
  FDevices.clear();
  FCatalogue.reset();
  FPlugin.reset();
  FChannel = nullptr;
  FCable.reset();
  for (auto it = FModules.rbegin(); it != FModules.rend(); ++it) dlclose(*it);
  FState->Timers.clear();
  FState->NotificationHandlers.clear();
  FState->Posted.clear();
  FState->DeviceByName = nullptr;
  FState->PumpMessages = nullptr;
  FState->OnTurn = nullptr;
  FState->ProjectOpen = nullptr;
  MorvelSetShellHandler(nullptr);
  MorvelSetWindowErrorHandler(nullptr);
  gCurrent = nullptr;
}

void HostApp::SetMonitors(const std::vector<RECT>& monitors) {
  if (monitors.empty()) return;
  MorvelSetMonitors(monitors.data(), monitors.size());
  Windows().FitToPrimaryMonitor();
}

void HostApp::ReleaseServerViews() {
  std::vector<ServerViewRecord> views;
  views.swap(FState->ServerViews);
  for (ServerViewRecord& view : views) {
    if (view.Panel && FState->Windows) {
      try {
        FState->Windows->Undock(view.View);
      } catch (const std::exception& e) {
        HostMessage("Server view " + view.Name + " could not be detached: " + e.what());
      }
    }
    view.View = nullptr;
  }
}

DispatchPtr HostApp::ModuleObject(const std::string& entryPoint) const {
  if (entryPoint == "GetWorkspace") return DispatchOf(FWorkspace);
  if (entryPoint == "GetDeviceManager") return DispatchOf(FDeviceManager);
  if (entryPoint == "GetEditVHDLSynthesizer") return DispatchOf(FSynthesizer);
  if (entryPoint == "LibApi_GetModelTypeManager") return FModelTypes;
  if (entryPoint == "LibApi_GetLibraryManager") return FLibraryManager;
  if (entryPoint == "GetMorvelWorkspace") return DispatchOf(FWorkbench);
  return nullptr;
}

void HostApp::HostMessage(const std::string& text) {
  FState->Messages.push_back({"Host", text, "morvel-host", "", "", "", 0});
}

void HostApp::ReadRegistry() {
  const auto system = FState->SystemFolder();
  const TIniFile ini((system / "PluginRegistry.ini").string());
  if (ini.Exists()) {
    for (const std::string& section : ini.Sections()) {
      std::filesystem::path folder = ini.ReadString(section, "Folder");
      if (folder.is_relative()) folder = FState->InstallFolder / folder;
      const std::string disabled = ini.ReadString(section, "Disabled", "0");
      AddRegistryItem(folder.lexically_normal(), ini.ReadString(section, "File"),
                      !(disabled.empty() || disabled == "0" || SameText(disabled, "False")));
    }
    return;
  }
  for (const auto& plugin : PluginLibrary::FindPlugins(FState->InstallFolder))
    AddRegistryItem(plugin.parent_path(), plugin.filename().string());
}

void HostApp::ReadFamilies() {
  const TIniFile ini((FState->SystemFolder() / "DeviceFamilies.ini").string());
  for (const std::string& family : ini.Sections()) {
    auto& parameters = FState->FamilyParameters[UpperCase(family)];
    for (const auto& [key, value] : ini.Keys(family)) parameters.emplace(UpperCase(key), value);
  }
}

// System/JTagIdMapping.ini names the generic devices a board may carry: a section per
// identifier pair, "[IDCODE,INSTRUCTION LENGTH]" (IDCODE in decimal, or hexadecimal after
// "0x" or "$"; 0 for a device without one), with Name= and Library=. A section that does not
// read is passed over with a word in the messages panel.
void HostApp::ReadJTagIdMappings() {
  const TIniFile ini((FState->SystemFolder() / "JTagIdMapping.ini").string());
  for (const std::string& section : ini.Sections()) {
    const size_t comma = section.find(',');
    int64_t idCode = 0;
    int64_t length = 0;
    const std::string name = ini.ReadString(section, "Name");
    if (comma == std::string::npos || !ParseHostInteger(Trim(section.substr(0, comma)), idCode) ||
        !ParseHostInteger(Trim(section.substr(comma + 1)), length) || idCode < 0 ||
        idCode > 0xFFFFFFFFll || length <= 0 || length > 1024 || name.empty()) {
      HostMessage("JTagIdMapping.ini: section [" + section +
                  "] is not [IDCODE,INSTRUCTION LENGTH] with a Name; passed over");
      continue;
    }
    FState->JTagIdMappings[{static_cast<uint32_t>(idCode), static_cast<int32_t>(length)}] = {
        name, ini.ReadString(section, "Library")};
  }
}

void HostApp::LoadModules() {
  for (const char* name : kStartupModules) {
    const auto path = FState->InstallFolder / name;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      HostMessage(std::string("Host module ") + name + " could not be loaded");
      continue;
    }
    FModules.push_back(handle);
  }
}

void HostApp::AddRegistryItem(const std::filesystem::path& folder, const std::string& file,
                              bool disabled) {
  FState->Registry.push_back({folder, file, disabled});
}

PluginLibrary& HostApp::Plugin() {
  if (FPlugin) return *FPlugin;
  std::string problems;
  for (const RegistryItem& item : FState->Registry) {
    if (item.Disabled) continue;
    const auto file = item.Folder / item.File;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      HostMessage("Plug-in " + file.string() + " not found; entry skipped");
      problems += "\n  " + file.string() + ": not found";
      continue;
    }
    FPlugin = std::make_unique<PluginLibrary>(file);
    return *FPlugin;
  }
  throw std::runtime_error("no plug-in to load in the plug-in registry of " +
                           FState->InstallFolder.string() + problems);
}

std::pair<int32_t, DispatchPtr> HostApp::ResolveDevice(const std::string& text) {
  PluginLibrary& plugin = Plugin();
  const int32_t count = plugin.DriverCount();
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    const long long kind = text.size() > 9 ? -1 : std::stoll(text);
    if (kind < 0 || kind >= count)
      throw std::invalid_argument("device kind " + text + " is out of range 0 to " +
                                  std::to_string(count - 1));
    return {static_cast<int32_t>(kind), plugin.CreateDriver(static_cast<int32_t>(kind))};
  }
  if (const auto kind = Catalogue().KindOf(text)) return {*kind, plugin.CreateDriver(*kind)};
  throw std::invalid_argument("unknown device '" + text + "'");
}

const DeviceCatalogue& HostApp::Catalogue() {
  if (!FCatalogue) FCatalogue = std::make_unique<DeviceCatalogue>(Plugin());
  return *FCatalogue;
}

void HostApp::AttachChain(std::unique_ptr<jtag::JtagCable> cable, const std::string& portName) {
  FRack->Clear();
  for (const auto& device : FDevices)
    if (device->Driver()) Call(device->Driver(), dispid::driver::SetMorvelDevice, Variant());
  FDevices.clear();
  FCandidateKinds.clear();
  FState->ChainIdentifiers.clear();
  FChannel = nullptr;
  FCable = std::move(cable);
  if (!FCable) {
    FState->Windows->SetRackSlots(0);
    NotifyMorvel(FState, dispid::notification::ChainChanged, -1);
    return;
  }
  FChannel = MakeHostObject<THostJTagChannel>(FState, *FCable, portName);
  FChannel->GetPort();  // lists the cable's port
  // A position's boundary-scan description is its driver's; generic devices have none.
  FChannel->SetEntitySource([this](int32_t index) -> DispatchPtr {
    const ComPtr<THostDevice> device = DeviceAt(static_cast<size_t>(index));
    if (!device || !device->Driver()) return nullptr;
    return Call(device->Driver(), dispid::info::GetBSDLEntity).AsObject();
  });
  const jtag::ChainLayout& layout = FCable->Layout();
  FState->Windows->SetRackSlots(layout.size());
  for (size_t i = 0; i < layout.size(); ++i) {
    // A position named by the chain text has its kind. A scan reads only the die's IDCODE:
    // when kinds share it, packages and status-register layouts differ among them, so a
    // driver of any one could sample the wrong bit or build for the wrong balls; the position
    // gets none until a chain text names it. Generic devices have no driver.
    std::optional<int32_t> kind = Catalogue().KindOf(layout[i].Name);
    size_t candidates = kind ? 1 : 0;
    if (!kind && layout[i].IdCode) {
      candidates = Catalogue().CountOfIdCode(*layout[i].IdCode);
      if (candidates == 1) kind = Catalogue().KindOfIdCode(*layout[i].IdCode);
    }
    FCandidateKinds.push_back(candidates);
    FState->ChainIdentifiers.emplace_back(layout[i].IdCode.value_or(0),
                                          static_cast<int32_t>(layout[i].IrLength));
    const DispatchPtr driver = kind ? Plugin().CreateDriver(*kind) : nullptr;
    ComPtr<THostDevice> device =
        MakeHostObject<THostDevice>(FState, static_cast<int32_t>(i), driver);
    device->Channel = DispatchOf(FChannel);
    if (driver) Call(driver, dispid::driver::SetMorvelDevice, DispatchOf(device));
    FDevices.push_back(device);
  }
  NotifyMorvel(FState, dispid::notification::ChainChanged, -1);
}

ComPtr<THostDevice> HostApp::DeviceAt(size_t index) const {
  return index < FDevices.size() ? FDevices[index] : nullptr;
}

size_t HostApp::CandidateKinds(size_t index) const {
  return index < FCandidateKinds.size() ? FCandidateKinds[index] : 0;
}

ComPtr<THostDevice> HostApp::AttachDevice(int32_t index, const DispatchPtr& driver) {
  ComPtr<THostDevice> device = MakeHostObject<THostDevice>(FState, index, driver);
  Call(driver, dispid::driver::SetMorvelDevice, DispatchOf(device));
  FDevices.push_back(device);
  return device;
}

int HostApp::SetQuartusFolder(const std::filesystem::path& folder) {
  // The tool names the build flow asks for; each is bin/ and its name in lower case.
  static constexpr const char* kTools[] = {"Quartus_Cmd", "Quartus_sh",  "Quartus_Map",
                                           "Quartus_Fit", "Quartus_Tan", "Quartus_Sta",
                                           "Quartus_Asm"};
  std::erase_if(FState->VendorToolPaths,
                [](const auto& entry) { return entry.first.rfind("ALTERA\n", 0) == 0; });
  FQuartusFolder = std::filesystem::absolute(folder).lexically_normal();
  int found = 0;
  for (const char* tool : kTools) {
    const std::filesystem::path path = FQuartusFolder / "bin" / LowerCase(tool);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    FState->VendorToolPaths["ALTERA\n" + UpperCase(tool)] = path.string();
    ++found;
  }
  return found;
}

bool HostApp::ProcessMessages() {
  std::vector<std::function<void()>> posted;
  posted.swap(FState->Posted);
  bool delivered = !posted.empty();
  for (auto& work : posted) work();
  delivered = DeliverWindowMessages() > 0 || delivered;
  const uint64_t now = Clock().TickCount();
  // Handlers may add or remove timers: fire from a snapshot.
  std::vector<std::pair<int32_t, DispatchPtr>> due;
  for (TimerRecord& t : FState->Timers)
    if (t.Enabled && t.Due <= now) {
      t.Due = now + static_cast<uint64_t>(std::max(t.IntervalMs, 0));
      due.emplace_back(t.Id, t.Handler);
    }
  for (const auto& [timerId, handler] : due) {
    // A timer that an earlier handler removed or stopped fires no more; the copy of the
    // handler keeps it alive while it runs, whatever it does to itself.
    const auto& timers = FState->Timers;
    if (std::none_of(timers.begin(), timers.end(),
                     [id = timerId](const TimerRecord& t) { return t.Id == id && t.Enabled; }))
      continue;
    delivered = true;
    try {
      Call(handler, dispid::handler::HandleTimerEvent, timerId);
    } catch (const std::exception& e) {
      HostMessage("Timer " + std::to_string(timerId) + " handler failed: " + e.what());
    }
  }
  // Dialogs centre on the active window: the main window is active when nothing else is.
  if (GetActiveWindow() == nullptr && FState->Windows) SetActiveWindow(Windows().MainWindow());
  if (FState->OnIdle) FState->OnIdle();
  if (FPanels) FPanels->Refresh();
  if (FState->OnTurn && FState->OnTurn()) delivered = true;
  return delivered;
}

FlowPanels& HostApp::Panels() {
  if (!FPanels) FPanels = std::make_unique<FlowPanels>(FState, Windows());
  return *FPanels;
}

void HostApp::Notify(const Variant& notification) {
  DeliverNotification(*FState, notification);
}

void HostApp::PrintState(FILE* out) const {
  const HostState& s = *FState;
  std::fprintf(out, "Status bar:\n");
  if (s.StatusBar.empty()) std::fprintf(out, "  (empty)\n");
  for (const auto& [pane, text] : s.StatusBar)
    std::fprintf(out, "  pane %d: %s\n", pane, text.c_str());
  std::fprintf(out, "Messages panel:\n");
  if (s.Messages.empty()) std::fprintf(out, "  (empty)\n");
  for (const MessageRecord& m : s.Messages)
    std::fprintf(out, "  [%s] %s%s%s\n", m.Class.c_str(), m.Text.c_str(),
                 m.Source.empty() ? "" : "  (", m.Source.empty() ? "" : (m.Source + ")").c_str());
  std::fprintf(out, "Output panel:\n");
  if (s.OutputLines.empty()) std::fprintf(out, "  (empty)\n");
  for (const std::string& line : s.OutputLines) std::fprintf(out, "  %s\n", line.c_str());
  std::fprintf(out, "Dialogs:\n");
  if (s.Dialogs.empty()) std::fprintf(out, "  (none)\n");
  static const char* const kTypes[] = {"warning", "error", "information", "confirmation"};
  for (const DialogRecord& d : s.Dialogs) {
    const char* type = d.Type >= 0 && d.Type < 4 ? kTypes[d.Type] : "dialog";
    if (d.Type == kFileOpenDialog) type = "file-open";
    std::fprintf(out, "  %s \"%s\": %s\n", type, d.Caption.c_str(), d.Text.c_str());
  }
  std::fprintf(out, "Processes launched:\n");
  if (s.Processes.empty()) std::fprintf(out, "  (none)\n");
  for (const ProcessRecord& p : s.Processes)
    std::fprintf(out, "  %s %s\n", p.Name.c_str(), p.Parameters.c_str());
  std::fprintf(out, "Progress commands: %zu\n", s.ProgressCommands.size());
  std::fprintf(out, "Screen:\n");
  if (FState->Windows) {
    const std::string screen = TextScreen(FState->Windows->MainWindow());
    size_t start = 0;
    while (start < screen.size()) {
      const size_t end = screen.find('\n', start);
      std::fprintf(out, "  %s\n", screen.substr(start, end - start).c_str());
      start = end == std::string::npos ? screen.size() : end + 1;
    }
  }
  std::fprintf(out, "Option storage:\n");
  if (s.WorkspaceOptions.Entries().empty()) std::fprintf(out, "  (empty)\n");
  for (const auto& [key, entry] : s.WorkspaceOptions.Entries()) {
    (void)key;
    std::fprintf(out, "  [%s] %s = %s\n", entry.Section.c_str(), entry.Name.c_str(),
                 entry.Value.c_str());
  }
}

}  // namespace morvel::host
