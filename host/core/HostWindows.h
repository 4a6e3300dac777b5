// The host's own windows in the shared window system: the main window (owner of every dialog),
// the instrument rack with a slot per chain position, and the docking panels; and the holder
// objects through which a plug-in's external forms live inside them.
//
// Layout (the host's choice): the main window covers the primary monitor. The status bar, once
// asked for, runs along its bottom edge. Visible docking panels dock at its right edge, one below
// the other in the order they were first named, each at its own size (320 x 480 until the
// plug-in sets one; at most the main window's); panels put at the bottom edge lie side by side
// above the status bar, the band as high as the highest. The rack takes the rest at the left;
// its slots lie one below the other, each as wide as a rack instrument (724) and kRackSlotHeight
// high.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/HostObjects.h"
#include "core/HostState.h"
#include "windowing/Windows.h"

namespace morvel::host {

inline constexpr int32_t kRackInstrumentWidth = 724;
inline constexpr int32_t kRackSlotHeight = 120;
inline constexpr int32_t kDefaultPanelWidth = 320;
inline constexpr int32_t kDefaultPanelHeight = 480;
inline constexpr int32_t kStatusBarHeight = 24;

// An external-form holder around one host window. The plug-in may keep it longer than the
// window lives; it answers 0 for its window then.
class THostFormHolder : public THostObject {
 public:
  THostFormHolder(const HostStatePtr& state, HWND window) : THostObject(state), FWindow(window) {}
  int64_t GetHandle();
  void SetDialogHandle(int64_t handle);
  void CaptionChanged() { ++FCaptionChanges; }
  HWND Window() const { return IsWindow(FWindow) != 0 ? FWindow : nullptr; }
  int32_t CaptionChanges() const { return FCaptionChanges; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  HWND FWindow;
  int32_t FCaptionChanges = 0;
};

class HostWindows {
 public:
  // Creates the main window on the primary monitor, with the rack inside it, and makes the
  // main window the active one.
  explicit HostWindows(const HostStatePtr& state);
  // Destroys every host window, and with them the windows of plug-in forms inside.
  ~HostWindows();
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;

  HWND MainWindow() const { return FMain; }
  HWND Rack() const { return FRack; }
  // The holder of the main window: the owner of the host's dialogs.
  const ComPtr<THostFormHolder>& DialogOwner() const { return FMainHolder; }

  // One slot per chain position; slots beyond the count go with their windows.
  void SetRackSlots(size_t count);
  size_t RackSlotCount() const { return FSlots.size(); }
  // Null beyond the chain.
  ComPtr<THostFormHolder> RackSlot(size_t index) const;

  // A docking panel by name (without regard to case), made hidden on first use.
  ComPtr<THostFormHolder> Panel(const std::string& name);
  // Null for a name never used.
  ComPtr<THostFormHolder> FindPanel(const std::string& name) const;
  void ShowPanel(const std::string& name, bool visible);
  // Hides every docking panel: a screen that starts with only the rack showing.
  void HidePanels();
  // Negative sizes are 0; sizes beyond the main window's are held to it.
  void SetPanelSize(const std::string& name, int32_t width, int32_t height);
  // (0, 0) for a panel never named.
  std::pair<int32_t, int32_t> PanelSize(const std::string& name) const;
  bool PanelVisible(const std::string& name) const;
  // A panel docks at the bottom edge instead of the right one.
  void SetPanelAtBottom(const std::string& name, bool bottom);

  // The status bar's window, made on first use.
  ComPtr<THostFormHolder> StatusBar();

  // A panel view goes into its panel: the panel becomes its holder, the view is sized to the
  // panel and attached, and the panel shows. Undocking gives it a null holder (which detaches
  // and hides it) and hides the panel.
  void Dock(const std::string& name, const DispatchPtr& view);
  void Undock(const DispatchPtr& view);

  // A person at a screen answers the host's dialogs: they show and wait for the answer. Without
  // one they answer at once as the command line does.
  void SetPersonAtScreen(bool present) { FPersonAtScreen = present; }
  bool PersonAtScreen() const { return FPersonAtScreen; }
  // The folders the file chooser may browse, besides the open projects' own.
  void SetBrowsableFolders(std::vector<std::filesystem::path> folders) {
    FBrowsable = std::move(folders);
  }
  const std::vector<std::filesystem::path>& BrowsableFolders() const { return FBrowsable; }

  // Places the rack, its slots and the visible panels in the main window.
  void Layout();
  // The main window covers the primary monitor.
  void FitToPrimaryMonitor();

 private:
  enum class Kind { Main, Rack, Slot, Panel, StatusBar };
  struct Entry {
    Kind What = Kind::Panel;
    HWND Window = nullptr;
    std::string Name;  // a panel's
    ComPtr<THostFormHolder> Holder;
    DispatchPtr Docked;  // the view inside a panel
    int32_t Width = kDefaultPanelWidth;
    int32_t Height = kDefaultPanelHeight;
    bool Bottom = false;
  };
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND Create(Kind what, const std::string& caption, HWND parent, DWORD style);
  Entry* Find(HWND window);
  Entry* FindPanelEntry(const std::string& name);
  const Entry* FindPanelEntry(const std::string& name) const;
  std::string Describe(HWND window);
  void SizeDocked(Entry& entry);
  void Report(const std::string& text);

  std::weak_ptr<HostState> FState;
  HWND FMain = nullptr;
  HWND FRack = nullptr;
  ComPtr<THostFormHolder> FMainHolder;
  HWND FStatusBar = nullptr;
  ComPtr<THostFormHolder> FStatusHolder;
  // Entries keep their address: a window procedure may call out while holding one.
  std::vector<std::unique_ptr<Entry>> FSlots;
  std::vector<std::unique_ptr<Entry>> FPanels;  // in the order they were first named
  bool FLayingOut = false;
  bool FPersonAtScreen = false;
  std::vector<std::filesystem::path> FBrowsable;
};

}  // namespace morvel::host
