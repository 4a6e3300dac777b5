// The workspace's design world: documents read from their files, projects compiled and
// checked, configurations, component mappings and the notifications all this sends.
#include "design/Workspace.h"

#include <algorithm>
#include <map>

#include "design/DesignObjects.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace id = dispid;
namespace note = dispid::notification;

// ---- notifications

const DispatchTable& THostNotification::Table() {
  using C = THostNotification;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::notification::GetKind, C, GetKind),
                      MORVEL_DISP(id::notification::GetCode, C, GetCode),
                      MORVEL_DISP(id::notification::GetDocumentPath, C, GetDocumentPath),
                      MORVEL_DISP(id::notification::GetDocumentKind, C, GetDocumentKind),
                      MORVEL_DISP(id::notification::GetDocument, C, GetDocument),
                      MORVEL_DISP(id::notification::GetDeviceIndex, C, GetDeviceIndex));
  static const DispatchTable table(kEntries, {"Notification"}, &THostObject::Table());
  return table;
}

namespace {

// The record is copied into HostState::Notifications before it is moved into the notification
// object; in the other order the kept copy would be a moved-from record. The notification is then
// delivered as an object variant.
void Send(const HostStatePtr& state, NotificationRecord record, const DispatchPtr& document) {
  state->Notifications.push_back(record);
  const auto notification = MakeHostObject<THostNotification>(state, std::move(record), document);
  DeliverNotification(*state, Variant::Object(notification->AsDispatch()));
}

}  // namespace

void NotifyDocument(const HostStatePtr& state, int32_t code, const std::filesystem::path& path,
                    const std::string& kind, const DispatchPtr& document) {
  // Document notifications carry no device, so the device index is -1.
  Send(state, {note::kDocument, code, path.string(), kind, -1}, document);
}

void NotifyMorvel(const HostStatePtr& state, int32_t code, int32_t deviceIndex) {
  // Morvel notifications carry no path, kind or document object.
  Send(state, {note::kMorvel, code, {}, {}, deviceIndex}, nullptr);
}

// ---- documents

FileStamp FileStamp::Of(const std::filesystem::path& file) {
  FileStamp stamp;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // A missing path, a directory or a failed status leaves the default stamp, whose Exists is
  // false.
  if (ec || !std::filesystem::is_regular_file(status)) return stamp;
  stamp.Time = std::filesystem::last_write_time(file, ec);
  stamp.Size = std::filesystem::file_size(file, ec);
  stamp.Exists = !ec;
  return stamp;
}

// The kind comes from the extension alone, compared without regard to case: "board.PCBDOC" gives
// "PCB", "notes.md" gives "TEXT".
std::string DocumentKindOf(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (SameText(ext, ".SchDoc")) return "SCH";
  if (SameText(ext, ".PcbDoc")) return "PCB";
  if (SameText(ext, ".vhd") || SameText(ext, ".vhdl")) return "VHDL";
  if (SameText(ext, ".tcl")) return "TCL";
  return "TEXT";
}

THostDocument::THostDocument(const HostStatePtr& state, std::filesystem::path path)
    : THostObject(state), Kind(DocumentKindOf(path)), FPath(std::move(path)) {}

// BuildObjects hands this document to the objects it builds, so they are detached before the
// document goes.
THostDocument::~THostDocument() {
  if (Objects) Objects->DetachDocument();
}

// Non-design documents are never read here. The first call always reads; later calls read only
// when the file's stamp differs from the one of the last read.
bool THostDocument::ReadIfChanged() {
  if (!IsDesign()) return false;
  const FileStamp stamp = FileStamp::Of(FPath);
  if (FRead && stamp == ReadStamp) return false;
  FRead = true;
  // The stamp is kept before parsing, so a file that fails to read is not tried again until it
  // changes again.
  ReadStamp = stamp;
  try {
    const std::vector<DesignRecord> records = ReadDesignFile(FPath);
    // Any design kind other than SCH is parsed as a PCB.
    if (Kind == "SCH")
      Schematic = std::make_shared<const SchematicData>(ParseSchematic(records, FPath));
    else
      Pcb = std::make_shared<const PcbData>(ParsePcb(records, FPath));
    // A successful read clears the error of an earlier failed one.
    ReadError.reset();
  } catch (const DesignFileError& e) {
    // What was read before stays: a damaged save loses nothing that the host still shows.
    ReadError = e;
  }
  // True means a read was attempted, whether it succeeded or left ReadError set.
  return true;
}

void THostDocument::BuildObjects() {
  // Nothing is rebuilt while the objects come from the latest read.
  if (!IsDesign() || (Objects && BuiltStamp == ReadStamp)) return;
  // After a failed read, objects built from the last good data stay. With no objects yet, they are
  // built from whatever data an earlier read left, if any.
  if (ReadError && Objects) return;
  // Without parsed data, built stays default and replaces any objects.
  ArenaRef built;
  if (Schematic)
    built = BuildSchematicObjects(State(), this, *Schematic);
  else if (Pcb)
    built = BuildPcbObjects(State(), this, *Pcb);
  if (Objects) Objects->DetachDocument();
  Objects = std::move(built);
  // The stamp is recorded even after a failed read, so the next rebuild waits for another read.
  BuiltStamp = ReadStamp;
}

void THostDocument::FileChanged() {
  // Every call is counted in Changed. A notification goes out only when the file was read again.
  ++Changed;
  if (ReadIfChanged())
    NotifyDocument(State(), note::DocumentChanged, FPath, Kind, DispatchPtr(AsDispatch()));
}

bool THostDocument::IsUpToDate() {
  // A non-design document is up to date when its file exists. A design document needs objects
  // built, without error, from a read whose stamp still matches the file.
  if (!IsDesign()) return FileStamp::Of(FPath).Exists;
  return Objects && !ReadError && BuiltStamp == ReadStamp && ReadStamp == FileStamp::Of(FPath);
}

DispatchPtr THostDocument::GetProject() {
  return Project != nullptr ? DispatchPtr(Project->AsDispatch()) : nullptr;
}

namespace {

template <class T>
DispatchPtr ItemAt(const std::vector<T*>& list, int32_t index) {
  // An index out of range gives null rather than throwing.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return DispatchPtr(list[static_cast<size_t>(index)]->AsDispatch());
}

}  // namespace

int32_t THostDocument::GetPortCount() {
  // Without built objects, every count is 0 and every item is null.
  return Objects ? static_cast<int32_t>(Objects->Ports.size()) : 0;
}
DispatchPtr THostDocument::GetPort(int32_t index) {
  return Objects ? ItemAt(Objects->Ports, index) : nullptr;
}
int32_t THostDocument::GetComponentCount() {
  return Objects ? static_cast<int32_t>(Objects->Components.size()) : 0;
}
DispatchPtr THostDocument::GetComponent(int32_t index) {
  return Objects ? ItemAt(Objects->Components, index) : nullptr;
}
int32_t THostDocument::GetNetCount() {
  return Objects ? static_cast<int32_t>(Objects->Nets.size()) : 0;
}
DispatchPtr THostDocument::GetNet(int32_t index) {
  return Objects ? ItemAt(Objects->Nets, index) : nullptr;
}
DispatchPtr THostDocument::GetNetByName(const std::string& name) {
  TDesignNet* net = Objects ? Objects->FindNet(name) : nullptr;
  return net != nullptr ? DispatchPtr(net->AsDispatch()) : nullptr;
}

// ---- configurations

THostConfiguration::THostConfiguration(const HostStatePtr& state, ProjectConfiguration data)
    : THostObject(state), Data(std::move(data)) {}

// Gives -1 when ChainPosition is missing, not a decimal integer, or negative: "2" gives 2, while
// "x" and "-3" give -1.
int32_t THostConfiguration::GetChainPosition() {
  const auto position =
      Data.ChainPosition ? ParseDesignInt(Data.ChainPosition->Value) : std::nullopt;
  return position && *position >= 0 ? *position : -1;
}

const DispatchTable& THostConfiguration::Table() {
  using C = THostConfiguration;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::configuration::GetName, C, GetName),
                      MORVEL_DISP(id::configuration::GetDeviceName, C, GetDeviceName),
                      MORVEL_DISP(id::configuration::GetChainPosition, C, GetChainPosition));
  static const DispatchTable table(kEntries, {"Configuration"}, &THostObject::Table());
  return table;
}

// ---- component mappings

namespace {

// Holds a snapshot of schematic-to-PCB component pairs filled by
// THostProject::GetComponentMappings. Either getter gives null for an index outside the pairs.
class THostComponentMappings : public THostObject {
 public:
  using THostObject::THostObject;
  int32_t GetCount() { return static_cast<int32_t>(Pairs.size()); }
  DispatchPtr GetSchematicComponent(int32_t index) {
    return index < 0 || index >= GetCount() ? nullptr : Pairs[static_cast<size_t>(index)].first;
  }
  DispatchPtr GetPCBComponent(int32_t index) {
    return index < 0 || index >= GetCount() ? nullptr : Pairs[static_cast<size_t>(index)].second;
  }
  static const DispatchTable& Table() {
    using C = THostComponentMappings;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::mappings::GetCount, C, GetCount),
                        MORVEL_DISP(id::mappings::GetSchematicComponent, C, GetSchematicComponent),
                        MORVEL_DISP(id::mappings::GetPCBComponent, C, GetPCBComponent));
    static const DispatchTable table(kEntries, {"ComponentMappings"}, &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  std::vector<std::pair<DispatchPtr, DispatchPtr>> Pairs;
};

}  // namespace

// ---- projects

THostProject::~THostProject() {
  // The documents outlive nothing of the project: their back-pointers are cleared here.
  for (const auto& d : FDocuments) d->Project = nullptr;
}

DispatchPtr THostProject::GetTopLevelDocument() {
  return TopLevel != nullptr ? DispatchPtr(TopLevel->AsDispatch()) : nullptr;
}

DispatchPtr THostProject::GetConfiguration(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Configurations.size()) return nullptr;
  return DispatchOf(Configurations[static_cast<size_t>(index)]);
}

// Names are compared without regard to case and the first match wins. An unknown name leaves the
// current configuration as it was and answers false.
bool THostProject::SetCurrentConfiguration(const std::string& name) {
  for (size_t i = 0; i < Configurations.size(); ++i)
    if (SameText(Configurations[i]->Data.Name, name)) {
      FCurrent = i;
      return true;
    }
  return false;
}

THostConfiguration* THostProject::CurrentConfiguration() {
  // With no configurations, or an index past them, there is no current configuration.
  return FCurrent < Configurations.size() ? Configurations[FCurrent].Get() : nullptr;
}

DispatchPtr THostProject::GetCurrentConfiguration() {
  THostConfiguration* c = CurrentConfiguration();
  return c != nullptr ? DispatchPtr(c->AsDispatch()) : nullptr;
}

DispatchPtr THostProject::GetComponentMappings(const DispatchPtr& document) {
  THostDocument* pcb = nullptr;
  // With no document given, the loop keeps going, so the project's last PCB document is used.
  for (const auto& d : FDocuments)
    if (d->Kind == "PCB" && (!document || d->AsDispatch() == document.Get())) pcb = d.Get();
  // A given document must be one of this project's PCB documents.
  if (document && pcb == nullptr)
    throw OleError(E_INVALIDARG, "GetComponentMappings takes a PCB document of " + FPath.string());
  auto result = MakeHostObject<THostComponentMappings>(State());
  // A project without a PCB gets an empty mapping.
  if (pcb == nullptr) return DispatchOf(result);
  // Every design document is read and built first, so the pairs reflect the current files.
  for (const auto& d : FDocuments) {
    if (!d->IsDesign()) continue;
    d->ReadIfChanged();
    d->BuildObjects();
  }
  if (!pcb->Objects) return DispatchOf(result);
  for (const auto& d : FDocuments) {
    if (d->Kind != "SCH" || !d->Objects) continue;
    for (TDesignComponent* c : d->Objects->Components) {
      std::string designator = c->Data.Designator;
      // Each entry is compared with the designator as already mapped, so entries chain in order:
      // with U1=U7 then U7=U9, schematic U1 pairs with PCB U9.
      for (const ProjectEntry& m : ComponentMappings)
        if (SameText(m.Key, designator)) designator = m.Value;
      // Only the first PCB component with that designator is paired. A schematic component with no
      // match is left out.
      for (TDesignComponent* p : pcb->Objects->Components)
        if (SameText(p->Data.Designator, designator)) {
          result->Pairs.emplace_back(DispatchPtr(c->AsDispatch()), DispatchPtr(p->AsDispatch()));
          break;
        }
    }
  }
  return DispatchOf(result);
}

namespace {

// The pin numbers of a device's package, asked of its driver once per device name.
std::shared_ptr<const DevicePinSet> DevicePins(HostState& state, const std::string& device) {
  // The cache key is upper-cased, so any letter case of a device name shares one entry.
  const std::string key = UpperCase(device);
  if (const auto it = state.DevicePinSets.find(key); it != state.DevicePinSets.end())
    return it->second;
  const DispatchPtr driver = state.DeviceByName ? state.DeviceByName(device) : nullptr;
  // An unknown device is not cached, so it is asked for again on the next call.
  if (!driver) return nullptr;
  auto set = std::make_shared<DevicePinSet>();
  set->Package = Call(driver, id::info::GetPackageId).AsText();
  const int32_t count = Call(driver, id::info::GetDevicePinCount).AsInt();
  for (int32_t i = 0; i < count; ++i) {
    const DispatchPtr pin = Call(driver, id::info::GetDevicePin, i).AsObject();
    // Pins are stored upper-cased so that the check can compare pin numbers without regard to
    // case. Null pin objects are skipped.
    if (pin) set->Pins.insert(UpperCase(Call(pin, id::pin::GetPinNumber).AsText()));
  }
  state.DevicePinSets[key] = set;
  return set;
}

// Splits at every comma and trims each piece. It always gives at least one item: "" gives {""},
// and "A1, ,B2" gives {"A1", "", "B2"}.
std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    items.push_back(Trim(text.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

class Checker {
 public:
  explicit Checker(std::vector<CompileMessage>& out) : FOut(out) {}
  void Error(const std::filesystem::path& file, int line, const std::string& text) {
    Add(true, file, line, text);
  }
  void Warning(const std::filesystem::path& file, int line, const std::string& text) {
    Add(false, file, line, text);
  }

 private:
  void Add(bool error, const std::filesystem::path& file, int line, const std::string& text) {
    FOut.push_back(
        {error, file.string() + (line > 0 ? ":" + std::to_string(line) : "") + ": " + text, file});
  }
  std::vector<CompileMessage>& FOut;
};

}  // namespace

bool THostProject::Compile() {
  HostStatePtr s = State();
  std::vector<THostDocument*> changed;
  for (const auto& d : FDocuments) {
    // This is taken before ReadIfChanged marks the document read, so a document's first read is
    // not reported as a change.
    const bool readBefore = d->HasBeenRead();
    if (d->ReadIfChanged() && readBefore) changed.push_back(d.Get());
    d->BuildObjects();
  }
  // The top level is chosen again on each compile: the first schematic that has objects.
  TopLevel = nullptr;
  for (const auto& d : FDocuments)
    if (d->Kind == "SCH" && d->Objects) {
      TopLevel = d.Get();
      break;
    }
  // A PCB project's components carry the FPGA projects that it links to them.
  for (const auto& d : FDocuments)
    if (d->Objects)
      for (TDesignComponent* c : d->Objects->Components) {
        // The path is cleared first, so a removed link does not linger. The last matching link
        // wins.
        c->LinkedProjectPath.clear();
        for (const ProjectEntry& link : ComponentLinks)
          if (SameText(link.Key, c->Data.Designator)) c->LinkedProjectPath = link.Value;
      }
  // Only this compile's findings are kept and published.
  CompileMessages.clear();
  Check();
  Compiled = true;
  // Every finding is mirrored into the host's message list and handed to OnMessage. The document
  // notifications follow, and ProjectCompiled comes last.
  for (const CompileMessage& m : CompileMessages) {
    s->Messages.push_back({m.Error ? "Compile Error" : "Compile Warning", m.Text, "Compiler",
                           m.Document.string(), "", "", m.Error ? 1 : 0});
    if (s->OnMessage) s->OnMessage(s->Messages.back());
  }
  for (THostDocument* d : changed)
    NotifyDocument(s, note::DocumentChanged, d->Path(), d->Kind, DispatchPtr(d->AsDispatch()));
  NotifyDocument(s, note::ProjectCompiled, FPath, Kind, DispatchPtr(AsDispatch()));
  // Warnings alone still count as success.
  return std::none_of(CompileMessages.begin(), CompileMessages.end(),
                      [](const CompileMessage& m) { return m.Error; });
}

void THostProject::Check() {
  Checker check(CompileMessages);
  for (const auto& d : FDocuments) {
    // A document with a read error is reported at the error's file and line and is not also
    // reported as missing.
    if (d->ReadError)
      check.Error(d->ReadError->File(), d->ReadError->Line(), d->ReadError->Reason());
    else if (!FileStamp::Of(d->Path()).Exists)
      check.Error(d->Path(), 0, "the document's file does not exist");
  }
  if (Kind == kFPGAProjectKind) {
    std::shared_ptr<const DevicePinSet> pins;
    std::string device;
    for (const auto& config : Configurations) {
      const ProjectConfiguration& c = config->Data;
      // A configuration without a device is skipped entirely: its ChainPosition goes unchecked and
      // it cannot supply pins.
      if (!c.Device || c.Device->Value.empty()) {
        check.Error(FPath, c.Line, "configuration " + c.Name + " names no Device");
        continue;
      }
      if (!c.ChainPosition)
        check.Error(FPath, c.Line, "configuration " + c.Name + " names no ChainPosition");
      else if (config->GetChainPosition() < 0)
        check.Error(FPath, c.ChainPosition->Line,
                    "configuration " + c.Name + ": ChainPosition must be a position from 0, not '" +
                        c.ChainPosition->Value + "'");
      const auto set = DevicePins(*State(), c.Device->Value);
      if (!set)
        check.Error(FPath, c.Device->Line,
                    "configuration " + c.Name + " targets device " + c.Device->Value +
                        ", which no installed plug-in knows");
      // Only the current configuration's device supplies the pin set. Without one, or for an
      // unknown device, pins stays null: membership is not checked, but empty and duplicate pins
      // still are.
      if (config.Get() == CurrentConfiguration()) {
        pins = set;
        device = c.Device->Value;
      }
    }
    if (TopLevel != nullptr && TopLevel->Schematic) {
      // Only a warning, because the width, empty-pin and duplicate checks below still run.
      if (Configurations.empty())
        check.Warning(FPath, 0,
                      "no configuration names the device this project targets, so the pin "
                      "numbers of " +
                          TopLevel->Path().filename().string() + " are not checked");
      std::map<std::string, std::string> taken;  // upper-cased pin -> the port bit that has it
      const auto file = TopLevel->Path();
      for (const PortData& port : TopLevel->Schematic->Ports) {
        // FPGA_PINNUM is preferred over PINNUM. A port with neither is skipped.
        const ParameterData* param = port.Parameter("FPGA_PINNUM");
        if (param == nullptr) param = port.Parameter("PINNUM");
        if (param == nullptr) continue;
        const std::vector<std::string> list = CommaList(param->Value);
        std::vector<std::pair<std::string, std::string>> bits;  // bit name, pin
        if (port.BitCount() > 1) {
          // A 4-bit port whose parameter lists "A1,A2,A3" is reported as listing 3 pins and
          // skipped. Otherwise bit i gets list item i and is named Name(IndexOf(i)).
          if (list.size() != static_cast<size_t>(port.BitCount())) {
            check.Error(file, param->Line,
                        "port " + port.Display() + " is " + std::to_string(port.BitCount()) +
                            " bits wide, but its " + param->Name + " lists " +
                            std::to_string(list.size()) + " pin" + (list.size() == 1 ? "" : "s"));
            continue;
          }
          for (int i = 0; i < port.BitCount(); ++i)
            bits.emplace_back(port.Name + "(" + std::to_string(port.IndexOf(i)) + ")",
                              list[static_cast<size_t>(i)]);
        } else if (list.size() != 1) {
          check.Error(file, param->Line,
                      "port " + port.Display() + " is one bit, but its " + param->Name + " lists " +
                          std::to_string(list.size()) + " pins");
          continue;
        } else {
          bits.emplace_back(port.Display(), list[0]);
        }
        for (const auto& [bit, pin] : bits) {
          if (pin.empty()) {
            check.Error(file, param->Line, param->Name + " of " + bit + " is empty");
            continue;
          }
          if (pins && pins->Pins.count(UpperCase(pin)) == 0) {
            check.Error(file, param->Line,
                        param->Name + " of " + bit + " names pin " + pin + ", which the " + device +
                            " (package " + pins->Package + ") does not have");
            continue;
          }
          // The map spans all ports and keys are upper-cased, so "a1" on one port and "A1" on
          // another collide. The first owner is kept and named. Pins rejected above never enter
          // the map.
          const auto [it, fresh] = taken.emplace(UpperCase(pin), bit);
          if (!fresh)
            check.Error(file, param->Line,
                        "pin " + pin + " is given to both " + it->second + " and " + bit);
        }
      }
    }
  }
  if (Kind == kPCBProjectKind) {
    const auto folder = FPath.parent_path();
    for (const ProjectEntry& link : ComponentLinks) {
      // A link's designator is looked for on every built document, schematic or PCB, without
      // regard to case. Not finding it is only a warning.
      bool known = false;
      for (const auto& d : FDocuments)
        if (d->Objects)
          for (TDesignComponent* c : d->Objects->Components)
            known = known || SameText(c->Data.Designator, link.Key);
      if (!known)
        check.Warning(FPath, link.Line,
                      "component " + link.Key +
                          " is linked to an FPGA project but is on no "
                          "schematic or PCB of this project");
      std::filesystem::path target(link.Value);
      // A relative link is resolved from the project file's folder: "../fpga/top.PrjFpg" from a
      // project in "boards" gives "fpga/top.PrjFpg" once normalized.
      if (target.is_relative()) target = folder / target;
      if (link.Value.empty())
        check.Error(FPath, link.Line, "component " + link.Key + " links to no FPGA project");
      else if (!FileStamp::Of(target.lexically_normal()).Exists)
        check.Error(FPath, link.Line,
                    "component " + link.Key + " links FPGA project " + link.Value +
                        ", which does not exist (looked for " + target.lexically_normal().string() +
                        ")");
    }
  }
}

// ---- workspace

DispatchPtr THostWorkspace::OpenProjectFile(const std::string& path) {
  try {
    return DispatchOf(OpenProject(path));
  } catch (const ProjectFileError& e) {
    // Only ProjectFileError is turned into an E_FAIL error carrying its message. Other exceptions
    // pass through.
    throw OleError(E_FAIL, e.what());
  }
}

DispatchPtr THostWorkspace::FindByPath(const std::string& path) {
  // When a project and a document share a path, the project is found.
  if (DispatchPtr project = GetProjectByPath(path)) return project;
  return GetDocumentByPath(path);
}

bool THostWorkspace::CloseProject(const std::string& path) {
  HostStatePtr s = State();
  const DispatchPtr target = GetProjectByPath(path);
  const auto it = std::find_if(FProjects.begin(), FProjects.end(),
                               [&](const auto& p) { return p->AsDispatch() == target.Get(); });
  if (!target || it == FProjects.end()) return false;
  // The held reference keeps the project alive for the notifications after it leaves FProjects.
  const ComPtr<THostProject> project = *it;
  const size_t index = static_cast<size_t>(it - FProjects.begin());
  FProjects.erase(it);
  // Focus follows the project it was on: with three projects, focus 2 and index 0 closed, focus
  // becomes 1. Closing the focused one moves focus to the one before, or leaves it at 0.
  if (FFocused >= index && FFocused > 0) --FFocused;
  for (const auto& d : project->Documents())
    NotifyDocument(s, note::DocumentClosed, d->Path(), d->Kind, DispatchPtr(d->AsDispatch()));
  NotifyDocument(s, note::ProjectClosed, project->Path(), project->Kind,
                 DispatchPtr(project->AsDispatch()));
  return true;
}

}  // namespace morvel::host
