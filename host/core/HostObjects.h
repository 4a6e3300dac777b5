// The simulated host's automation objects: the client and every service the plug-in reaches
// through it or through the host modules. Each declares one dispatch table.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/HostState.h"
#include "core/ProjectFile.h"
#include "design/DesignModel.h"
#include "sdk/Objects.h"

namespace morvel::host {

// A host object: shares the host's state, and fails cleanly once the host has shut down.
class THostObject : public TAbstractSupportService {
 public:
  explicit THostObject(const HostStatePtr& state) : FState(state) {}
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 protected:
  HostStatePtr State() const;
  // Null once the host has gone, for answers that need no host.
  HostStatePtr StateIfAlive() const { return FState.lock(); }

 private:
  std::weak_ptr<HostState> FState;
};

// A line of the host's own in the messages panel.
void ReportHostMessage(HostState& state, const std::string& text);

// Hands a notification to every registered notification handler, then to every server view;
// one that an earlier one unregistered or removed gets nothing, and a failing one is reported
// in the messages panel.
void DeliverNotification(HostState& state, const Variant& notification);

// The host's help: a keyword is a topic when it begins with a help prefix the host handed out
// (GetHelpPrefix) or with the host's own, followed by a dot; its URL is the base followed by
// the keyword, percent-encoded. Other keywords have no URL ("").
inline constexpr const char* kHelpBaseURL = "https://help.morvel.invalid/";
inline constexpr const char* kHostHelpPrefix = "MorvelHost";
std::string HelpURL(const HostState& state, const std::string& keyword);

// Makes a host object and hands out its counted dispatch reference.
template <class T, class... A>
ComPtr<T> MakeHostObject(A&&... args) {
  return ComPtr<T>(new T(std::forward<A>(args)...));
}

template <class T>
DispatchPtr DispatchOf(const ComPtr<T>& p) {
  return DispatchPtr(p ? p->AsDispatch() : nullptr);
}

class THostClientAPI : public THostObject {
 public:
  using THostObject::THostObject;
  std::string GetApplicationFolder();
  std::string GetInstallationFolder();
  std::string GetSystemFolder();
  int32_t SetCursor(int32_t cursor);
  bool HelpKeywordExists(const std::string& keyword);
  void ShowHelpKeyword(const std::string& keyword);
  std::string GetProjectDisplayText(const std::string& path);
  int64_t GetMainWindowHandle();
  // True while the host shuts down, and once it has gone.
  bool IsShuttingDown();
  std::string LookupHelpKeyword(const std::string& keyword);
  // The JTAG ports the host knows, in the order it lists them.
  int32_t GetJTagPortCount();
  DispatchPtr GetJTagPort(int32_t index);
  // A plug-in's prefix is its file's stem; from then on its keywords are help topics.
  std::string GetHelpPrefix(const std::string& stem);
  // One turn of the host's event loop; true when it delivered anything (false once the host
  // has gone).
  bool ProcessMessages();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

class THostPluginRegistryItem : public THostObject {
 public:
  THostPluginRegistryItem(const HostStatePtr& state, size_t index)
      : THostObject(state), FIndex(index) {}
  std::string GetFolder();
  std::string GetFile();
  int32_t GetDisabled();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  const RegistryItem& Item();
  size_t FIndex;
};

class THostPluginRegistry : public THostObject {
 public:
  using THostObject::THostObject;
  int32_t GetCount();
  DispatchPtr GetItem(int32_t index);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

class THostGUIManager : public THostObject {
 public:
  using THostObject::THostObject;
  void SetStatusBarText(int32_t pane, const std::string& text);
  void ShowPanel(const std::string& name, bool visible);
  void SetPanelSize(const std::string& name, int32_t width, int32_t height);
  std::string GetPanelSize(const std::string& name);
  int32_t MessageDialog(int32_t type, const std::string& caption, const std::string& text);
  std::string FileOpenDialog(const std::string& title, const std::string& filter,
                             int32_t filterIndex, const std::string& initial);
  // The host's shortcut keys (see kShortcuts in HostObjects.cpp): F5 refreshes the
  // instruments, Ctrl+R runs the focused project's build flow, Ctrl+S saves everything. A key
  // the host knows is taken and recorded; any other is left to the form.
  bool HandleShortcut(int32_t key, bool alt, bool ctrl, bool shift);
  void UpdateShortcuts();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

class THostTimerManager : public THostObject {
 public:
  using THostObject::THostObject;
  int32_t AddTimer(DispatchPtr handler, int32_t intervalMs, bool enabled);
  void RemoveTimer(int32_t id);
  void EnableTimer(int32_t id, bool enabled);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

class THostProcessLauncher : public THostObject {
 public:
  using THostObject::THostObject;
  void RunProcess(const std::string& name, InOut<std::string> parameters, const DispatchPtr& view);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

class THostVendorToolManager : public THostObject {
 public:
  using THostObject::THostObject;
  std::string Descriptor(const std::string& vendor);
  bool Present(const std::string& vendor);
  bool UpToDate(const std::string& vendor);
  std::string ToolPath(const std::string& vendor, const std::string& tool);
  std::string Version(const std::string& vendor);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

// A server module of the host ("FPGAFlow").
class THostServerModule : public THostObject {
 public:
  THostServerModule(const HostStatePtr& state, std::string name)
      : THostObject(state), FName(std::move(name)) {}
  DispatchPtr GetVendorToolManager();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  std::string FName;
  ComPtr<THostVendorToolManager> FTools;
};

class THostMessagesManager : public THostObject {
 public:
  using THostObject::THostObject;
  void AddMessage(const std::string& messageClass, const std::string& text,
                  const std::string& source, const std::string& document,
                  const std::string& callBackProcess, const std::string& callBackParameters,
                  int32_t imageIndex);
  void AddMessageFromParameters(const std::string& parameters,
                                const std::string& callBackParameters);
  void BeginUpdate();
  void EndUpdate();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

class TDesignArena;
class THostProject;

// A counted hold on the objects of a compiled document (design/DesignObjects.h): every object
// of one compile shares one count.
class ArenaRef {
 public:
  ArenaRef() = default;
  explicit ArenaRef(TDesignArena* arena);
  ArenaRef(const ArenaRef& other) : ArenaRef(other.FArena) {}
  ArenaRef(ArenaRef&& other) noexcept : FArena(std::exchange(other.FArena, nullptr)) {}
  ArenaRef& operator=(ArenaRef other) noexcept {
    std::swap(FArena, other.FArena);
    return *this;
  }
  ~ArenaRef();
  TDesignArena* Get() const { return FArena; }
  TDesignArena* operator->() const { return FArena; }
  explicit operator bool() const { return FArena != nullptr; }

 private:
  TDesignArena* FArena = nullptr;
};

// When a file was last written and how long it was: a file read again only when this changed.
struct FileStamp {
  std::filesystem::file_time_type Time{};
  uintmax_t Size = 0;
  bool Exists = false;
  static FileStamp Of(const std::filesystem::path& file);
  bool operator==(const FileStamp&) const = default;
};

// "SCH" for ".SchDoc", "PCB" for ".PcbDoc", "VHDL", "TCL", else "TEXT".
std::string DocumentKindOf(const std::filesystem::path& file);

// A document of a project. Schematic and PCB documents are read when their project opens and
// again when their file changes; a compile turns what was read into the objects of the
// document (ports, components, nets), which the sheet operations answer.
class THostDocument : public THostObject {
 public:
  THostDocument(const HostStatePtr& state, std::filesystem::path path);
  ~THostDocument() override;
  std::string GetFileName() { return FPath.string(); }
  void FileAboutToChange() { ++AboutToChange; }
  // The plug-in wrote the file: the host reads it again.
  void FileChanged();
  std::string GetKind() { return Kind; }
  bool IsUpToDate();
  DispatchPtr GetProject();
  int32_t GetPortCount();
  DispatchPtr GetPort(int32_t index);
  int32_t GetComponentCount();
  DispatchPtr GetComponent(int32_t index);
  int32_t GetNetCount();
  DispatchPtr GetNet(int32_t index);
  DispatchPtr GetNetByName(const std::string& name);
  const std::filesystem::path& Path() const { return FPath; }
  bool IsDesign() const { return Kind == "SCH" || Kind == "PCB"; }
  // Reads the file when it changed since it was last read (always on the first call); true
  // when it read it. A file that does not read leaves ReadError set and the last content.
  bool ReadIfChanged();
  bool HasBeenRead() const { return FRead; }
  // Builds the document's objects from what was read (nothing for other kinds).
  void BuildObjects();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  int AboutToChange = 0;
  int Changed = 0;
  std::string Kind;
  THostProject* Project = nullptr;  // cleared when the project goes
  std::shared_ptr<const SchematicData> Schematic;
  std::shared_ptr<const PcbData> Pcb;
  std::optional<DesignFileError> ReadError;
  FileStamp ReadStamp;   // of the file as it was read
  FileStamp BuiltStamp;  // of the file as the objects stand for it
  ArenaRef Objects;

 private:
  std::filesystem::path FPath;
  bool FRead = false;
};

// A configuration of an FPGA project: the device it targets and that device's chain position.
class THostConfiguration : public THostObject {
 public:
  THostConfiguration(const HostStatePtr& state, ProjectConfiguration data);
  std::string GetName() { return Data.Name; }
  std::string GetDeviceName() { return Data.Device ? Data.Device->Value : std::string(); }
  // -1 when not given or not a position.
  int32_t GetChainPosition();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  ProjectConfiguration Data;
};

// What a compile found wrong, as the messages panel shows it.
struct CompileMessage {
  bool Error = true;  // else a warning
  std::string Text;   // "FILE:LINE: text"
  std::filesystem::path Document;
};

class THostProject : public THostObject {
 public:
  THostProject(const HostStatePtr& state, std::filesystem::path path)
      : THostObject(state), Kind(ProjectKindOf(path)), FPath(std::move(path)) {}
  ~THostProject() override;
  std::string GetFileName() { return FPath.string(); }
  std::string GetKind() { return Kind; }
  // Reads the documents whose files changed, builds their objects, finds the top-level
  // schematic and checks the design; the messages go to the messages panel and stay in
  // CompileMessages. True without errors. Sends the document notifications it causes.
  bool Compile();
  DispatchPtr GetTopLevelDocument();
  int32_t GetConfigurationCount() { return static_cast<int32_t>(Configurations.size()); }
  DispatchPtr GetConfiguration(int32_t index);
  bool SetCurrentConfiguration(const std::string& name);
  DispatchPtr GetCurrentConfiguration();
  DispatchPtr GetComponentMappings(const DispatchPtr& document);
  // The configuration whose device the pins are checked against: the current one.
  THostConfiguration* CurrentConfiguration();
  int32_t GetDocumentCount() { return static_cast<int32_t>(FDocuments.size()); }
  DispatchPtr GetDocument(int32_t index);
  std::string GetUserID() { return UserID; }
  DispatchPtr GetGoverningProject() { return Governing; }
  std::string GetOutputPath() { return OutputPath; }
  std::string GetSynthesizer() { return Synthesizer; }
  std::string ReadOption(const std::string& section, const std::string& name,
                         const std::string& fallback) {
    return Options.Read(section, name, fallback);
  }
  void WriteOption(const std::string& section, const std::string& name, const std::string& value);
  void RemoveOption(const std::string& section, const std::string& name);

  const std::filesystem::path& Path() const { return FPath; }
  void AddDocument(const std::filesystem::path& path);
  // A project read from its project file; changes to its options and documents are saved
  // back at once (projects made in memory have no file).
  static ComPtr<THostProject> Load(const HostStatePtr& state, const std::filesystem::path& file);
  const std::vector<ComPtr<THostDocument>>& Documents() const { return FDocuments; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  OptionStorage Options;
  std::string UserID;
  std::string OutputPath;
  std::string Synthesizer;
  DispatchPtr Governing;
  std::string Kind;
  std::vector<ComPtr<THostConfiguration>> Configurations;
  std::vector<ProjectEntry> ComponentLinks;
  std::vector<ProjectEntry> ComponentMappings;
  THostDocument* TopLevel = nullptr;  // once compiled
  bool Compiled = false;
  std::vector<CompileMessage> CompileMessages;

 private:
  void Check();
  std::filesystem::path FPath;
  std::vector<ComPtr<THostDocument>> FDocuments;
  bool FBacked = false;
  size_t FCurrent = 0;  // the current configuration
};

class THostWorkspace : public THostObject {
 public:
  using THostObject::THostObject;
  void OutputLine(const std::string& text, bool a, bool b);
  int32_t GetOutputPanelNumber() { return 3; }
  DispatchPtr GetMessagesManager();
  DispatchPtr GetProjectByPath(const std::string& path);
  int32_t GetProjectCount() { return static_cast<int32_t>(FProjects.size()); }
  DispatchPtr GetProject(int32_t index);
  DispatchPtr GetFocusedProject();
  DispatchPtr GetDocumentByPath(const std::string& path);
  bool IsInteractive();
  DispatchPtr OpenProjectFile(const std::string& path);
  // Its documents close (each with its notification), then the project.
  bool CloseProject(const std::string& path);
  // The open project or document of that file, or nil.
  DispatchPtr FindByPath(const std::string& path);
  std::string ReadOption(const std::string& section, const std::string& name,
                         const std::string& fallback);
  void WriteOption(const std::string& section, const std::string& name, const std::string& value);
  void RemoveOption(const std::string& section, const std::string& name);

  ComPtr<THostProject> AddProject(const std::filesystem::path& path);
  // Opens the project file (or answers the project already open from it) and reads its
  // documents; raises ProjectFileError for a missing or damaged project file. A document that
  // does not read is kept with its error, which the compile reports.
  ComPtr<THostProject> OpenProject(const std::filesystem::path& file);
  const std::vector<ComPtr<THostProject>>& Projects() const { return FProjects; }
  bool IsOpen(const std::string& path) const;
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  ComPtr<THostMessagesManager> FMessages;
  std::vector<ComPtr<THostProject>> FProjects;
  size_t FFocused = 0;
};

class THostDeviceFamily : public THostObject {
 public:
  THostDeviceFamily(const HostStatePtr& state, std::string name)
      : THostObject(state), FName(std::move(name)) {}
  std::string GetName() { return FName; }
  bool HasParameter(const std::string& name);
  std::string GetParameter(const std::string& name);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  std::string FName;
};

// The device manager ("MorvelManager.dll"): device families and their parameters, devices by
// name, the JTAG-identifier mapping of generic devices (System/JTagIdMapping.ini, see
// HostApp), library references and browsing a device.
class THostDeviceManager : public THostObject {
 public:
  using THostObject::THostObject;
  DispatchPtr GetDeviceFamily(const std::string& name);
  DispatchPtr GetDeviceByName(const std::string& name);
  std::string GetMappedDeviceName(uint32_t idCode, int32_t instructionLength);
  std::string GetMappedLibraryName(uint32_t idCode, int32_t instructionLength);
  void SetJTagIdMapping(uint32_t idCode, int32_t instructionLength, const std::string& name,
                        const std::string& library);
  bool LibraryReferenceMatches(const std::string& reference, const std::string& wanted);
  std::string BrowseDevice(const std::string& name, const std::string& parameters);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

// The host's object for one chain position: it holds the attached driver, the device's debug
// registers (recording every access) and, once a chain is attached, its JTAG channel.
class THostDevice : public THostObject {
 public:
  THostDevice(const HostStatePtr& state, int32_t index, DispatchPtr driver)
      : THostObject(state), FIndex(index), FDriver(std::move(driver)) {}
  DispatchPtr GetJTagChannel() { return Channel; }
  int32_t GetJTagDeviceIndex() { return FIndex; }
  uint32_t ReadRegister(int32_t address, int32_t width);
  void WriteRegister(int32_t address, int32_t width, uint32_t value);
  void BeginAccess() { ++AccessDepth; }
  void EndAccess() { --AccessDepth; }
  // The attached driver's answers, for stages that ask the device rather than the driver.
  std::string GetDeviceName();
  std::string GetDeviceDescription();
  std::string GetVendorName();
  std::string GetDownloadFileExtensions();
  bool ResetDevice();
  int32_t GetDeviceState();
  int32_t ProgramDevice(const std::string& fileName);
  // The driver's register of that index as an object of its own; nil beyond its registers.
  DispatchPtr GetProcessorRegister(int32_t index);
  DispatchPtr GetDriver() { return FDriver; }

  const DispatchPtr& Driver() const { return FDriver; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  DispatchPtr Channel;
  std::map<int32_t, uint32_t> Registers;
  std::vector<RegisterAccess> Trace;
  int32_t AccessDepth = 0;

 private:
  int32_t FIndex;
  DispatchPtr FDriver;
};

// One processor register of a device, read and written through its driver.
class THostProcessorRegister : public THostObject {
 public:
  THostProcessorRegister(const HostStatePtr& state, DispatchPtr driver, int32_t index)
      : THostObject(state), FDriver(std::move(driver)), FIndex(index) {}
  int32_t GetValue();
  void SetValue(int32_t value);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  DispatchPtr FDriver;
  int32_t FIndex;
};

// The FPGA workbench of the host's FPGA flow module. The cores it knows are the soft designs
// of embedded projects; the simulated host has none, so every device answers nil.
class THostWorkbench : public THostObject {
 public:
  using THostObject::THostObject;
  DispatchPtr GetCoreForDevice(const DispatchPtr& /*device*/) { return nullptr; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

// The host's VHDL synthesis service ("EditVHDL.DLL"): which synthesizer a project uses.
class THostVHDLSynthesizer : public THostObject {
 public:
  using THostObject::THostObject;
  std::string GetProjectSynthesizer(const DispatchPtr& project);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

// The run display the host passes to a flow's run entries.
class THostFlowRunner : public THostObject {
 public:
  using THostObject::THostObject;
  void RunStarted();
  void StageStarted(const DispatchPtr& stage);
  void AddSummaryItem(const std::string& category, const std::string& item,
                      const std::string& value, const std::string& source);
  void RunFinished();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  void Record(const FlowEvent& event);
};

class THostClient : public THostObject {
 public:
  explicit THostClient(const HostStatePtr& state);
  DispatchPtr GetGUIManager() { return DispatchOf(FGUI); }
  DispatchPtr GetServerModule(const std::string& name);
  void RegisterNotificationHandler(DispatchPtr handler);
  void UnregisterNotificationHandler(DispatchPtr handler);
  DispatchPtr GetTimerManager() { return DispatchOf(FTimers); }
  DispatchPtr GetProcessLauncher() { return DispatchOf(FLauncher); }
  std::string GetInstallationFolder();
  DispatchPtr GetClientAPI() { return DispatchOf(FClientAPI); }
  DispatchPtr GetPluginRegistry() { return DispatchOf(FRegistry); }
  // The workspace whose documents the PCB server highlights.
  void SetWorkspace(ComPtr<THostWorkspace> workspace) { FWorkspace = std::move(workspace); }
  // Server views by name (without regard to case): a panel view is docked in the docking
  // panel of its name. One view per name; adding a view twice changes nothing.
  void AddServerView(DispatchPtr view);
  DispatchPtr GetServerView(const std::string& name);
  // Undocks a panel view and drops the host's reference; a view the host does not hold is
  // passed over.
  void RemoveServerView(DispatchPtr view);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  ComPtr<THostClientAPI> FClientAPI;
  ComPtr<THostPluginRegistry> FRegistry;
  ComPtr<THostGUIManager> FGUI;
  ComPtr<THostTimerManager> FTimers;
  ComPtr<THostProcessLauncher> FLauncher;
  std::map<std::string, ComPtr<THostServerModule>> FServers;  // by upper-cased name
  ComPtr<THostWorkspace> FWorkspace;
  DispatchPtr FSch;
  DispatchPtr FPcb;
};

}  // namespace morvel::host
