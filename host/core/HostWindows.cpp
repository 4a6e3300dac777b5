// The host's own windows and the holders of the plug-in's forms inside them.
#include "core/HostWindows.h"

#include <algorithm>
#include <cstring>

#include "sdk/Controls.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {

// Every host window is made with this one class, so WindowProc handles the main window, rack,
// slots, panels and status bar alike.
constexpr const char16_t* kHostWindowClass = u"MorvelHostWindow";

// The host program's module, as its window class is registered for.
char gHostModuleTag;
// The address of a file-local variable serves as the module handle; the same value goes to
// RegisterClassW and to each CreateWindowExW, so creation finds the class registered here.
HINSTANCE HostInstance() {
  return &gHostModuleTag;
}

// Reads only the window's own WS_VISIBLE bit, not whether its parents are shown, so a panel counts
// as visible and keeps its place in the layout even while the main window is hidden.
bool OwnStyleVisible(HWND window) {
  return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

// ---- holders

const DispatchTable& THostFormHolder::Table() {
  using C = THostFormHolder;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(dispid::holder::GetHandle, C, GetHandle),
                      MORVEL_DISP(dispid::holder::SetDialogHandle, C, SetDialogHandle),
                      MORVEL_DISP(dispid::holder::CaptionChanged, C, CaptionChanged));
  static const DispatchTable table(kEntries, {"ExternalFormHolder"}, &THostObject::Table());
  return table;
}

int64_t THostFormHolder::GetHandle() {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(Window()));
}

void THostFormHolder::SetDialogHandle(int64_t handle) {
  State()->DialogHandle = handle;
}

// ---- windows

HostWindows::HostWindows(const HostStatePtr& state) : FState(state) {
  // A function-local static registers the class once per process and later HostWindows objects
  // reuse it; the result is not checked, so a failed registration shows only as null windows from
  // Create.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = HostInstance();
    wc.lpszClassName = kHostWindowClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  FMain = Create(Kind::Main, "Morvel Host", nullptr,
                 WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE);
  FRack = Create(Kind::Rack, "Instrument Rack", FMain, WS_CHILD | WS_VISIBLE);
  FMainHolder = MakeHostObject<THostFormHolder>(state, FMain);
  SetActiveWindow(FMain);
  // This also runs Layout, so the rack gets its size only here; until then every window keeps the
  // zero size Create gave it.
  FitToPrimaryMonitor();
}

void HostWindows::FitToPrimaryMonitor() {
  MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
  // A null window with MONITOR_DEFAULTTOPRIMARY selects the primary monitor; if the query fails
  // the main window keeps its size and Layout still runs. A monitor rectangle of (0, 0, 1920,
  // 1080) moves the window to 0, 0 at 1920 x 1080.
  if (GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &monitor) != 0)
    MoveWindow(FMain, monitor.rcMonitor.left, monitor.rcMonitor.top,
               monitor.rcMonitor.right - monitor.rcMonitor.left,
               monitor.rcMonitor.bottom - monitor.rcMonitor.top, 1);
  Layout();
}

HostWindows::~HostWindows() {
  // Views are let go before any window is destroyed, so WM_SIZE during teardown finds no docked
  // view to size.
  for (auto& panel : FPanels) panel->Docked = nullptr;
  // FMain is cleared before DestroyWindow, so WM_SIZE sent during teardown takes no window for the
  // main one and Layout returns at once.
  const HWND main = std::exchange(FMain, nullptr);
  FRack = nullptr;
  FStatusBar = nullptr;
  // Destroying the main window destroys its child windows too; the entries are freed only
  // afterwards, so messages sent while the windows go can still find them.
  DestroyWindow(main);
  FSlots.clear();
  FPanels.clear();
}

HWND HostWindows::Create(Kind what, const std::string& caption, HWND parent, DWORD style) {
  const std::u16string text = Utf8ToUtf16(caption);
  const HWND window = CreateWindowExW(0, kHostWindowClass, text.c_str(), style, 0, 0, 0, 0, parent,
                                      nullptr, HostInstance(), this);
  // The Kind is kept in the window's id, so Describe learns a window's role from the handle alone,
  // also for windows without an entry.
  if (window != nullptr) SetWindowLongPtrW(window, GWLP_ID, static_cast<LONG_PTR>(what));
  return window;
}

// Only slots and panels have entries; the main window, rack and status bar give null.
HostWindows::Entry* HostWindows::Find(HWND window) {
  for (auto* list : {&FSlots, &FPanels})
    for (auto& entry : *list)
      if (entry->Window == window) return entry.get();
  return nullptr;
}

// Names compare without regard to case, so "Pins" and "PINS" are the same panel.
HostWindows::Entry* HostWindows::FindPanelEntry(const std::string& name) {
  for (auto& panel : FPanels)
    if (SameText(panel->Name, name)) return panel.get();
  return nullptr;
}

const HostWindows::Entry* HostWindows::FindPanelEntry(const std::string& name) const {
  for (const auto& panel : FPanels)
    if (SameText(panel->Name, name)) return panel.get();
  return nullptr;
}

void HostWindows::SetRackSlots(size_t count) {
  // Shrinking destroys the last slots' windows first; a holder the plug-in still keeps then
  // answers 0 for its handle.
  while (FSlots.size() > count) {
    DestroyWindow(FSlots.back()->Window);
    FSlots.pop_back();
  }
  // Growing appends; going from 1 slot to 3 adds the captions "Chain position 2" and "Chain
  // position 3".
  while (FSlots.size() < count) {
    auto slot = std::make_unique<Entry>();
    slot->What = Kind::Slot;
    // Positions are shown to the user counted from 1.
    slot->Window = Create(Kind::Slot, "Chain position " + std::to_string(FSlots.size() + 1), FRack,
                          WS_CHILD | WS_VISIBLE);
    slot->Holder = MakeHostObject<THostFormHolder>(FState.lock(), slot->Window);
    FSlots.push_back(std::move(slot));
  }
  Layout();
}

ComPtr<THostFormHolder> HostWindows::RackSlot(size_t index) const {
  return index < FSlots.size() ? FSlots[index]->Holder : nullptr;
}

// An existing panel is returned as it is, keeping the spelling it was first named with.
ComPtr<THostFormHolder> HostWindows::Panel(const std::string& name) {
  if (Entry* existing = FindPanelEntry(name)) return existing->Holder;
  auto panel = std::make_unique<Entry>();
  panel->What = Kind::Panel;
  panel->Name = name;
  // Without WS_VISIBLE the panel starts hidden, at the Entry's default 320 x 480.
  panel->Window = Create(Kind::Panel, name, FMain, WS_CHILD);
  panel->Holder = MakeHostObject<THostFormHolder>(FState.lock(), panel->Window);
  FPanels.push_back(std::move(panel));
  Layout();
  return FPanels.back()->Holder;
}

ComPtr<THostFormHolder> HostWindows::FindPanel(const std::string& name) const {
  const Entry* panel = FindPanelEntry(name);
  return panel != nullptr ? panel->Holder : nullptr;
}

void HostWindows::HidePanels() {
  // ShowPanel calls Panel with a name that already exists, so FPanels does not grow while it is
  // iterated.
  for (const auto& panel : FPanels) ShowPanel(panel->Name, false);
}

void HostWindows::ShowPanel(const std::string& name, bool visible) {
  // Makes the panel if the name is new, so showing or hiding an unknown name creates it.
  Panel(name);
  ShowWindow(FindPanelEntry(name)->Window, visible ? SW_SHOWNA : SW_HIDE);
  Layout();
}

void HostWindows::SetPanelSize(const std::string& name, int32_t width, int32_t height) {
  Panel(name);
  RECT main{};
  GetClientRect(FMain, &main);
  Entry* panel = FindPanelEntry(name);
  // Clamped against the main client area as it is now: with a 1600 x 900 client, 2000 x -5 is
  // stored as 1600 x 0. Layout limits the width again should the main window shrink.
  panel->Width = std::clamp(width, 0, static_cast<int32_t>(main.right));
  panel->Height = std::clamp(height, 0, static_cast<int32_t>(main.bottom));
  Layout();
}

std::pair<int32_t, int32_t> HostWindows::PanelSize(const std::string& name) const {
  const Entry* panel = FindPanelEntry(name);
  return panel != nullptr ? std::pair{panel->Width, panel->Height} : std::pair{0, 0};
}

bool HostWindows::PanelVisible(const std::string& name) const {
  const Entry* panel = FindPanelEntry(name);
  return panel != nullptr && OwnStyleVisible(panel->Window);
}

void HostWindows::SetPanelAtBottom(const std::string& name, bool bottom) {
  Panel(name);
  FindPanelEntry(name)->Bottom = bottom;
  Layout();
}

ComPtr<THostFormHolder> HostWindows::StatusBar() {
  if (!FStatusHolder) {
    FStatusBar = Create(Kind::StatusBar, "Status Bar", FMain, WS_CHILD | WS_VISIBLE);
    FStatusHolder = MakeHostObject<THostFormHolder>(FState.lock(), FStatusBar);
    Layout();
  }
  return FStatusHolder;
}

void HostWindows::Layout() {
  // MoveWindow here sends WM_SIZE, whose handling can call back into Layout; the flag stops that
  // nesting, and the window check makes Layout do nothing before the main window exists or after
  // it is gone.
  if (FLayingOut || IsWindow(FMain) == 0) return;
  FLayingOut = true;
  // The flag is reset by a destructor so an exception inside does not leave Layout switched off.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FLayingOut};
  RECT main{};
  GetClientRect(FMain, &main);
  int32_t bottom = main.bottom;
  if (FStatusBar != nullptr && OwnStyleVisible(FStatusBar)) {
    bottom = std::max<int32_t>(0, bottom - kStatusBarHeight);
    MoveWindow(FStatusBar, 0, bottom, main.right, kStatusBarHeight, 1);
  }
  // The bottom band is as high as the tallest visible bottom panel, capped at the height left:
  // panels of 200 and 300 in 876 give a band of 300 and leave 576 above it.
  int32_t band = 0;
  for (auto& panel : FPanels)
    if (panel->Bottom && OwnStyleVisible(panel->Window))
      band = std::max(band, std::min(panel->Height, bottom));
  bottom -= band;
  int32_t dock = 0;
  int32_t top = 0;
  int32_t left = 0;
  for (auto& panel : FPanels) {
    const int32_t width = std::min(panel->Width, static_cast<int32_t>(main.right));
    if (!OwnStyleVisible(panel->Window)) {
      // A hidden panel keeps its place and takes its size, for when it shows again.
      SetWindowPos(panel->Window, nullptr, 0, 0, width, panel->Height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    if (panel->Bottom) {
      MoveWindow(panel->Window, left, bottom, width, band, 1);
      left += width;
      continue;
    }
    // Right panels stack downward from the top at the right edge with uncapped heights; the widest
    // of them sets how much width the rack loses.
    MoveWindow(panel->Window, main.right - width, top, width, panel->Height, 1);
    top += panel->Height;
    dock = std::max(dock, width);
  }
  // The rack fills the rest at the left above the band: with a 1600 client and right panels 320
  // and 400 wide it is 1200 wide.
  MoveWindow(FRack, 0, 0, std::max<int32_t>(0, main.right - dock), bottom, 1);
  // Slots keep a fixed size whatever the rack's: slot i sits at y = i x 120.
  for (size_t i = 0; i < FSlots.size(); ++i)
    MoveWindow(FSlots[i]->Window, 0, static_cast<int32_t>(i) * kRackSlotHeight,
               kRackInstrumentWidth, kRackSlotHeight, 1);
}

void HostWindows::Dock(const std::string& name, const DispatchPtr& view) {
  const ComPtr<THostFormHolder> holder = Panel(name);
  Entry* panel = FindPanelEntry(name);
  // A different view already in the panel is undocked first; docking the same view again skips
  // this.
  if (panel->Docked && panel->Docked != view) Undock(DispatchPtr(panel->Docked));
  panel->Docked = view;
  try {
    Call(view, dispid::externalform::SetParentWindow, DispatchOf(holder));
    // The panel is shown and laid out before its client size is read, so the view gets the placed
    // size, not zero.
    ShowPanel(name, true);
    RECT client{};
    GetClientRect(panel->Window, &client);
    Call(view, dispid::externalform::SetBounds, 0, 0, static_cast<int32_t>(client.right),
         static_cast<int32_t>(client.bottom));
    Call(view, dispid::externalform::AttachToParent);
  } catch (...) {
    panel->Docked = nullptr;
    ShowPanel(name, false);
    throw;
  }
}

void HostWindows::Undock(const DispatchPtr& view) {
  for (auto& panel : FPanels) {
    // A null view matches no panel; views compare by pointer identity, and only the first panel
    // holding the view is undocked.
    if (!view || panel->Docked.Get() != view.Get()) continue;
    // The panel is emptied and hidden before the view is called, so a throw from the view leaves
    // the host's side already undocked.
    panel->Docked = nullptr;
    ShowWindow(panel->Window, SW_HIDE);
    Layout();
    Call(view, dispid::externalform::SetParentWindow, DispatchPtr());
    return;
  }
}

void HostWindows::SizeDocked(Entry& entry) {
  // A copy keeps the view alive for the call even if the call undocks it and clears the entry's
  // reference.
  const DispatchPtr view = entry.Docked;
  if (!view) return;
  RECT client{};
  GetClientRect(entry.Window, &client);
  try {
    Call(view, dispid::externalform::SetBounds, 0, 0, static_cast<int32_t>(client.right),
         static_cast<int32_t>(client.bottom));
  } catch (const std::exception& e) {
    Report("The view in panel " + entry.Name + " could not be sized: " + e.what());
  }
}

void HostWindows::Report(const std::string& text) {
  if (const HostStatePtr state = FState.lock()) ReportHostMessage(*state, text);
}

std::string HostWindows::Describe(HWND window) {
  TDescription d;
  switch (static_cast<Kind>(GetWindowLongPtrW(window, GWLP_ID))) {
    case Kind::Main:
      d.Add("class", "THostMainWindow");
      d.Add("role", "main");
      break;
    case Kind::Rack:
      d.Add("class", "TInstrumentRack");
      d.Add("role", "rack");
      break;
    case Kind::Slot:
      d.Add("class", "TRackSlot");
      d.Add("role", "slot");
      break;
    case Kind::StatusBar:
      d.Add("class", "THostStatusBar");
      d.Add("role", "statusbar");
      break;
    case Kind::Panel:
      d.Add("class", "TDockingPanel");
      d.Add("role", "panel");
      if (const Entry* entry = Find(window)) d.Add("name", entry->Name);
      break;
  }
  d.Add("caption", WindowText(window));
  d.Add("visible", OwnStyleVisible(window));
  d.Add("enabled", IsWindowEnabled(window) != 0);
  RECT r{};
  GetClientRect(window, &r);
  d.AddRaw("size", "[" + std::to_string(r.right) + "," + std::to_string(r.bottom) + "]");
  return d.Text();
}

LRESULT HostWindows::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    return 1;
  }
  auto* self = reinterpret_cast<HostWindows*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_MORVEL_DESCRIBE: {
      const std::string text = self->Describe(hwnd);
      // wParam is the buffer size including the terminator; the copy is cut to fit and always
      // terminated, and the full length is returned: a 50-character text in a 20-byte buffer
      // copies 19 characters plus '\0' and returns 50.
      if (lParam != 0 && wParam > 0) {
        const size_t n = std::min<size_t>(text.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case WM_SIZE:
      if (hwnd == self->FMain) self->Layout();
      // A slot or panel resizes its docked view; slots hold none, so for them nothing happens.
      if (Entry* entry = self->Find(hwnd)) self->SizeDocked(*entry);
      return 0;
    // Returning 0 without DefWindowProcW means WM_CLOSE never destroys a host window.
    case WM_CLOSE:
      // Closing a docking panel hides it; the main window, the rack and its slots stay.
      if (Entry* entry = self->Find(hwnd); entry != nullptr && entry->What == Kind::Panel)
        self->ShowPanel(entry->Name, false);
      return 0;
    case WM_ERASEBKGND: return 1;
    // Clearing the user data sends later messages for this window to the default procedure.
    case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace morvel::host
