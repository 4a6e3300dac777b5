// The simulated host's automation objects and their dispatch tables.
#include "core/HostObjects.h"

#include <algorithm>
#include <cctype>

#include "core/Dialogs.h"
#include "core/HostWindows.h"
#include "core/ProjectFile.h"
#include "design/DesignServers.h"
#include "design/Workspace.h"
#include "sdk/Clock.h"
#include "sdk/DeviceTypes.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FlowDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/IniFile.h"
#include "sdk/Param.h"
#include "sdk/Platform.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace id = dispid;

// ---- option storage

std::string OptionStorage::Key(const std::string& section, const std::string& name) {
  // Keys ignore letter case, and the newline keeps section and name apart. For example,
  // ("Build","Out") and ("BUILD","out") both give "BUILD\nOUT", while "AB"+"C" and "A"+"BC" stay
  // distinct.
  return UpperCase(section) + "\n" + UpperCase(name);
}

// The fallback is returned only when no entry exists; a stored empty value is returned as it is.
std::string OptionStorage::Read(const std::string& section, const std::string& name,
                                const std::string& fallback) const {
  const auto it = FEntries.find(Key(section, name));
  return it == FEntries.end() ? fallback : it->second.Value;
}

void OptionStorage::Write(const std::string& section, const std::string& name,
                          const std::string& value) {
  // try_emplace keeps the section and name spelling of the first write in the Entry; later writes
  // with other letter case replace only the Value.
  const auto [it, added] = FEntries.try_emplace(Key(section, name), Entry{section, name, value});
  if (!added) it->second.Value = value;
}

// Removing an absent key has no effect.
void OptionStorage::Remove(const std::string& section, const std::string& name) {
  FEntries.erase(Key(section, name));
}

// ---- base

const DispatchTable& THostObject::Table() {
  // This root table has no parent; every other table in this document chains to it.
  static const DispatchTable table({"HostObject"}, nullptr);
  return table;
}

// The host state is held weakly. Once it is gone, every method that calls State() fails with
// E_UNEXPECTED rather than touching freed state. StateIfAlive is used where a missing host is an
// answer instead of an error.
HostStatePtr THostObject::State() const {
  HostStatePtr state = FState.lock();
  if (!state) throw OleError(E_UNEXPECTED, "The host has shut down");
  return state;
}

// Host-made messages take class "Host" and source "morvel-host", and reach OnMessage like those
// plug-ins add.
void ReportHostMessage(HostState& state, const std::string& text) {
  state.Messages.push_back({"Host", text, "morvel-host", "", "", "", 0});
  if (state.OnMessage) state.OnMessage(state.Messages.back());
}

// The handler list is copied because a handler may register or unregister others while it runs.
// Each handler is checked against the live list before it is called, so one removed by an earlier
// handler is skipped. A failing handler is reported and does not stop the rest. Server views
// follow the same scheme, and OnNotification comes last.
void DeliverNotification(HostState& state, const Variant& notification) {
  const std::vector<DispatchPtr> handlers = state.NotificationHandlers;
  for (const DispatchPtr& handler : handlers) {
    const auto& registered = state.NotificationHandlers;
    if (std::find(registered.begin(), registered.end(), handler) == registered.end()) continue;
    try {
      Call(handler, id::handler::HandleNotification, notification);
    } catch (const std::exception& e) {
      ReportHostMessage(state, std::string("Notification handler failed: ") + e.what());
    }
  }
  std::vector<DispatchPtr> views;
  for (const ServerViewRecord& r : state.ServerViews) views.push_back(r.View);
  for (const DispatchPtr& view : views) {
    const auto& current = state.ServerViews;
    if (std::none_of(current.begin(), current.end(),
                     [&](const ServerViewRecord& r) { return r.View == view; }))
      continue;
    try {
      Call(view, id::serverview::ReceiveNotification, notification);
    } catch (const std::exception& e) {
      ReportHostMessage(state, std::string("Server view failed on a notification: ") + e.what());
    }
  }
  if (state.OnNotification) state.OnNotification(notification);
}

// ---- help

namespace {

// This limit is shared by help keywords and the prefixes GetHelpPrefix accepts.
constexpr size_t kMaxHelpKeyword = 1024;

// Every byte below 0x20, and DEL, counts as a control character.
bool HasControlCharacters(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The keyword must be the prefix without regard to case, then a dot, then at least one more
// character. With prefix "Sch", "sch.Wire" matches, "Sch." does not (too short), and "SchWire"
// does not (no dot).
bool StartsWithPrefix(const std::string& keyword, const std::string& prefix) {
  return keyword.size() > prefix.size() + 1 && keyword[prefix.size()] == '.' &&
         SameText(keyword.substr(0, prefix.size()), prefix);
}

// Unreserved URI characters are kept, and every other byte becomes %XX in upper-case hex. A space
// becomes "%20", and each byte of a multi-byte UTF-8 character is encoded separately.
std::string PercentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace

// An empty string means "no topic". That happens for an empty, overlong or control-bearing
// keyword, and for one that starts neither with the host's prefix nor with a registered one.
// HelpKeywordExists and ShowHelpKeyword rely on that empty result.
std::string HelpURL(const HostState& state, const std::string& keyword) {
  if (keyword.empty() || keyword.size() > kMaxHelpKeyword || HasControlCharacters(keyword))
    return {};
  bool known = StartsWithPrefix(keyword, kHostHelpPrefix);
  for (const std::string& prefix : state.HelpPrefixes)
    known = known || StartsWithPrefix(keyword, prefix);
  return known ? kHelpBaseURL + PercentEncoded(keyword) : std::string();
}

// ---- client API

const DispatchTable& THostClientAPI::Table() {
  using C = THostClientAPI;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::clientapi::GetApplicationFolder, C, GetApplicationFolder),
                      MORVEL_DISP(id::clientapi::GetInstallationFolder, C, GetInstallationFolder),
                      MORVEL_DISP(id::clientapi::GetSystemFolder, C, GetSystemFolder),
                      MORVEL_DISP(id::clientapi::SetCursor, C, SetCursor),
                      MORVEL_DISP(id::clientapi::HelpKeywordExists, C, HelpKeywordExists),
                      MORVEL_DISP(id::clientapi::ShowHelpKeyword, C, ShowHelpKeyword),
                      MORVEL_DISP(id::clientapi::GetProjectDisplayText, C, GetProjectDisplayText),
                      MORVEL_DISP(id::clientapi::GetMainWindowHandle, C, GetMainWindowHandle),
                      MORVEL_DISP(id::clientapi::IsShuttingDown, C, IsShuttingDown),
                      MORVEL_DISP(id::clientapi::ProcessMessages, C, ProcessMessages),
                      MORVEL_DISP(id::clientapi::LookupHelpKeyword, C, LookupHelpKeyword),
                      MORVEL_DISP(id::clientapi::GetHelpPrefix, C, GetHelpPrefix),
                      MORVEL_DISP(id::clientapi::GetJTagPortCount, C, GetJTagPortCount),
                      MORVEL_DISP(id::clientapi::GetJTagPort, C, GetJTagPort));
  static const DispatchTable table(kEntries, {"ClientAPI"}, &THostObject::Table());
  return table;
}

// JTagPorts grows as channels ask for their port, so the count can rise between calls.
int32_t THostClientAPI::GetJTagPortCount() {
  return static_cast<int32_t>(State()->JTagPorts.size());
}

// An index outside the list throws DISP_E_BADINDEX; the plug-in registry's GetItem answers null
// instead.
DispatchPtr THostClientAPI::GetJTagPort(int32_t index) {
  const auto& ports = State()->JTagPorts;
  if (index < 0 || static_cast<size_t>(index) >= ports.size())
    throw OleError(DISP_E_BADINDEX, "there is no JTAG port " + std::to_string(index));
  return ports[static_cast<size_t>(index)];
}

// The result always ends in a path delimiter, so callers can append file names directly.
std::string THostClientAPI::GetApplicationFolder() {
  return IncludeTrailingPathDelimiter(State()->InstallFolder.string());
}
// This answers false when the host is gone or has no message pump; otherwise it passes on the
// pump's own result.
bool THostClientAPI::ProcessMessages() {
  const HostStatePtr s = StateIfAlive();
  return s && s->PumpMessages && s->PumpMessages();
}
// The window handle goes out as a plain integer; 0 means the host has no windows.
int64_t THostClientAPI::GetMainWindowHandle() {
  const HostStatePtr s = State();
  return s->Windows ? static_cast<int64_t>(reinterpret_cast<intptr_t>(s->Windows->MainWindow()))
                    : 0;
}
bool THostClientAPI::IsShuttingDown() {
  // A host that has gone shuts down no more, but a form must not wait for its loop either.
  const HostStatePtr s = StateIfAlive();
  return !s || s->ShuttingDown;
}
std::string THostClientAPI::GetInstallationFolder() {
  return GetApplicationFolder();
}
std::string THostClientAPI::GetSystemFolder() {
  return IncludeTrailingPathDelimiter(State()->SystemFolder().string());
}

// Cursors form a record of every change and are never popped; the previous cursor is 0 before the
// first call.
int32_t THostClientAPI::SetCursor(int32_t cursor) {
  HostStatePtr s = State();
  const int32_t previous = s->Cursors.empty() ? 0 : s->Cursors.back();
  s->Cursors.push_back(cursor);
  return previous;
}

bool THostClientAPI::HelpKeywordExists(const std::string& keyword) {
  return !LookupHelpKeyword(keyword).empty();
}

std::string THostClientAPI::LookupHelpKeyword(const std::string& keyword) {
  return HelpURL(*State(), keyword);
}

// State() is fetched first, so a gone host throws even for a rejected stem. A rejected stem is not
// registered and comes back empty. An accepted stem is inserted into a set, so registering it
// again is harmless, and it is echoed back.
std::string THostClientAPI::GetHelpPrefix(const std::string& stem) {
  const HostStatePtr s = State();
  // A prefix that could not start a keyword, or would read as text of another kind, is none.
  if (stem.empty() || stem.size() > kMaxHelpKeyword || HasControlCharacters(stem)) return {};
  s->HelpPrefixes.insert(stem);
  return stem;
}

// Without a topic, an information dialog is only recorded in Dialogs. It is neither shown nor
// passed to OnDialog.
void THostClientAPI::ShowHelpKeyword(const std::string& keyword) {
  const std::string url = LookupHelpKeyword(keyword);
  if (!url.empty()) {
    const std::u16string wide = Utf8ToUtf16(url);
    ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  DialogRecord record;
  record.Type = id::dialog::Information;
  record.Caption = "Help";
  record.Text = "No help topic for " + keyword;
  State()->Dialogs.push_back(record);
}

// A project shows by its file name, as the workspace panel lists it; a path that names no open
// project says so, so that a status line built from it does not pass for a working link.
std::string THostClientAPI::GetProjectDisplayText(const std::string& path) {
  // Only the file-name part is shown, for example "boards/main.prj" gives "main.prj". The "(not
  // open)" suffix needs the ProjectOpen callback; without it every path shows as open.
  if (path.empty()) return {};
  const std::string name = std::filesystem::path(path).filename().string();
  const HostStatePtr s = State();
  if (s->ProjectOpen && !s->ProjectOpen(path)) return name + " (not open)";
  return name;
}

// ---- plug-in registry

const DispatchTable& THostPluginRegistryItem::Table() {
  using C = THostPluginRegistryItem;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::registry::ItemGetFolder, C, GetFolder),
                      MORVEL_DISP(id::registry::ItemGetFile, C, GetFile),
                      MORVEL_DISP(id::registry::ItemGetDisabled, C, GetDisabled));
  static const DispatchTable table(kEntries, {"PluginRegistryItem"}, &THostObject::Table());
  return table;
}

// The item holds an index, not a copy, so each call looks the entry up again. It throws
// E_INVALIDARG if the registry has shrunk below that index since.
const RegistryItem& THostPluginRegistryItem::Item() {
  HostStatePtr s = State();
  if (FIndex >= s->Registry.size()) throw OleError(E_INVALIDARG, "The registry entry is gone");
  return s->Registry[FIndex];
}

std::string THostPluginRegistryItem::GetFolder() {
  return IncludeTrailingPathDelimiter(Item().Folder.string());
}
std::string THostPluginRegistryItem::GetFile() {
  return (Item().Folder / Item().File).string();
}
// Disabled is reported as 1 or 0 rather than as a boolean.
int32_t THostPluginRegistryItem::GetDisabled() {
  return Item().Disabled ? 1 : 0;
}

const DispatchTable& THostPluginRegistry::Table() {
  using C = THostPluginRegistry;
  static constexpr auto kEntries = DispatchEntries(MORVEL_DISP(id::registry::GetCount, C, GetCount),
                                                   MORVEL_DISP(id::registry::GetItem, C, GetItem));
  static const DispatchTable table(kEntries, {"PluginRegistry"}, &THostObject::Table());
  return table;
}

int32_t THostPluginRegistry::GetCount() {
  return static_cast<int32_t>(State()->Registry.size());
}

// An index outside the registry answers null. Each call makes a new item object for the index.
DispatchPtr THostPluginRegistry::GetItem(int32_t index) {
  HostStatePtr s = State();
  if (index < 0 || static_cast<size_t>(index) >= s->Registry.size()) return nullptr;
  return DispatchOf(MakeHostObject<THostPluginRegistryItem>(s, static_cast<size_t>(index)));
}

// ---- GUI manager

const DispatchTable& THostGUIManager::Table() {
  using C = THostGUIManager;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::gui::SetStatusBarText, C, SetStatusBarText),
                      MORVEL_DISP(id::gui::ShowPanel, C, ShowPanel),
                      MORVEL_DISP(id::gui::SetPanelSize, C, SetPanelSize),
                      MORVEL_DISP(id::gui::GetPanelSize, C, GetPanelSize),
                      MORVEL_DISP(id::gui::MessageDialog, C, MessageDialog),
                      MORVEL_DISP(id::gui::FileOpenDialog, C, FileOpenDialog),
                      MORVEL_DISP(id::gui::HandleShortcut, C, HandleShortcut),
                      MORVEL_DISP(id::gui::UpdateShortcuts, C, UpdateShortcuts));
  static const DispatchTable table(kEntries, {"GUIManager"}, &THostObject::Table());
  return table;
}

// Non-negative panes store their text. A negative pane is a progress command: it is recorded in
// order and passed to OnProgress, and no status text changes.
void THostGUIManager::SetStatusBarText(int32_t pane, const std::string& text) {
  HostStatePtr s = State();
  if (pane >= 0) {
    s->StatusBar[pane] = text;
    return;
  }
  // Negative panes are progress commands.
  const StatusCommand command{pane, text};
  s->ProgressCommands.push_back(command);
  if (s->OnProgress) s->OnProgress(command);
}

namespace {

// Panel calls need host windows; without them they throw E_UNEXPECTED instead of being ignored.
HostWindows& Windows(HostState& state) {
  if (!state.Windows) throw OleError(E_UNEXPECTED, "The host has no windows");
  return *state.Windows;
}

// Showing or sizing a panel needs a non-empty name. GetPanelSize passes its name on unchecked.
void NeedPanelName(const std::string& name) {
  if (name.empty()) throw OleError(E_INVALIDARG, "A panel needs a name");
}

}  // namespace

void THostGUIManager::ShowPanel(const std::string& name, bool visible) {
  NeedPanelName(name);
  Windows(*State()).ShowPanel(name, visible);
}

void THostGUIManager::SetPanelSize(const std::string& name, int32_t width, int32_t height) {
  NeedPanelName(name);
  Windows(*State()).SetPanelSize(name, width, height);
}

// The size comes back as text "width,height", for example "320,200".
std::string THostGUIManager::GetPanelSize(const std::string& name) {
  const auto [width, height] = Windows(*State()).PanelSize(name);
  return std::to_string(width) + "," + std::to_string(height);
}

namespace {

// A shortcut matches only when the key and all three modifier flags are equal.
struct Shortcut {
  int32_t Key;
  bool Alt;
  bool Ctrl;
  bool Shift;
  const char* Keys;
  const char* Command;
};

constexpr int32_t kKeyF5 = 0x74;
// The host's commands on keys; only what the host does with them differs from a real host:
// it records them.
constexpr Shortcut kShortcuts[] = {
    {kKeyF5, false, false, false, "F5", "Refresh Instruments"},
    {'R', false, true, false, "Ctrl+R", "Run Build Flow"},
    {'S', false, true, false, "Ctrl+S", "Save All"},
};

}  // namespace

// Only the first exact match is recorded, and true tells the caller the key was handled. Ctrl+S
// records "Ctrl+S"/"Save All"; Ctrl+Shift+S matches nothing and answers false.
bool THostGUIManager::HandleShortcut(int32_t key, bool alt, bool ctrl, bool shift) {
  HostStatePtr s = State();
  for (const Shortcut& shortcut : kShortcuts) {
    if (shortcut.Key != key || shortcut.Alt != alt || shortcut.Ctrl != ctrl ||
        shortcut.Shift != shift)
      continue;
    s->Shortcuts.push_back({shortcut.Keys, shortcut.Command});
    return true;
  }
  return false;
}

// The host only counts shortcut refreshes; there is nothing to rebuild.
void THostGUIManager::UpdateShortcuts() {
  ++State()->ShortcutUpdates;
}

// The dialog is recorded and passed to OnDialog before any answer exists. With no windows, or no
// person at the screen, it answers ResultOk and leaves Answer unset. A shown dialog records "OK"
// for ResultOk and "Cancel" for any other answer.
int32_t THostGUIManager::MessageDialog(int32_t type, const std::string& caption,
                                       const std::string& text) {
  HostStatePtr s = State();
  DialogRecord record;
  record.Type = type;
  record.Caption = caption;
  record.Text = text;
  s->Dialogs.push_back(record);
  if (s->OnDialog) s->OnDialog(record);
  // Without a person at a screen the dialog is told and taken as read.
  if (!s->Windows || !s->Windows->PersonAtScreen()) return id::dialog::ResultOk;
  const int32_t answer = RunMessageDialog(*s->Windows, type, caption, text);
  s->Dialogs.back().Answer = answer == id::dialog::ResultOk ? "OK" : "Cancel";
  return answer;
}

// OnDialog receives this dialog only after the answer is known, unlike MessageDialog. For example,
// filter index 1 of "*.bit" with no choice gives the text: open file, filter 1 of "*.bit" ->
// cancelled (no file chosen).
std::string THostGUIManager::FileOpenDialog(const std::string& title, const std::string& filter,
                                            int32_t filterIndex, const std::string& initial) {
  HostStatePtr s = State();
  DialogRecord record;
  record.Type = kFileOpenDialog;
  record.Caption = title;
  record.Filter = filter;
  record.FilterIndex = filterIndex;
  if (s->ChosenFile || !s->Windows || !s->Windows->PersonAtScreen()) {
    // A choice made beforehand (the command line's --choose), or none: cancelled.
    record.Answer = s->ChosenFile.value_or(std::string());
  } else {
    // A person chooses, only among the folders the screen was given to browse.
    record.Answer = RunFileChooser(*s->Windows, s->Windows->BrowsableFolders(), title, filter,
                                   filterIndex, initial);
  }
  record.Text = "open file, filter " + std::to_string(filterIndex) + " of \"" + filter + "\" -> " +
                (record.Answer.empty() ? std::string("cancelled (no file chosen)") : record.Answer);
  s->Dialogs.push_back(record);
  if (s->OnDialog) s->OnDialog(record);
  return record.Answer;
}

// ---- timers

const DispatchTable& THostTimerManager::Table() {
  using C = THostTimerManager;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::timer::AddTimer, C, AddTimer),
                      MORVEL_DISP(id::timer::RemoveTimer, C, RemoveTimer),
                      MORVEL_DISP(id::timer::EnableTimer, C, EnableTimer));
  static const DispatchTable table(kEntries, {"TimerManager"}, &THostObject::Table());
  return table;
}

// A null handler throws before the state is touched. Ids come from NextTimerId in increasing
// order. Intervals below 1 ms become 1, so 0 or −5 gives 1. The first due time is set from now
// even when the timer starts disabled.
int32_t THostTimerManager::AddTimer(DispatchPtr handler, int32_t intervalMs, bool enabled) {
  if (!handler) throw OleError(E_POINTER, "A timer needs a handler");
  HostStatePtr s = State();
  TimerRecord timer;
  timer.Id = s->NextTimerId++;
  timer.Handler = std::move(handler);
  timer.IntervalMs = std::max(intervalMs, 1);
  timer.Enabled = enabled;
  timer.Due = Clock().TickCount() + static_cast<uint64_t>(std::max(timer.IntervalMs, 0));
  s->Timers.push_back(std::move(timer));
  return s->Timers.back().Id;
}

// An unknown id removes nothing.
void THostTimerManager::RemoveTimer(int32_t timerId) {
  HostStatePtr s = State();
  std::erase_if(s->Timers, [timerId](const TimerRecord& t) { return t.Id == timerId; });
}

// Enabling a disabled timer restarts its interval from now. Enabling one that is already enabled
// keeps its due time, and disabling leaves the due time as it was.
void THostTimerManager::EnableTimer(int32_t timerId, bool enabled) {
  HostStatePtr s = State();
  for (TimerRecord& t : s->Timers)
    if (t.Id == timerId) {
      if (enabled && !t.Enabled) t.Due = Clock().TickCount() + static_cast<uint64_t>(t.IntervalMs);
      t.Enabled = enabled;
    }
}

// ---- processes

const DispatchTable& THostProcessLauncher::Table() {
  using C = THostProcessLauncher;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::launcher::RunProcess, C, RunProcess));
  static const DispatchTable table(kEntries, {"ProcessLauncher"}, &THostObject::Table());
  return table;
}

// Every call is recorded with the parameters as passed. Only the first action whose name matches
// without regard to case runs; it may rewrite the parameters, which then go back to the caller.
// With no matching action the parameters stay untouched.
void THostProcessLauncher::RunProcess(const std::string& name, InOut<std::string> parameters,
                                      const DispatchPtr& view) {
  HostStatePtr s = State();
  std::string params = parameters.Get();
  s->Processes.push_back({name, params});
  for (const auto& [processName, action] : s->ProcessActions)
    if (SameText(processName, name)) {
      action(params, view);
      parameters.Set(params);
      return;
    }
}

// ---- vendor tools

const DispatchTable& THostVendorToolManager::Table() {
  using C = THostVendorToolManager;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::vendortools::Descriptor, C, Descriptor),
                      MORVEL_DISP(id::vendortools::Present, C, Present),
                      MORVEL_DISP(id::vendortools::UpToDate, C, UpToDate),
                      MORVEL_DISP(id::vendortools::ToolPath, C, ToolPath),
                      MORVEL_DISP(id::vendortools::Version, C, Version));
  static const DispatchTable table(kEntries, {"VendorToolManager"}, &THostObject::Table());
  return table;
}

std::string THostVendorToolManager::Descriptor(const std::string& vendor) {
  return vendor + " tools";
}
// Tool paths are keyed like options, "VENDOR\nTOOL" in upper case. A vendor is present when any of
// its tools has a non-empty path; "acme" checks every key starting with "ACME\n".
bool THostVendorToolManager::Present(const std::string& vendor) {
  HostStatePtr s = State();
  const std::string prefix = UpperCase(vendor) + "\n";
  for (const auto& [key, path] : s->VendorToolPaths)
    if (key.rfind(prefix, 0) == 0 && !path.empty()) return true;
  return false;
}
// Being up to date here means only being present; Version below always answers empty.
bool THostVendorToolManager::UpToDate(const std::string& vendor) {
  return Present(vendor);
}
std::string THostVendorToolManager::ToolPath(const std::string& vendor, const std::string& tool) {
  HostStatePtr s = State();
  const auto it = s->VendorToolPaths.find(UpperCase(vendor) + "\n" + UpperCase(tool));
  return it == s->VendorToolPaths.end() ? std::string() : it->second;
}
std::string THostVendorToolManager::Version(const std::string& /*vendor*/) {
  return {};
}

const DispatchTable& THostServerModule::Table() {
  using C = THostServerModule;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::fpgaflow::GetVendorToolManager, C, GetVendorToolManager));
  static const DispatchTable table(kEntries, {"ServerModule"}, &THostObject::Table());
  return table;
}

// Only a module named FPGAFlow, in any case, has a tool manager; it is made on first request and
// reused.
DispatchPtr THostServerModule::GetVendorToolManager() {
  if (!SameText(FName, "FPGAFlow")) return nullptr;
  if (!FTools) FTools = MakeHostObject<THostVendorToolManager>(State());
  return DispatchOf(FTools);
}

// ---- messages

const DispatchTable& THostMessagesManager::Table() {
  using C = THostMessagesManager;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::messages::AddMessage, C, AddMessage),
      MORVEL_DISP(id::messages::AddMessageFromParameters, C, AddMessageFromParameters),
      MORVEL_DISP(id::messages::BeginUpdate, C, BeginUpdate),
      MORVEL_DISP(id::messages::EndUpdate, C, EndUpdate));
  static const DispatchTable table(kEntries, {"MessagesManager"}, &THostObject::Table());
  return table;
}

// Messages are kept in arrival order, and each one also goes to OnMessage.
void THostMessagesManager::AddMessage(const std::string& messageClass, const std::string& text,
                                      const std::string& source, const std::string& document,
                                      const std::string& callBackProcess,
                                      const std::string& callBackParameters, int32_t imageIndex) {
  HostStatePtr s = State();
  s->Messages.push_back(
      {messageClass, text, source, document, callBackProcess, callBackParameters, imageIndex});
  if (s->OnMessage) s->OnMessage(s->Messages.back());
}

// The message's fields come from the parameter text, and the callback parameters come separately.
void THostMessagesManager::AddMessageFromParameters(const std::string& parameters,
                                                    const std::string& callBackParameters) {
  const TParameterList list(parameters);
  MessageRecord m;
  list.GetState_ParameterAsString("Class", m.Class);
  list.GetState_ParameterAsString("Text", m.Text);
  list.GetState_ParameterAsString("Source", m.Source);
  list.GetState_ParameterAsString("Document", m.Document);
  list.GetState_ParameterAsString("CallBackProcess", m.CallBackProcess);
  list.GetState_ParameterAsInteger("ImageIndex", m.ImageIndex);
  m.CallBackParameters = callBackParameters;
  HostStatePtr s = State();
  bool replaceIfLast = false;
  bool replaceSameClass = false;
  list.GetState_ParameterAsBoolean("ReplaceLastMessageIfSameClass", replaceIfLast);
  // With either flag, the last message is replaced when it has the same class, compared without
  // case. With ReplaceLastMessageOfSameClass, the newest message of that class further back is
  // replaced instead, and otherwise the message is appended. For messages [A, B] and a new A, the
  // first flag appends it, while the second replaces the first A.
  list.GetState_ParameterAsBoolean("ReplaceLastMessageOfSameClass", replaceSameClass);
  // A replaced message is news all the same: the terminal shows it as it comes.
  if (s->OnMessage) s->OnMessage(m);
  if ((replaceIfLast || replaceSameClass) && !s->Messages.empty() &&
      SameText(s->Messages.back().Class, m.Class)) {
    s->Messages.back() = m;
    return;
  }
  if (replaceSameClass) {
    for (auto it = s->Messages.rbegin(); it != s->Messages.rend(); ++it)
      if (SameText(it->Class, m.Class)) {
        *it = m;
        return;
      }
  }
  s->Messages.push_back(std::move(m));
}

// The update depth only counts nesting; an EndUpdate without a BeginUpdate leaves it at 0.
void THostMessagesManager::BeginUpdate() {
  ++State()->MessageUpdateDepth;
}
void THostMessagesManager::EndUpdate() {
  HostStatePtr s = State();
  if (s->MessageUpdateDepth > 0) --s->MessageUpdateDepth;
}

// ---- projects and documents

const DispatchTable& THostDocument::Table() {
  using C = THostDocument;
  // A document also answers the sheet ids, so one object serves as both document and sheet.
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::document::GetFileName, C, GetFileName),
                      MORVEL_DISP(id::document::FileAboutToChange, C, FileAboutToChange),
                      MORVEL_DISP(id::document::FileChanged, C, FileChanged),
                      MORVEL_DISP(id::document::GetKind, C, GetKind),
                      MORVEL_DISP(id::document::IsUpToDate, C, IsUpToDate),
                      MORVEL_DISP(id::document::GetProject, C, GetProject),
                      MORVEL_DISP(id::sheet::GetPortCount, C, GetPortCount),
                      MORVEL_DISP(id::sheet::GetPort, C, GetPort),
                      MORVEL_DISP(id::sheet::GetComponentCount, C, GetComponentCount),
                      MORVEL_DISP(id::sheet::GetComponent, C, GetComponent),
                      MORVEL_DISP(id::sheet::GetNetCount, C, GetNetCount),
                      MORVEL_DISP(id::sheet::GetNet, C, GetNet),
                      MORVEL_DISP(id::sheet::GetNetByName, C, GetNetByName));
  static const DispatchTable table(kEntries, {"Document"}, &THostObject::Table());
  return table;
}

const DispatchTable& THostProject::Table() {
  using C = THostProject;
  // A project answers project, design and option ids; the option ids go to ReadOption, WriteOption
  // and RemoveOption.
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::project::GetFileName, C, GetFileName),
      MORVEL_DISP(id::project::GetDocumentCount, C, GetDocumentCount),
      MORVEL_DISP(id::project::GetDocument, C, GetDocument),
      MORVEL_DISP(id::project::GetUserID, C, GetUserID),
      MORVEL_DISP(id::project::GetGoverningProject, C, GetGoverningProject),
      MORVEL_DISP(id::project::GetOutputPath, C, GetOutputPath),
      MORVEL_DISP(id::project::GetSynthesizer, C, GetSynthesizer),
      MORVEL_DISP(id::document::GetKind, C, GetKind), MORVEL_DISP(id::design::Compile, C, Compile),
      MORVEL_DISP(id::design::GetTopLevelDocument, C, GetTopLevelDocument),
      MORVEL_DISP(id::design::GetConfigurationCount, C, GetConfigurationCount),
      MORVEL_DISP(id::design::GetConfiguration, C, GetConfiguration),
      MORVEL_DISP(id::design::SetCurrentConfiguration, C, SetCurrentConfiguration),
      MORVEL_DISP(id::design::GetCurrentConfiguration, C, GetCurrentConfiguration),
      MORVEL_DISP(id::design::GetComponentMappings, C, GetComponentMappings),
      MORVEL_DISP(id::options::Read, C, ReadOption),
      MORVEL_DISP(id::options::Write, C, WriteOption),
      MORVEL_DISP(id::options::Remove, C, RemoveOption));
  static const DispatchTable table(kEntries, {"Project"}, &THostObject::Table());
  return table;
}

// An index outside the document list answers null rather than throwing.
DispatchPtr THostProject::GetDocument(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= FDocuments.size()) return nullptr;
  return DispatchOf(FDocuments[static_cast<size_t>(index)]);
}

// For a file-backed project the entry is numbered from the current count before the list grows;
// with two documents it is "Document3", holding the path relative to the project folder. The
// document is linked to this project and read before it is listed. The document's open is
// announced first, then the project's change.
void THostProject::AddDocument(const std::filesystem::path& path) {
  if (FBacked)
    EditProjectFile(FPath, {{"Documents", "Document" + std::to_string(FDocuments.size() + 1),
                             ProjectRelativePath(FPath.parent_path(), path)}});
  const ComPtr<THostDocument> document = MakeHostObject<THostDocument>(State(), path);
  document->Project = this;
  document->ReadIfChanged();
  FDocuments.push_back(document);
  NotifyDocument(State(), id::notification::DocumentOpened, path, document->Kind,
                 DispatchOf(document));
  NotifyDocument(State(), id::notification::DocumentChanged, FPath, Kind,
                 DispatchPtr(AsDispatch()));
}

// Each change goes to the file at once and alone, so that changes that other processes made to
// the file meanwhile stay.
void THostProject::WriteOption(const std::string& section, const std::string& name,
                               const std::string& value) {
  // The file is edited before memory; if EditProjectFile throws, the in-memory options stay
  // unchanged.
  if (FBacked) EditProjectFile(FPath, {{OptionsSection(section), name, value}});
  Options.Write(section, name, value);
}

void THostProject::RemoveOption(const std::string& section, const std::string& name) {
  if (FBacked) EditProjectFile(FPath, {{OptionsSection(section), name, std::nullopt}});
  Options.Remove(section, name);
}

// The project is built from the parsed file. Options go straight into storage, so loading writes
// nothing back to the file. FBacked is set last; only from then on do AddDocument, WriteOption and
// RemoveOption edit the file.
ComPtr<THostProject> THostProject::Load(const HostStatePtr& state,
                                        const std::filesystem::path& file) {
  const ProjectData data = LoadProjectFile(file);
  ComPtr<THostProject> project = MakeHostObject<THostProject>(state, data.File);
  project->Synthesizer = data.Synthesizer;
  project->OutputPath = data.OutputPath;
  project->UserID = data.UserID;
  project->Kind = data.Kind;
  for (const auto& document : data.Documents) {
    project->FDocuments.push_back(MakeHostObject<THostDocument>(state, document));
    project->FDocuments.back()->Project = project.Get();
    project->FDocuments.back()->ReadIfChanged();
  }
  for (const auto& [section, name, value] : data.Options)
    project->Options.Write(section, name, value);
  for (const ProjectConfiguration& c : data.Configurations)
    project->Configurations.push_back(MakeHostObject<THostConfiguration>(state, c));
  project->ComponentLinks = data.ComponentLinks;
  project->ComponentMappings = data.ComponentMappings;
  project->FBacked = true;
  return project;
}

const DispatchTable& THostWorkspace::Table() {
  using C = THostWorkspace;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::workspace::OutputLine, C, OutputLine),
                      MORVEL_DISP(id::workspace::GetOutputPanelNumber, C, GetOutputPanelNumber),
                      MORVEL_DISP(id::workspace::GetMessagesManager, C, GetMessagesManager),
                      MORVEL_DISP(id::workspace::GetProjectByPath, C, GetProjectByPath),
                      MORVEL_DISP(id::workspace::GetProjectCount, C, GetProjectCount),
                      MORVEL_DISP(id::workspace::GetProject, C, GetProject),
                      MORVEL_DISP(id::workspace::GetFocusedProject, C, GetFocusedProject),
                      MORVEL_DISP(id::workspace::GetDocumentByPath, C, GetDocumentByPath),
                      MORVEL_DISP(id::workspace::IsInteractive, C, IsInteractive),
                      MORVEL_DISP(id::workspace::OpenProject, C, OpenProjectFile),
                      MORVEL_DISP(id::workspace::CloseProject, C, CloseProject),
                      MORVEL_DISP(id::options::Read, C, ReadOption),
                      MORVEL_DISP(id::options::Write, C, WriteOption),
                      MORVEL_DISP(id::options::Remove, C, RemoveOption));
  static const DispatchTable table(kEntries, {"Workspace"}, &THostObject::Table());
  return table;
}

// Both flags are accepted and ignored; every line is kept and passed to OnOutputLine.
void THostWorkspace::OutputLine(const std::string& text, bool /*a*/, bool /*b*/) {
  HostStatePtr s = State();
  s->OutputLines.push_back(text);
  if (s->OnOutputLine) s->OnOutputLine(text);
}

// One messages manager per workspace, made on first request.
DispatchPtr THostWorkspace::GetMessagesManager() {
  if (!FMessages) FMessages = MakeHostObject<THostMessagesManager>(State());
  return DispatchOf(FMessages);
}

namespace {
// equivalent compares the files themselves, and errors such as a missing file are swallowed into
// ec. The fallback compares normalised paths, so "a/./b.prj" and "a/b.prj" match even when neither
// file exists.
bool SamePath(const std::filesystem::path& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return a.lexically_normal() == std::filesystem::path(b).lexically_normal();
}
}  // namespace

DispatchPtr THostWorkspace::GetProjectByPath(const std::string& path) {
  for (const auto& p : FProjects)
    if (SamePath(p->Path(), path)) return DispatchOf(p);
  return nullptr;
}

DispatchPtr THostWorkspace::GetProject(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= FProjects.size()) return nullptr;
  return DispatchOf(FProjects[static_cast<size_t>(index)]);
}

// FFocused is an index into FProjects; with no projects, or one past the end, the answer is null.
DispatchPtr THostWorkspace::GetFocusedProject() {
  return FFocused < FProjects.size() ? DispatchOf(FProjects[FFocused]) : nullptr;
}

// Projects and their documents are searched in order, and the first match wins.
DispatchPtr THostWorkspace::GetDocumentByPath(const std::string& path) {
  for (const auto& p : FProjects)
    for (const auto& d : p->Documents())
      if (SamePath(d->Path(), path)) return DispatchOf(d);
  return nullptr;
}

bool THostWorkspace::IsInteractive() {
  return State()->Interactive;
}

// Workspace options live only in the host state; no file is edited.
std::string THostWorkspace::ReadOption(const std::string& section, const std::string& name,
                                       const std::string& fallback) {
  return State()->WorkspaceOptions.Read(section, name, fallback);
}
void THostWorkspace::WriteOption(const std::string& section, const std::string& name,
                                 const std::string& value) {
  State()->WorkspaceOptions.Write(section, name, value);
}
void THostWorkspace::RemoveOption(const std::string& section, const std::string& name) {
  State()->WorkspaceOptions.Remove(section, name);
}

// A project that is already open comes back as it is, with no notification and no change of focus.
// A new project is loaded, listed and focused. Its own open is announced before its documents'. A
// focus change is announced only when other projects were already open. If Load throws, nothing is
// listed.
ComPtr<THostProject> THostWorkspace::OpenProject(const std::filesystem::path& file) {
  const auto absolute = std::filesystem::absolute(file).lexically_normal();
  for (const auto& p : FProjects)
    if (SamePath(p->Path(), absolute.string())) return p;
  const HostStatePtr s = State();
  FProjects.push_back(THostProject::Load(s, absolute));
  const ComPtr<THostProject> project = FProjects.back();
  FFocused = FProjects.size() - 1;
  NotifyDocument(s, id::notification::DocumentOpened, project->Path(), project->Kind,
                 DispatchOf(project));
  for (const auto& d : project->Documents())
    NotifyDocument(s, id::notification::DocumentOpened, d->Path(), d->Kind, DispatchOf(d));
  if (FProjects.size() > 1)
    NotifyDocument(s, id::notification::FocusChanged, project->Path(), project->Kind,
                   DispatchOf(project));
  return project;
}

// Unlike OpenProject, this reads no file, checks for no duplicate and sends no notifications; it
// only lists and focuses the project.
ComPtr<THostProject> THostWorkspace::AddProject(const std::filesystem::path& path) {
  FProjects.push_back(MakeHostObject<THostProject>(State(), path));
  FFocused = FProjects.size() - 1;
  return FProjects.back();
}

bool THostWorkspace::IsOpen(const std::string& path) const {
  return std::any_of(FProjects.begin(), FProjects.end(),
                     [&](const auto& p) { return SamePath(p->Path(), path); });
}

// ---- device manager and families

const DispatchTable& THostDeviceFamily::Table() {
  using C = THostDeviceFamily;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::family::GetName, C, GetName),
                      MORVEL_DISP(id::family::HasParameter, C, HasParameter),
                      MORVEL_DISP(id::family::GetParameter, C, GetParameter));
  static const DispatchTable table(kEntries, {"DeviceFamily"}, &THostObject::Table());
  return table;
}

// Family parameters are keyed by upper-case family and parameter names, so lookups ignore case.
bool THostDeviceFamily::HasParameter(const std::string& name) {
  HostStatePtr s = State();
  const auto family = s->FamilyParameters.find(UpperCase(FName));
  return family != s->FamilyParameters.end() && family->second.count(UpperCase(name)) > 0;
}

// An unknown family or parameter answers empty text.
std::string THostDeviceFamily::GetParameter(const std::string& name) {
  HostStatePtr s = State();
  const auto family = s->FamilyParameters.find(UpperCase(FName));
  if (family == s->FamilyParameters.end()) return {};
  const auto it = family->second.find(UpperCase(name));
  return it == family->second.end() ? std::string() : it->second;
}

const DispatchTable& THostDeviceManager::Table() {
  using C = THostDeviceManager;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::devices::GetDeviceFamily, C, GetDeviceFamily),
                      MORVEL_DISP(id::devices::GetDeviceByName, C, GetDeviceByName),
                      MORVEL_DISP(id::devices::GetMappedDeviceName, C, GetMappedDeviceName),
                      MORVEL_DISP(id::devices::GetMappedLibraryName, C, GetMappedLibraryName),
                      MORVEL_DISP(id::devices::SetJTagIdMapping, C, SetJTagIdMapping),
                      MORVEL_DISP(id::devices::LibraryReferenceMatches, C, LibraryReferenceMatches),
                      MORVEL_DISP(id::devices::BrowseDevice, C, BrowseDevice));
  static const DispatchTable table(kEntries, {"DeviceManager"}, &THostObject::Table());
  return table;
}

// A mapping is keyed by the pair of identifier code and instruction length; the same code with
// another length is a different mapping.
std::string THostDeviceManager::GetMappedDeviceName(uint32_t idCode, int32_t instructionLength) {
  HostStatePtr s = State();
  const auto it = s->JTagIdMappings.find({idCode, instructionLength});
  return it == s->JTagIdMappings.end() ? std::string() : it->second.Name;
}

std::string THostDeviceManager::GetMappedLibraryName(uint32_t idCode, int32_t instructionLength) {
  HostStatePtr s = State();
  const auto it = s->JTagIdMappings.find({idCode, instructionLength});
  return it == s->JTagIdMappings.end() ? std::string() : it->second.Library;
}

// Instruction length must be positive. An empty name removes the mapping, and any other name sets
// or replaces it. Afterwards each chain position with these identifiers gets a DeviceChanged
// notification, also on removal. With positions (X,6), (Y,8), (X,6), mapping (X,6) notifies
// indices 0 and 2.
void THostDeviceManager::SetJTagIdMapping(uint32_t idCode, int32_t instructionLength,
                                          const std::string& name, const std::string& library) {
  HostStatePtr s = State();
  if (instructionLength <= 0)
    throw OleError(E_INVALIDARG, "A JTAG-identifier mapping needs an instruction length above 0");
  if (name.empty())
    s->JTagIdMappings.erase({idCode, instructionLength});
  else
    s->JTagIdMappings[{idCode, instructionLength}] = {name, library};
  // Every chain position whose device has these identifiers is now another device.
  for (size_t i = 0; i < s->ChainIdentifiers.size(); ++i)
    if (s->ChainIdentifiers[i] == std::make_pair(idCode, instructionLength))
      NotifyMorvel(s, id::notification::DeviceChanged, static_cast<int32_t>(i));
}

namespace {

// A library reference as compared: without letter case, surrounding blanks or a library
// file's extension.
std::string ReferenceStem(std::string text) {
  // The text is trimmed and upper-cased, and then cut at the last dot only when a letter follows
  // it. "  parts.lib " gives "PARTS", while "V1.2" and "ABC." stay whole.
  text = UpperCase(Trim(text));
  if (const size_t dot = text.rfind('.'); dot != std::string::npos && dot + 1 < text.size() &&
                                          std::isalpha(static_cast<unsigned char>(text[dot + 1])))
    text.resize(dot);
  return text;
}

}  // namespace

// Empty stems never match. Otherwise the stems must be equal, or the shorter must start the longer
// with exactly "N", "ES" or "ES2" left over. "AB123" matches "ab123n"; "AB123" does not match
// "AB1234".
bool THostDeviceManager::LibraryReferenceMatches(const std::string& reference,
                                                 const std::string& wanted) {
  const std::string a = ReferenceStem(reference);
  const std::string b = ReferenceStem(wanted);
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  // An ordering code with its trailing option letter (N for lead-free, ES for samples) names
  // the same device and symbol as the code without it.
  const auto& [shorter, longer] = a.size() < b.size() ? std::tie(a, b) : std::tie(b, a);
  if (longer.compare(0, shorter.size(), shorter) != 0) return false;
  const std::string tail = longer.substr(shorter.size());
  return tail == "N" || tail == "ES" || tail == "ES2";
}

// Mode may be absent or "Browse" in any case; anything else throws. The text is written to the
// output lines and also returned.
std::string THostDeviceManager::BrowseDevice(const std::string& name,
                                             const std::string& parameters) {
  HostStatePtr s = State();
  const TParameterList list(parameters);
  std::string mode;
  list.GetState_ParameterAsString("Mode", mode);
  if (!mode.empty() && !SameText(mode, "Browse"))
    throw OleError(E_INVALIDARG, "The device manager browses with Mode=Browse, not Mode=" + mode);
  const DispatchPtr device = s->DeviceByName ? s->DeviceByName(name) : nullptr;
  std::string text;
  if (!device) {
    text = "Device " + name + ": no installed plug-in knows it";
  } else {
    text = "Device " + Call(device, id::info::GetDeviceName).AsText() + ": " +
           Call(device, id::info::GetDeviceDescription).AsText() + "; package " +
           Call(device, id::info::GetPackageName).AsText() + ", " +
           std::to_string(Call(device, id::info::GetDevicePinCount).AsInt()) + " pins; library " +
           Call(device, id::info::GetLibraryName).AsText();
  }
  // The device browser is the output panel of the simulated host.
  s->OutputLines.push_back(text);
  if (s->OnOutputLine) s->OnOutputLine(text);
  return text;
}

DispatchPtr THostDeviceManager::GetDeviceFamily(const std::string& name) {
  HostStatePtr s = State();
  // Families are named with exact case, as the device-family registry names them.
  for (const auto& [key, parameters] : s->FamilyParameters) {
    (void)parameters;
    // Keys are upper case and the name is upper-cased too, so a family is found in any case; the
    // new object keeps the name as given, and each call makes a new one.
    if (key == UpperCase(name)) return DispatchOf(MakeHostObject<THostDeviceFamily>(s, name));
  }
  return nullptr;
}

DispatchPtr THostDeviceManager::GetDeviceByName(const std::string& name) {
  HostStatePtr s = State();
  return s->DeviceByName ? s->DeviceByName(name) : nullptr;
}

// ---- host devices

const DispatchTable& THostDevice::Table() {
  using C = THostDevice;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::device::GetJTagChannel, C, GetJTagChannel),
      MORVEL_DISP(id::device::GetJTagDeviceIndex, C, GetJTagDeviceIndex),
      MORVEL_DISP(id::device::ReadRegister, C, ReadRegister),
      MORVEL_DISP(id::device::WriteRegister, C, WriteRegister),
      MORVEL_DISP(id::device::BeginAccess, C, BeginAccess),
      MORVEL_DISP(id::device::EndAccess, C, EndAccess),
      MORVEL_DISP(id::device::GetDeviceName, C, GetDeviceName),
      MORVEL_DISP(id::info::GetDeviceName, C, GetDeviceName),
      MORVEL_DISP(id::info::GetDeviceDescription, C, GetDeviceDescription),
      MORVEL_DISP(id::info::GetVendorName, C, GetVendorName),
      MORVEL_DISP(id::info::GetDownloadFileExtensions, C, GetDownloadFileExtensions),
      MORVEL_DISP(id::device::ResetDevice, C, ResetDevice),
      MORVEL_DISP(id::device::GetDeviceState, C, GetDeviceState),
      MORVEL_DISP(id::device::ProgramDevice, C, ProgramDevice),
      MORVEL_DISP(id::device::GetProcessorRegister, C, GetProcessorRegister),
      MORVEL_DISP(id::device::GetDriver, C, GetDriver));
  static const DispatchTable table(kEntries, {"MorvelDevice"}, &THostObject::Table());
  return table;
}

// Width 32 or more keeps every bit; width 8 masks with 0xFF; width 0 or below masks everything to
// 0. The shift stays below 32 on every path. Each read is traced with its masked value.
uint32_t THostDevice::ReadRegister(int32_t address, int32_t width) {
  const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << std::max(width, 0)) - 1u;
  const uint32_t value = Registers[address] & mask;
  Trace.push_back({false, address, width, value});
  return value;
}

// The stored and the traced value are both masked, so a later read of the same width returns what
// the trace shows.
void THostDevice::WriteRegister(int32_t address, int32_t width, uint32_t value) {
  const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << std::max(width, 0)) - 1u;
  Registers[address] = value & mask;
  Trace.push_back({true, address, width, value & mask});
}

// With no driver, each of the info queries here answers empty text.
std::string THostDevice::GetDeviceName() {
  return FDriver ? Call(FDriver, id::info::GetDeviceName).AsText() : std::string();
}

std::string THostDevice::GetDeviceDescription() {
  return FDriver ? Call(FDriver, id::info::GetDeviceDescription).AsText() : std::string();
}

std::string THostDevice::GetVendorName() {
  return FDriver ? Call(FDriver, id::info::GetVendorName).AsText() : std::string();
}

std::string THostDevice::GetDownloadFileExtensions() {
  return FDriver ? Call(FDriver, id::info::GetDownloadFileExtensions).AsText() : std::string();
}

// With no driver, reset answers false, the state answers eDeviceState_None, and programming
// answers 0.
bool THostDevice::ResetDevice() {
  return FDriver && Call(FDriver, id::driver::ResetDevice).AsBool();
}

int32_t THostDevice::GetDeviceState() {
  return FDriver ? Call(FDriver, id::driver::GetDeviceState).AsInt() : eDeviceState_None;
}

int32_t THostDevice::ProgramDevice(const std::string& fileName) {
  return FDriver ? Call(FDriver, id::driver::ProgramDevice, fileName).AsInt() : 0;
}

// The index is checked against the driver's register count on every call, and each call makes a
// new register object.
DispatchPtr THostDevice::GetProcessorRegister(int32_t index) {
  if (!FDriver || index < 0 ||
      index >= Call(FDriver, id::driver::GetProcessorRegisterCount).AsInt())
    return nullptr;
  return DispatchOf(MakeHostObject<THostProcessorRegister>(State(), FDriver, index));
}

const DispatchTable& THostProcessorRegister::Table() {
  using C = THostProcessorRegister;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::processorregister::GetValue, C, GetValue),
                      MORVEL_DISP(id::processorregister::SetValue, C, SetValue));
  static const DispatchTable table(kEntries, {"ProcessorRegister"}, &THostObject::Table());
  return table;
}

// The driver's unsigned value is reinterpreted as signed, so 0xFFFFFFFF reads as −1.
int32_t THostProcessorRegister::GetValue() {
  return static_cast<int32_t>(
      Call(FDriver, id::driver::GetProcessorRegisterValue, FIndex).AsUInt());
}

void THostProcessorRegister::SetValue(int32_t value) {
  Call(FDriver, id::driver::SetProcessorRegisterValue, FIndex, value);
}

const DispatchTable& THostWorkbench::Table() {
  using C = THostWorkbench;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::workbench::GetCoreForDevice, C, GetCoreForDevice));
  static const DispatchTable table(kEntries, {"MorvelWorkspace"}, &THostObject::Table());
  return table;
}

// ---- VHDL synthesis service

const DispatchTable& THostVHDLSynthesizer::Table() {
  using C = THostVHDLSynthesizer;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::synthesizer::GetProjectSynthesizer, C, GetProjectSynthesizer));
  static const DispatchTable table(kEntries, {"VHDLSynthesizer"}, &THostObject::Table());
  return table;
}

// A null project throws E_INVALIDARG.
std::string THostVHDLSynthesizer::GetProjectSynthesizer(const DispatchPtr& project) {
  if (!project) throw OleError(E_INVALIDARG, "GetProjectSynthesizer needs a project");
  // The project object is the workspace's own; it knows what its project file chose.
  return Call(project, id::project::GetSynthesizer).AsText();
}

// ---- run display

const DispatchTable& THostFlowRunner::Table() {
  using C = THostFlowRunner;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::runner::RunStarted, C, RunStarted),
                      MORVEL_DISP(id::runner::StageStarted, C, StageStarted),
                      MORVEL_DISP(id::runner::AddSummaryItem, C, AddSummaryItem),
                      MORVEL_DISP(id::runner::RunFinished, C, RunFinished));
  static const DispatchTable table(kEntries, {"ProcessFlowRunner"}, &THostObject::Table());
  return table;
}

// The stored copy has its stage cleared, but OnFlowEvent still receives the event with its stage.
void THostFlowRunner::Record(const FlowEvent& event) {
  HostStatePtr s = State();
  // The record keeps no reference to the stage: stages go with their plug-in, before the
  // host's state.
  s->FlowEvents.push_back(event);
  s->FlowEvents.back().StageObject = nullptr;
  if (s->OnFlowEvent) s->OnFlowEvent(event);
}

void THostFlowRunner::RunStarted() {
  Record({FlowEvent::RunStarted, {}, {}, {}, {}, {}, {}});
}

// A null stage is recorded with an empty name.
void THostFlowRunner::StageStarted(const DispatchPtr& stage) {
  const std::string name = stage ? Call(stage, id::flow::StageName).AsText() : std::string();
  Record({FlowEvent::StageStarted, name, {}, {}, {}, {}, stage});
}

void THostFlowRunner::AddSummaryItem(const std::string& category, const std::string& item,
                                     const std::string& value, const std::string& source) {
  Record({FlowEvent::SummaryItem, {}, category, item, value, source, {}});
}

void THostFlowRunner::RunFinished() {
  Record({FlowEvent::RunFinished, {}, {}, {}, {}, {}, {}});
}

// ---- client

THostClient::THostClient(const HostStatePtr& state)
    : THostObject(state),
      FClientAPI(MakeHostObject<THostClientAPI>(state)),
      FRegistry(MakeHostObject<THostPluginRegistry>(state)),
      FGUI(MakeHostObject<THostGUIManager>(state)),
      FTimers(MakeHostObject<THostTimerManager>(state)),
      FLauncher(MakeHostObject<THostProcessLauncher>(state)) {}

const DispatchTable& THostClient::Table() {
  using C = THostClient;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::client::GetGUIManager, C, GetGUIManager),
      MORVEL_DISP(id::client::GetServerModule, C, GetServerModule),
      MORVEL_DISP(id::client::RegisterNotificationHandler, C, RegisterNotificationHandler),
      MORVEL_DISP(id::client::UnregisterNotificationHandler, C, UnregisterNotificationHandler),
      MORVEL_DISP(id::client::GetTimerManager, C, GetTimerManager),
      MORVEL_DISP(id::client::GetProcessLauncher, C, GetProcessLauncher),
      MORVEL_DISP(id::client::GetInstallationFolder, C, GetInstallationFolder),
      MORVEL_DISP(id::client::GetClientAPI, C, GetClientAPI),
      MORVEL_DISP(id::client::GetPluginRegistry, C, GetPluginRegistry),
      MORVEL_DISP(id::client::AddServerView, C, AddServerView),
      MORVEL_DISP(id::client::GetServerView, C, GetServerView),
      MORVEL_DISP(id::client::RemoveServerView, C, RemoveServerView));
  static const DispatchTable table(kEntries, {"Client"}, &THostObject::Table());
  return table;
}

// "Sch" and "PCB", in any case, are recorded as started and made once. "PCB" also needs a
// workspace; until one exists it answers null, though it is still recorded as started. FPGAFlow is
// cached under its upper-case name. Any other name answers null and is not recorded.
DispatchPtr THostClient::GetServerModule(const std::string& name) {
  // The servers of the simulated host: the FPGA flow, the schematic server ("Sch") and the PCB
  // server ("PCB"). Asking for one starts it.
  HostStatePtr s = State();
  if (SameText(name, "Sch") || SameText(name, "PCB")) {
    s->StartedServers.insert(UpperCase(name));
    if (SameText(name, "Sch")) {
      if (!FSch) FSch = MakeSchServer(s, s->Libraries);
      return FSch;
    }
    if (!FPcb && FWorkspace) FPcb = MakePcbServer(s, FWorkspace);
    return FPcb;
  }
  if (!SameText(name, "FPGAFlow")) return nullptr;
  s->StartedServers.insert(UpperCase(name));
  ComPtr<THostServerModule>& server = FServers[UpperCase(name)];
  if (!server) server = MakeHostObject<THostServerModule>(s, name);
  return DispatchOf(server);
}

// Null handlers are ignored, but duplicates are not: a handler registered twice is called twice
// per notification, and one Unregister removes every entry for it.
void THostClient::RegisterNotificationHandler(DispatchPtr handler) {
  if (handler) State()->NotificationHandlers.push_back(std::move(handler));
}

void THostClient::UnregisterNotificationHandler(DispatchPtr handler) {
  HostStatePtr s = State();
  std::erase_if(s->NotificationHandlers,
                [&](const DispatchPtr& h) { return h.Get() == handler.Get(); });
}

// Passing a view that is already listed does nothing. A new view must offer the ServerView service
// and have a non-empty name that no listed view has, compared without case. A panel is docked only
// after it is listed. If docking throws, the view is taken off the list again and the exception
// passes on.
void THostClient::AddServerView(DispatchPtr view) {
  if (!view) throw OleError(E_INVALIDARG, "AddServerView needs a view");
  HostStatePtr s = State();
  for (const ServerViewRecord& r : s->ServerViews)
    if (r.View.Get() == view.Get()) return;
  if (!morvel::SupportsService(view.Get(), "ServerView"))
    throw OleError(E_INVALIDARG, "AddServerView was given an object that is no server view");
  const std::string name = Call(view, id::serverview::GetViewName).AsText();
  if (name.empty()) throw OleError(E_INVALIDARG, "A server view needs a name");
  if (GetServerView(name))
    throw OleError(E_INVALIDARG, "There is a server view named " + name + " already");
  const bool panel = Call(view, id::serverview::IsPanel).AsBool();
  s->ServerViews.push_back({name, view, panel});
  if (!panel || !s->Windows) return;
  try {
    s->Windows->Dock(name, view);
  } catch (...) {
    std::erase_if(s->ServerViews, [&](const ServerViewRecord& r) { return r.View == view; });
    throw;
  }
}

// Names compare without case, and the first listed view with the name wins.
DispatchPtr THostClient::GetServerView(const std::string& name) {
  for (const ServerViewRecord& r : State()->ServerViews)
    if (SameText(r.Name, name)) return r.View;
  return nullptr;
}

// A null or unlisted view is ignored. Views that are not panels, or a host without windows, need
// only the removal from the list. A failed undock is reported as a host message and does not
// throw.
void THostClient::RemoveServerView(DispatchPtr view) {
  HostStatePtr s = State();
  const auto it = std::find_if(s->ServerViews.begin(), s->ServerViews.end(),
                               [&](const ServerViewRecord& r) { return r.View == view; });
  if (!view || it == s->ServerViews.end()) return;
  // Out of the list first: the view's own code may call back while it is undocked.
  const ServerViewRecord record = std::move(*it);
  s->ServerViews.erase(it);
  if (!record.Panel || !s->Windows) return;
  try {
    s->Windows->Undock(record.View);
  } catch (const std::exception& e) {
    // The host lets go of the view all the same.
    ReportHostMessage(*s, "Server view " + record.Name + " could not be detached: " + e.what());
  }
}

// Same answer as the client API's application folder, with a trailing delimiter.
std::string THostClient::GetInstallationFolder() {
  return IncludeTrailingPathDelimiter(State()->InstallFolder.string());
}

}  // namespace morvel::host
