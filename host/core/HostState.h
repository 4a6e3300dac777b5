// The simulated host's inner state: what a real host keeps in its panels, status bar, option
// storage and dialogs, held in memory so that tests can inspect it and the command line can
// print it. Host objects share it, so an object the plug-in still holds stays valid.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/ComPtr.h"

namespace morvel::host {

class HostWindows;
class LibraryCache;

struct MessageRecord {
  std::string Class;
  std::string Text;
  std::string Source;
  std::string Document;
  std::string CallBackProcess;
  std::string CallBackParameters;
  int32_t ImageIndex = 0;
};

// A file-open dialog, recorded beside the message dialogs (whose types are dispid::dialog's).
inline constexpr int32_t kFileOpenDialog = 100;

struct DialogRecord {
  int32_t Type = 0;  // dispid::dialog, or kFileOpenDialog
  std::string Caption;
  std::string Text;  // of a file-open dialog: its request and answer in words
  // A file-open dialog's request ("Name|mask|Name|mask", the selected one from 1) and the file
  // it answered, empty when cancelled.
  std::string Filter;
  int32_t FilterIndex = 0;
  std::string Answer;
};

struct ProcessRecord {
  std::string Name;
  std::string Parameters;
};

struct StatusCommand {
  int32_t Pane = 0;
  std::string Text;
};

// What the run display saw: a run starting or finishing, a stage starting, a summary item.
struct FlowEvent {
  enum Kind { RunStarted, StageStarted, SummaryItem, RunFinished } What = RunStarted;
  std::string Stage;     // the stage's name, for StageStarted
  std::string Category;  // the four texts of a summary item
  std::string Item;
  std::string Value;
  std::string Source;
  DispatchPtr StageObject;  // the stage itself, for StageStarted, while the event is handled
};

// A view the plug-in handed to the client (AddServerView), docked when it is a panel.
struct ServerViewRecord {
  std::string Name;
  DispatchPtr View;
  bool Panel = false;
};

// A key the host took as one of its shortcuts, and the command it stands for.
struct ShortcutRecord {
  std::string Keys;  // "Ctrl+R"
  std::string Command;
};

struct RegistryItem {
  std::filesystem::path Folder;
  std::string File;
  bool Disabled = false;
};

struct TimerRecord {
  int32_t Id = 0;
  DispatchPtr Handler;
  int32_t IntervalMs = 0;
  bool Enabled = false;
  uint64_t Due = 0;  // tick count of the one clock (sdk/Clock.h), which tests can set
};

// Option storage: section and name (compared without regard to case) to value; the names keep
// the case they were first written with.
class OptionStorage {
 public:
  struct Entry {
    std::string Section;
    std::string Name;
    std::string Value;
  };
  std::string Read(const std::string& section, const std::string& name,
                   const std::string& fallback) const;
  void Write(const std::string& section, const std::string& name, const std::string& value);
  void Remove(const std::string& section, const std::string& name);
  const std::map<std::string, Entry>& Entries() const { return FEntries; }

 private:
  static std::string Key(const std::string& section, const std::string& name);
  std::map<std::string, Entry> FEntries;  // "SECTION\nNAME" -> entry
};

// The JTAG chain position of a host device, as the host models it until a channel exists.
struct RegisterAccess {
  bool Write = false;
  int32_t Address = 0;
  int32_t Width = 0;
  uint32_t Value = 0;
};

// A notification the host sent, as it is kept for inspection.
struct NotificationRecord {
  std::string Kind;
  int32_t Code = 0;
  std::string DocumentPath;
  std::string DocumentKind;
  int32_t DeviceIndex = -1;
};

// What the JTAG-identifier mapping names for a generic device.
struct JTagIdMapping {
  std::string Name;
  std::string Library;
};

// A device's package and its pin numbers (upper-cased), as its driver answers them.
struct DevicePinSet {
  std::string Package;
  std::set<std::string> Pins;
};

struct HostState {
  std::filesystem::path InstallFolder;
  bool Interactive = false;  // a user is at the screen (dialogs would block)

  std::vector<RegistryItem> Registry;
  std::vector<std::string> OutputLines;
  std::vector<MessageRecord> Messages;
  int32_t MessageUpdateDepth = 0;
  std::map<int32_t, std::string> StatusBar;
  std::vector<StatusCommand> ProgressCommands;
  std::vector<DialogRecord> Dialogs;
  std::vector<ProcessRecord> Processes;
  std::vector<int32_t> Cursors;
  OptionStorage WorkspaceOptions;
  std::map<std::string, std::map<std::string, std::string>> FamilyParameters;
  std::map<std::string, std::string> VendorToolPaths;  // "VENDOR\nTOOL" -> path
  // One turn of the host's event loop, for plug-ins that wait on a tool or run a modal form;
  // true when the turn delivered anything.
  std::function<bool()> PumpMessages;
  // The file the file-open dialog answers: a user's choice made before the dialog appears (the
  // command line's --choose); without one the dialog is cancelled.
  std::optional<std::string> ChosenFile;

  std::vector<TimerRecord> Timers;
  int32_t NextTimerId = 1;
  std::vector<DispatchPtr> NotificationHandlers;
  // Hears every notification after the handlers and server views (the instrument rack).
  std::function<void(const Variant&)> OnNotification;
  std::vector<std::function<void()>> Posted;

  // The JTAG ports the host lists (a channel's port is one of these objects).
  std::vector<DispatchPtr> JTagPorts;
  // The host's own windows (main window, rack, docking panels) and the plug-in's views in them.
  std::shared_ptr<HostWindows> Windows;
  std::vector<ServerViewRecord> ServerViews;
  // The application's dialog window, as a holder was last told.
  int64_t DialogHandle = 0;
  // Set for the whole of the host's shutdown: forms go at once then, not on a later turn.
  bool ShuttingDown = false;
  // Help keyword prefixes handed out: keywords that begin with one, in any letter case, are
  // topics of the host's help.
  std::set<std::string> HelpPrefixes;
  std::vector<std::string> ShellOpens;  // every document or URL opened through the shell
  std::vector<ShortcutRecord> Shortcuts;
  int32_t ShortcutUpdates = 0;

  // Actions a process name runs when launched (later work plugs them in).
  std::map<std::string, std::function<void(std::string& parameters, const DispatchPtr& view)>>
      ProcessActions;
  // Called for every progress command, so a terminal can draw a bar.
  std::function<void(const StatusCommand&)> OnProgress;
  std::vector<FlowEvent> FlowEvents;
  std::function<void(const FlowEvent&)> OnFlowEvent;
  // Called for every dialog, so the command line can print it as it happens.
  std::function<void(const DialogRecord&)> OnDialog;
  // Called for every line of the output panel and every message of the messages panel, as
  // they arrive, so a run can be followed on the terminal.
  std::function<void(const std::string&)> OnOutputLine;
  std::function<void(const MessageRecord&)> OnMessage;
  // Called at the end of every turn of the event loop, for work that waits for the host to be
  // idle (a stop the user asked for, output held back to be merged).
  std::function<void()> OnIdle;
  // Runs on every turn of the event loop, nested ones too (the browser screen); true when it
  // did something.
  std::function<bool()> OnTurn;
  // Resolves a device name to the device-information object of a loaded plug-in.
  std::function<DispatchPtr(const std::string&)> DeviceByName;

  // The design world: every notification sent, in order; the JTAG-identifier mapping by
  // (IDCODE, instruction length); the pin sets the compile asked drivers for, by upper-cased
  // device name; the integrated libraries installed, in order; the client servers started.
  std::vector<NotificationRecord> Notifications;
  std::map<std::pair<uint32_t, int32_t>, JTagIdMapping> JTagIdMappings;
  std::map<std::string, std::shared_ptr<const DevicePinSet>> DevicePinSets;
  std::vector<std::filesystem::path> InstalledLibraries;
  std::shared_ptr<LibraryCache> Libraries;  // the libraries read, shared by the servers
  std::set<std::string> StartedServers;
  // The (IDCODE, instruction length) of each position of the board's chain.
  std::vector<std::pair<uint32_t, int32_t>> ChainIdentifiers;
  // True when a project of that file is open in the workspace.
  std::function<bool(const std::string&)> ProjectOpen;

  std::filesystem::path SystemFolder() const { return InstallFolder / "System"; }
};

using HostStatePtr = std::shared_ptr<HostState>;

}  // namespace morvel::host
