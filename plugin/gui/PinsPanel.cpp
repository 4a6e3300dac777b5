// The boundary-scan pins panel: its form, its rows, linking them to the FPGA project and the
// board, the live scan, the user's switches and the host's notifications.
#include "plugin/gui/PinsPanel.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "plugin/gui/PinsPanelPreviews.h"
#include "plugin/gui/PinsPanelResource.h"
#include "sdk/BsdlTypes.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FormResource.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"

namespace morvel {

namespace {

namespace id = dispid;
namespace bs = dispid::bsdl;
namespace note = dispid::notification;

// The host's option storage keeps sections of names: the panel's group becomes a prefix of
// its names within the section.
constexpr const char* kSettingsSection = "MorvelManager";
// Keys are stored as this group, a dot and the key, so a column caption "&Foo" is stored as "Pin
// States Panel.Foo" in the section.
constexpr const char* kSettingsGroup = "Pin States Panel";
constexpr const char* kSettingInstallLibrary = "Auto Install Library";

// Indexed by a scan pin's Kind when a row is filled; EnumText turns the number into its text.
constexpr const char* kScanPinKindText[8] = {"Normal", "TRST", "TCK",   "TDO",
                                             "TDI",    "TMS",  "Power", "Ground"};
constexpr const char* kHaltModeText[3] = {"None", "Low", "Both"};

std::string SettingName(std::string_view AKey) {
  return std::string(kSettingsGroup) + "." + std::string(AKey);
}

std::string WithoutAmpersands(std::string_view AText) {
  std::string out;
  for (const char c : AText)
    if (c != '&') out += c;
  return out;
}

const char* BoolText(bool AValue) {
  return AValue ? "True" : "False";
}

// The file name of a path in either separator.
std::string FileNameOf(const std::string& APath) {
  const size_t slash = APath.find_last_of("/\\");
  return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

// Splits on every comma and trims each piece, keeping empty pieces: "P1, P2,,P3" gives "P1", "P2",
// "" and "P3", and an empty text gives one empty item.
std::vector<std::string> CommaList(const std::string& AText) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = AText.find(',', start);
    items.push_back(Trim(AText.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

DispatchPtr TimerManager() {
  const DispatchPtr client = HostClient();
  return client ? Call(client, id::client::GetTimerManager).AsObject() : nullptr;
}

DispatchPtr ServerModule(const char* AName) {
  const DispatchPtr client = HostClient();
  return client ? Call(client, id::client::GetServerModule, AName).AsObject() : nullptr;
}

// A text the object may not answer: empty then.
std::string TextOf(const DispatchPtr& AObject, DISPID AId) {
  if (!AObject) return {};
  try {
    return Call(AObject, AId).AsText();
  } catch (const OleError&) {
    return {};
  }
}

// Looks for the first parameter whose name equals any of ANames, ignoring case, and returns its
// value. AFound tells an absent parameter apart from one whose value is empty.
std::string NameOfParameter(const DispatchPtr& APort, std::initializer_list<const char*> ANames,
                            bool& AFound) {
  AFound = false;
  const int32_t count = Call(APort, id::port::GetParameterCount).AsInt();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = Call(APort, id::port::GetParameterName, i).AsText();
    for (const char* wanted : ANames)
      if (SameText(name, wanted)) {
        AFound = true;
        return Call(APort, id::port::GetParameterValue, i).AsText();
      }
  }
  return {};
}

// Paints onto documents that may have gone meanwhile: such a document is passed over.
template <class F>
void OnDocument(F&& AWork) {
  try {
    AWork();
  } catch (const OleError&) {
    // The document or its server has gone; the notification that says so clears the links.
  }
}

}  // namespace

// ---- the panel's automation face

class THardDevicePinsPanel::TFace : public TDispatchObject {
 public:
  explicit TFace(THardDevicePinsPanel* APanel) : FPanel(APanel) {}
  void PanelGone() { FPanel = nullptr; }
  HRESULT Invoke(DISPID AId, REFIID ARiid, LCID ALcid, WORD AFlags, DISPPARAMS* AParams,
                 VARIANT* AResult, EXCEPINFO* AExcepInfo, UINT* AArgErr) override {
    // PanelGone clears FPanel in the panel's destructor, so the host's timer and listeners reach
    // no freed panel.
    if (FPanel == nullptr) return RPC_E_DISCONNECTED;
    try {
      TAbstractSupportService* const impls[] = {FPanel->Impl_TimerHandler.Get(),
                                                FPanel->Impl_ComponentPinSelectionListener.Get(),
                                                FPanel->Impl_ModelEditorSelectionListener.Get()};
      // A service query is asked of all three callbacks and the answers are ORed, so the face
      // supports a service when any one does; the first failing call ends the query with its code.
      if (AId == kDispIdSupportsService) {
        // A service of any of the three.
        bool supported = false;
        HRESULT hr = S_OK;
        for (TAbstractSupportService* impl : impls) {
          Variant answer;
          hr = impl->Invoke(AId, ARiid, ALcid, AFlags, AParams, answer.Ptr(), AExcepInfo, AArgErr);
          if (FAILED(hr)) return hr;
          supported = supported || answer.AsBool();
        }
        if (AResult != nullptr) {
          const Variant answer = Variant::Bool(supported);
          VariantClear(AResult);
          VariantCopy(AResult, answer.Ptr());
        }
        return S_OK;
      }
      // Any other call goes to the callbacks in order and the first that succeeds answers; when
      // none succeeds the last failure is returned, or member-not-found when none was tried.
      HRESULT hr = DISP_E_MEMBERNOTFOUND;
      for (TAbstractSupportService* impl : impls) {
        hr = impl->Invoke(AId, ARiid, ALcid, AFlags, AParams, AResult, AExcepInfo, AArgErr);
        if (SUCCEEDED(hr)) return hr;
      }
      return hr;
    } catch (...) {
      // Nothing crosses the boundary: the host gets a failure code.
      return E_FAIL;
    }
  }

 private:
  THardDevicePinsPanel* FPanel;
};

class THardDevicePinsPanel::TIgnoreNotifications {
 public:
  // The previous flag is saved and restored on destruction, so nested guards leave an outer
  // guard's setting in place.
  explicit TIgnoreNotifications(THardDevicePinsPanel& APanel)
      : FPanel(APanel), FBefore(APanel.IgnoreNotifications) {
    FPanel.IgnoreNotifications = true;
  }
  TIgnoreNotifications(const TIgnoreNotifications&) = delete;
  TIgnoreNotifications& operator=(const TIgnoreNotifications&) = delete;
  ~TIgnoreNotifications() { FPanel.IgnoreNotifications = FBefore; }

 private:
  THardDevicePinsPanel& FPanel;
  bool FBefore;
};

// ---- callback objects

void THardDevicePinsPanel::TMyTimerHandler::HandleTimerEvent(int32_t AId) {
  // F is cleared when the panel goes, after which timer calls are dropped.
  if (F != nullptr) F->HandleTimerEvent(AId);
}

void THardDevicePinsPanel::TMyComponentPinSelectionListener::PinsSelected(
    const std::string& APins) {
  // A selection made on the schematic preview is handed to SelectFromPreview with its source,
  // which picks the opposite preview to mirror it.
  if (F != nullptr) F->SelectFromPreview(APins, eSelection_Schematic);
}

const DispatchTable& THardDevicePinsPanel::TMyComponentPinSelectionListener::Table() {
  using C = TMyComponentPinSelectionListener;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::selection::ComponentPinsSelected, C, PinsSelected));
  static const DispatchTable table(kEntries, {"ComponentPinSelectionListener"}, nullptr);
  return table;
}

void THardDevicePinsPanel::TMyModelEditorSelectionListener::PinsSelected(const std::string& APins) {
  if (F != nullptr) F->SelectFromPreview(APins, eSelection_Footprint);
}

const DispatchTable& THardDevicePinsPanel::TMyModelEditorSelectionListener::Table() {
  using C = TMyModelEditorSelectionListener;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::selection::ModelPinsSelected, C, PinsSelected));
  static const DispatchTable table(kEntries, {"ModelEditorSelectionListener"}, nullptr);
  return table;
}

// ---- creation and destruction

THardDevicePinsPanel::THardDevicePinsPanel(DispatchPtr AMorvelDevice, DispatchPtr AJTagDevice)
    : Impl_TimerHandler(new TMyTimerHandler(this)),
      Impl_ComponentPinSelectionListener(new TMyComponentPinSelectionListener(this)),
      Impl_ModelEditorSelectionListener(new TMyModelEditorSelectionListener(this)),
      FMorvelDevice(std::move(AMorvelDevice)),
      FFace(new TFace(this)) {
  RegisterEvent("Button_BSDLClick", [this](TControl* s) { Button_BSDLClick(s); });
  RegisterEvent("Button_UpdateClick", [this](TControl* s) { Button_UpdateClick(s); });
  RegisterEvent("Button_RebuildPCBLinksClick",
                [this](TControl* s) { Button_RebuildPCBLinksClick(s); });
  RegisterEvent("CheckBox_ScanPinsClick", [this](TControl* s) { CheckBox_ScanPinsClick(s); });
  RegisterEvent("CheckBox_HideUnassignedPinsClick",
                [this](TControl* s) { CheckBox_HideUnassignedPinsClick(s); });
  RegisterEvent("CheckBox_InstallLibraryClick",
                [this](TControl* s) { CheckBox_InstallLibraryClick(s); });
  // The handler names are registered before the form resource is loaded, and the controls are
  // looked up by name only after it.
  LoadFormResource(*this, PinsPanelResource());
  FPinList = static_cast<TTreeList*>(FindChild("PinList"));
  FCheckBox_ScanPins = static_cast<TCheckBox*>(FindChild("CheckBox_ScanPins"));
  FCheckBox_HideUnassignedPins = static_cast<TCheckBox*>(FindChild("CheckBox_HideUnassignedPins"));
  FCheckBox_InstallLibrary = static_cast<TCheckBox*>(FindChild("CheckBox_InstallLibrary"));
  FComboBox_PCBComponent = static_cast<TComboBox*>(FindChild("ComboBox_PCBComponent"));
  FComboBox_PCBComponent->OnChange = [this](TControl* s) { ComboBox_PCBComponentChange(s); };
  // Left disabled until RefreshPCBComponentList finds at least one component to offer.
  FComboBox_PCBComponent->SetEnabled(false);

  FImageList_PinStates.Width = 18;
  FImageList_PinStates.Height = 18;
  FImageList_PinStates.Descriptions = {"0", "1", "Toggling"};
  for (const char* band : kPinListBands) FPinList->AddBand(band);
  for (const TPinColumnSpec& spec : kPinColumns) {
    TTreeListColumn column{spec.Name, spec.Caption, spec.Band, spec.Width, spec.Visible};
    // Two columns are special: the live-update column is an editable check box, and the value
    // column shows the state image for "0", "1" or "2" (toggling).
    if (column.Name == kPinColumns[PinColumn_LiveUpdate].Name) {
      column.Kind = TTreeColumnKind::Check;
      column.Editable = true;
    } else if (column.Name == kPinColumns[PinColumn_Value].Name) {
      column.Kind = TTreeColumnKind::Image;
      column.Images = &FImageList_PinStates;
      column.ImageItems = {{"0", 0, "0"}, {"1", 1, "1"}, {"2", 2, "Toggling"}};
    }
    FPinList->AddColumn(std::move(column));
  }
  FPinList->MultiSelect = true;
  FPinList->AutoSort = true;
  // Only the live-update cell of a top-level pin row can be edited; cell and related-cell rows
  // stay fixed.
  FPinList->OnEditing = [](TTreeListNode& node, TTreeListColumn& column) {
    return node.Parent() == nullptr && column.Index == PinColumn_LiveUpdate;
  };
  FPinList->OnEdited = [this](TTreeListNode& node, TTreeListColumn& column) {
    PinListEdited(node, column);
  };
  FPinList->OnCustomDrawRow = [](const TTreeListNode& node, TTreeRowStyle& style) {
    // A pin row whose live update is switched off is drawn grey.
    style.Grey = node.Value(PinColumn_LiveUpdate) == kCheckFalse;
  };
  // A selection change is only flagged here; PinListSelectionFinished acts on it once the mouse or
  // key is released, so a drag updates the previews once.
  FPinList->OnSelectionChanged = [this](TControl*) { FHasSelectionChangesToHandle = true; };
  FPinList->OnMouseUp = [this](TControl*, TMouseButton, TShiftState, int, int) {
    PinListSelectionFinished();
  };
  FPinList->OnKeyUp = [this](TControl*, uint16_t&, TShiftState) { PinListSelectionFinished(); };
  FPinList->OnMouseDown = [this](TControl* s, TMouseButton b, TShiftState sh, int x, int y) {
    PinListMouseDown(s, b, sh, x, y);
  };
  // The column menu must exist before ReadSettings, which reads each column's setting through its
  // menu item.
  BuildColumnMenu();
  FPinList->PopupMenu = &FPinListMenu;

  ReadSettings();
  ApplyColumnVisibility();
  // Asking for the handle makes the window, whose number names the panel to the host.
  FPanelName = "HardDeviceViewer_PinPanels_" +
               std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(Handle())));
  // Made after FPanelName is set; the previews take the whole panel.
  FPreviews = std::make_unique<TPinsPanelPreviews>(*this);
  RebuildRequired = false;
  IgnoreNotifications = false;
  for (const char* area : {"Panel_Pins", "Panel_Bottom", "Panel_Symbol"})
    FindChild(area)->DoubleBuffered = true;
  // The absolute value of the object's address keeps the form name free of a minus sign.
  Name = "TJTagDeviceFrame" +
         std::to_string(std::llabs(static_cast<long long>(reinterpret_cast<intptr_t>(this))));
  JTagDevice = std::move(AJTagDevice);
  BSDLEntity = JTagDevice ? Call(JTagDevice, id::jtagdevice::GetBSDLEntity).AsObject() : nullptr;
  FPinList->Images = &SharedImageList();
  FPinList->Band(0)->Caption =
      "From JTAG Device: " + (JTagDevice ? Call(JTagDevice, id::jtagdevice::GetName).AsText() : "");
  // The timer calls back through the panel's face, which routes the call to Impl_TimerHandler;
  // CheckBox_ScanPinsClick later switches it with EnableTimer. Without a timer manager
  // ScanPinTimerID stays 0 and no timer event is ever accepted.
  if (const DispatchPtr timers = TimerManager())
    ScanPinTimerID =
        Call(timers, id::timer::AddTimer, DispatchPtr(AutomationInterface()), 100, false).AsUInt();
  // Rows are built now from the BSDL entity alone; project and board links come with the first
  // Rebuild.
  BuildRows();
  SetBounds(Left(), Top(), 1200, Height());
  UpdateColumnMenu();
  if (const DispatchPtr devices = HostDeviceManager()) {
    const std::string familyName = TextOf(DeviceInformation(), id::info::GetFamilyName);
    const DispatchPtr family =
        familyName.empty() ? nullptr
                           : Call(devices, id::devices::GetDeviceFamily, familyName).AsObject();
    // The default I/O standard is read from the device family's parameter when the family is known
    // and has it; otherwise it stays empty and LinkPort writes empty standards.
    if (family && Call(family, id::family::HasParameter, "WM_DefaultIOStandard").AsBool())
      FDevicePinDefaultIOStandard =
          Call(family, id::family::GetParameter, "WM_DefaultIOStandard").AsText();
  }
  FPCBComponentInfoManager = std::make_unique<TPCBComponentInfoManager>();
  // So the first Rebuild fills the board component list before looking up the chosen component.
  RebuildPCBComponentLinksRequired = true;
}

THardDevicePinsPanel::~THardDevicePinsPanel() {
  // Every path by which the host can call in is cut first, so a call arriving during teardown
  // finds no panel.
  FFace->PanelGone();
  Impl_TimerHandler->F = nullptr;
  Impl_ComponentPinSelectionListener->F = nullptr;
  Impl_ModelEditorSelectionListener->F = nullptr;
  // Settings are saved and the timer removed inside one guard, so a failing host call cannot stop
  // the destruction.
  try {
    WriteSettings();
    if (ScanPinTimerID != 0)
      if (const DispatchPtr timers = TimerManager())
        Call(timers, id::timer::RemoveTimer, static_cast<int32_t>(ScanPinTimerID));
  } catch (...) {
    // The host may be going down; the panel goes regardless.
  }
  // The list drops its menu before the rows and document links it refers to are freed.
  FPinList->PopupMenu = nullptr;
  FreeRows();
  DocumentLinks.clear();
}

IDispatch* THardDevicePinsPanel::AutomationInterface() {
  return FFace.Get();
}

void THardDevicePinsPanel::GetHelpName(TControl* AComponent, std::string& AName) {
  if (AComponent == this)
    AName = "HardDevicePinsPanel";
  else
    TServerPanelForm::GetHelpName(AComponent, AName);
}

// ---- settings and columns

void THardDevicePinsPanel::ReadSettings() {
  const DispatchPtr workspace = HostWorkspace();
  // Reads one boolean setting: a missing workspace or a stored text other than "True" or "False"
  // (in any case) gives the default.
  const auto read = [&](std::string_view AKey, bool ADefault) {
    if (!workspace) return ADefault;
    const std::string text =
        Call(workspace, id::options::Read, kSettingsSection, SettingName(AKey), BoolText(ADefault))
            .AsText();
    if (SameText(text, "True")) return true;
    if (SameText(text, "False")) return false;
    return ADefault;
  };
  // Set as the resource sets it: reading settings is no click.
  FCheckBox_InstallLibrary->SetProperty("Checked", BoolText(read(kSettingInstallLibrary, true)));
  // Each column's visibility is stored under its menu caption without ampersands, defaulting to
  // the column's own Visible flag.
  for (int32_t c = 0; c < kPinColumnCount; ++c)
    if (TMenuItem* item = FColumnItems[c])
      item->Checked = read(WithoutAmpersands(item->Caption), kPinColumns[c].Visible);
}

void THardDevicePinsPanel::WriteSettings() {
  const DispatchPtr workspace = HostWorkspace();
  if (!workspace) return;
  Call(workspace, id::options::Write, kSettingsSection, SettingName(kSettingInstallLibrary),
       BoolText(FCheckBox_InstallLibrary->Checked()));
  // Written under the same keys ReadSettings reads, so the column choices survive between
  // sessions.
  for (const TMenuItem* item : FColumnItems)
    if (item != nullptr)
      Call(workspace, id::options::Write, kSettingsSection,
           SettingName(WithoutAmpersands(item->Caption)), BoolText(item->Checked));
}

void THardDevicePinsPanel::BuildColumnMenu() {
  FColumnMenu = FPinListMenu.Items.Add("Hide/Show Column...");
  for (int32_t c = 0; c < kPinColumnCount; ++c) {
    // Columns without a menu caption get no item; their FColumnItems entry stays null and every
    // loop over the items skips them.
    if (kPinColumns[c].MenuItem == nullptr) continue;
    TMenuItem* item =
        FColumnMenu->Add(kPinColumns[c].MenuItem, [this](TControl*) { ApplyColumnVisibility(); });
    item->AutoCheck = true;
    item->Checked = kPinColumns[c].Visible;
    FColumnItems[c] = item;
  }
  FPinListMenu.Items.Add("-");
  FEnableSelectedItem = FPinListMenu.Items.Add(
      "&Enable Selected", [this](TControl*) { SetSelectedRowsUpdate(true, false); });
  FDisableSelectedItem = FPinListMenu.Items.Add(
      "&Disable Selected", [this](TControl*) { SetSelectedRowsUpdate(false, false); });
  FPinListMenu.Items.Add("Enable &All", [this](TControl*) { SetSelectedRowsUpdate(true, true); });
  FPinListMenu.Items.Add("Disa&ble All", [this](TControl*) { SetSelectedRowsUpdate(false, true); });
  FPinListMenu.Items.Add("-");
  FClearSelectionsItem =
      FPinListMenu.Items.Add("Clear Selections", [this](TControl*) { ClearSelectionsClick(); });
}

void THardDevicePinsPanel::ApplyColumnVisibility() {
  for (int32_t c = 0; c < kPinColumnCount; ++c) {
    const TMenuItem* item = FColumnItems[c];
    if (item == nullptr) continue;
    // The port's own settings show only while a project can give them.
    const bool projectColumn =
        c == PinColumn_IOStandard || c == PinColumn_SlewRate || c == PinColumn_DriveStrength;
    // A project column is shown only when both ticked and offered; UpdateColumnMenu offers them
    // only while an FPGA project path is set.
    FPinList->Column(c)->Visible = item->Checked && (!projectColumn || item->Visible);
  }
}

void THardDevicePinsPanel::UpdateColumnMenu() {
  for (const int32_t c : {PinColumn_IOStandard, PinColumn_SlewRate, PinColumn_DriveStrength})
    FColumnItems[c]->Visible = !FPGAProjectPath.empty();
  ApplyColumnVisibility();
}

// ---- the device

DispatchPtr THardDevicePinsPanel::DeviceInformation() {
  // Any failure to reach the driver gives null, which callers treat as a device with no
  // information.
  if (!FMorvelDevice) return nullptr;
  try {
    return Call(FMorvelDevice, id::device::GetDriver).AsObject();
  } catch (const OleError&) {
    return nullptr;
  }
}

std::string THardDevicePinsPanel::DeviceDisplayName() {
  const DispatchPtr info = DeviceInformation();
  std::string name =
      info ? TextOf(info, id::info::GetDeviceName) : TextOf(JTagDevice, id::jtagdevice::GetName);
  // For a device of the "Generic" family the name comes from the host's mapping by the JTAG
  // identifier code and instruction length; an empty mapping keeps the driver's name.
  if (info && SameText(TextOf(info, id::info::GetFamilyName), "Generic") && JTagDevice)
    if (const DispatchPtr devices = HostDeviceManager()) {
      const std::string mapped =
          Call(devices, id::devices::GetMappedDeviceName,
               Call(JTagDevice, id::jtagdevice::GetIdCode).AsUInt(),
               Call(JTagDevice, id::jtagdevice::GetInstructionLength).AsInt())
              .AsText();
      if (!mapped.empty()) name = mapped;
    }
  return name;
}

std::string THardDevicePinsPanel::DeviceLibraryName() {
  const DispatchPtr info = DeviceInformation();
  std::string library = TextOf(info, id::info::GetLibraryName);
  // The driver's library is used when it names one; only a "Generic" device with no library falls
  // back to the identifier mapping.
  if (library.empty() && info && SameText(TextOf(info, id::info::GetFamilyName), "Generic") &&
      JTagDevice)
    if (const DispatchPtr devices = HostDeviceManager())
      library = Call(devices, id::devices::GetMappedLibraryName,
                     Call(JTagDevice, id::jtagdevice::GetIdCode).AsUInt(),
                     Call(JTagDevice, id::jtagdevice::GetInstructionLength).AsInt())
                    .AsText();
  return library;
}

// ---- rows

void THardDevicePinsPanel::FreeRows() {
  // The list's rows point at the rows and cell wrappers: they go first.
  FPinList->Clear();
  // The cell wrappers and link maps are freed after the list, and the held pins last, since the
  // rows and maps keep plain pointers into them.
  CellWrappers.clear();
  ScanPinLinks_ByDesignator_Full.clear();
  ScanPinLinks_ByDesignator_Numeric.clear();
  ScanPinLinks_ByFPGAPortName.clear();
  ScanPinLinks_UnSorted.clear();
  FHeldPins.clear();
}

void THardDevicePinsPanel::BuildRows() {
  FreeRows();
  if (!BSDLEntity) return;
  const DispatchPtr info = DeviceInformation();
  // The device's pins by number, the first of each.
  std::unordered_map<std::string, IDispatch*, TextHash, TextEqual> devicePins;
  if (info) {
    try {
      const int32_t count = Call(info, id::info::GetDevicePinCount).AsInt();
      devicePins.reserve(static_cast<size_t>(count > 0 ? count : 0));
      for (int32_t i = 0; i < count; ++i) {
        DispatchPtr pin = Call(info, id::info::GetDevicePin, i).AsObject();
        if (!pin) continue;
        devicePins.emplace(Call(pin, id::pin::GetPinNumber).AsText(), pin.Get());
        FHeldPins.push_back(std::move(pin));
      }
    } catch (const OleError&) {
      // A device that tells no pins: the rows have no device pins.
    }
  }
  // Collected into a vector first because the row style depends on every pin's number being
  // checked.
  const int32_t count = Call(BSDLEntity, bs::Entity_GetPinCount).AsInt();
  std::vector<DispatchPtr> pins;
  pins.reserve(static_cast<size_t>(count > 0 ? count : 0));
  // Any pin number that is empty or does not begin with P or p, or an entity with no pins, sets
  // useFullOnly for every row built below.
  bool useFullOnly = count <= 0;
  for (int32_t i = 0; i < count; ++i) {
    DispatchPtr pin = Call(BSDLEntity, bs::Entity_GetPin, i).AsObject();
    if (!pin) continue;
    const std::string number = Call(pin, bs::ScanPin_GetPinNumber).AsText();
    if (number.empty() || (number[0] != 'P' && number[0] != 'p')) useFullOnly = true;
    pins.push_back(std::move(pin));
  }
  ScanPinLinks_UnSorted.reserve(pins.size());
  for (DispatchPtr& pin : pins) {
    auto row = std::make_unique<TScanPinLink>(pin.Get(), nullptr, useFullOnly);
    // A scan pin is paired with the device pin of the same numeric pin number, when there is one.
    const auto device = devicePins.find(row->PinNumber_Numeric());
    if (device != devicePins.end()) row->FDevicePin = device->second;
    // On duplicate designators emplace keeps the earlier row in both maps.
    ScanPinLinks_ByDesignator_Full.emplace(row->PinNumber_Full(), row.get());
    ScanPinLinks_ByDesignator_Numeric.emplace(row->PinNumber_Numeric(), row.get());
    ScanPinLinks_UnSorted.push_back(std::move(row));
    FHeldPins.push_back(std::move(pin));
  }
}

// The full designator is tried first and the numeric form second, so a text that names one row
// fully and another numerically resolves to the full match.
TScanPinLink* THardDevicePinsPanel::FindScanPinLink(const std::string& ADesignator) const {
  if (const auto it = ScanPinLinks_ByDesignator_Full.find(ADesignator);
      it != ScanPinLinks_ByDesignator_Full.end())
    return it->second;
  if (const auto it = ScanPinLinks_ByDesignator_Numeric.find(ADesignator);
      it != ScanPinLinks_ByDesignator_Numeric.end())
    return it->second;
  return nullptr;
}

void THardDevicePinsPanel::AddNetLink(TScanPinLink& ARow, const DispatchPtr& ANet,
                                      int32_t ABitIndex, TNetLinkKind AKind,
                                      const DispatchPtr& APort) {
  TNetLink* link = ARow.AddNetLink(ANet, ABitIndex, AKind);
  link->FPGAProject_Port = APort;
  // Each document the link paints on is registered once, keyed by file name; a later link to the
  // same path reuses the existing entry.
  for (const DispatchPtr& document : link->ItemDocuments()) {
    std::string path = Call(document, id::document::GetFileName).AsText();
    if (DocumentLinks.count(path) != 0) continue;
    std::string kind = Call(document, id::document::GetKind).AsText();
    DocumentLinks.emplace(path, std::make_unique<TDocumentLink>(document, path, std::move(kind)));
  }
}

void THardDevicePinsPanel::LinkToFPGAProject() {
  // Only a project of kind FPGAPROJECT has its current configuration set to the target before its
  // ports are read.
  if (FPGALevel_Project &&
      SameText(Call(FPGALevel_Project, id::document::GetKind).AsText(), "FPGAPROJECT"))
    Call(FPGALevel_Project, id::design::SetCurrentConfiguration, Target);
  if (!FPGALevel_SCHDocument) return;
  // Every port on the top-level sheet is linked; a port without a pin-number parameter is skipped
  // by LinkPort.
  const int32_t ports = Call(FPGALevel_SCHDocument, id::sheet::GetPortCount).AsInt();
  for (int32_t i = 0; i < ports; ++i)
    if (const DispatchPtr port = Call(FPGALevel_SCHDocument, id::sheet::GetPort, i).AsObject())
      LinkPort(port);
}

void THardDevicePinsPanel::LinkPort(const DispatchPtr& APort) {
  bool found = false;
  const std::string pins = NameOfParameter(APort, {"FPGA_PINNUM", "PINNUM"}, found);
  if (!found) return;
  const std::string portName = Call(APort, id::netitem::GetName).AsText();
  const std::string direction = Call(APort, id::port::GetDirectionText).AsText();
  const int32_t bits = Call(APort, id::port::GetBitCount).AsInt();
  const int32_t first = Call(APort, id::port::GetFirstIndex).AsInt();
  const bool ascending = Call(APort, id::port::GetBitOrder).AsInt() == 1;
  const DispatchPtr net = Call(APort, id::netitem::GetNet).AsObject();
  const std::vector<std::string> list = CommaList(pins);
  // A multi-bit port is spread over pins only when its pin list has exactly one entry per bit;
  // otherwise the whole trimmed text is looked up as one designator.
  const bool perBit = bits > 1 && list.size() == static_cast<size_t>(bits);
  const auto bitName = [&](int32_t i) {
    // Bit names count up or down from the first index: a 4-bit port D with first index 3 and bit
    // order other than 1 gives D(3), D(2), D(1), D(0).
    return portName + "(" + std::to_string(ascending ? first + i : first - i) + ")";
  };

  TScanPinLink* last = nullptr;
  const auto assign = [&](TScanPinLink& row, const std::string& name) {
    row.NetName_FPGA = name;
    row.PortDirection = direction;
    // The family's default standard is written first; an FPGA_IOSTANDARD parameter read below
    // overrides it.
    row.IOStandard = FDevicePinDefaultIOStandard;
    ScanPinLinks_ByFPGAPortName.emplace(name, &row);
  };
  if (perBit) {
    const int32_t members = net ? Call(net, id::net::GetMemberNetCount).AsInt() : 0;
    // List entry i goes with member net i; a pin that is found still becomes the last row even
    // when it is power, ground or has no member net, but only linked pins get a port name.
    for (int32_t i = 0; i < bits; ++i) {
      TScanPinLink* row = FindScanPinLink(list[static_cast<size_t>(i)]);
      if (row == nullptr) continue;
      last = row;
      if (i >= members || row->IsPowerOrGround()) continue;
      const DispatchPtr member = Call(net, id::net::GetMemberNet, i).AsObject();
      if (!member) continue;
      AddNetLink(*row, member, ascending ? first + i : first - i, eNetLink_Bus, APort);
      assign(*row, bitName(i));
    }
  } else if (TScanPinLink* row = FindScanPinLink(Trim(pins))) {
    last = row;
    if (!row->IsPowerOrGround()) {
      if (net) AddNetLink(*row, net, -1, eNetLink_Wire);
      assign(*row, portName);
    }
  }

  // Per-pin settings need a matched row that got a port name; a port matching only power or ground
  // pins stops here.
  if (last == nullptr || last->NetName_FPGA.empty()) return;
  const struct {
    const char* Parameter;
    std::string TScanPinLink::*Field;
  } kSettings[] = {{"FPGA_IOSTANDARD", &TScanPinLink::IOStandard},
                   {"FPGA_SLEW", &TScanPinLink::SlewRate},
                   {"FPGA_DRIVE", &TScanPinLink::DriveStrength}};
  for (const auto& setting : kSettings) {
    const std::string value = NameOfParameter(APort, {setting.Parameter}, found);
    if (!found) continue;
    const std::vector<std::string> values = CommaList(value);
    // A list of one value per bit goes to each bit's row by its bit name; any other value is
    // trimmed and given whole to the last matched row.
    if (bits > 1 && values.size() == static_cast<size_t>(bits)) {
      for (int32_t i = 0; i < bits; ++i) {
        const auto it = ScanPinLinks_ByFPGAPortName.find(bitName(i));
        if (it != ScanPinLinks_ByFPGAPortName.end())
          it->second->*setting.Field = values[static_cast<size_t>(i)];
      }
    } else {
      last->*setting.Field = Trim(value);
    }
  }
}

void THardDevicePinsPanel::LinkToBoard() {
  // Both the schematic and the PCB component are linked; a row found in both gets links to each,
  // and the PCB one runs second so its net name is the one kept.
  for (const DispatchPtr& component : {BoardLevel_SCHComponent, BoardLevel_PCBComponent})
    if (component) LinkBoardComponent(component);
}

void THardDevicePinsPanel::LinkBoardComponent(const DispatchPtr& AComponent) {
  const int32_t pins = Call(AComponent, id::component::GetPinCount).AsInt();
  for (int32_t i = 0; i < pins; ++i) {
    const DispatchPtr pin = Call(AComponent, id::component::GetPin, i).AsObject();
    if (!pin) continue;
    TScanPinLink* row = FindScanPinLink(Call(pin, id::componentpin::GetDesignator).AsText());
    if (row == nullptr) continue;
    const DispatchPtr net = Call(pin, id::netitem::GetNet).AsObject();
    // A pin with no net clears the row's PCB net name.
    row->NetName_PCB = net ? Call(net, id::net::GetName).AsText() : std::string();
    const DispatchPtr signal = Call(pin, id::componentpin::GetSignalNet).AsObject();
    // A signal net, when the pin has one, is linked in place of its plain net.
    const DispatchPtr target = signal ? signal : net;
    if (row->ValidToLinkToNet(target)) AddNetLink(*row, target, -1, eNetLink_Wire);
  }
}

// ---- rebuilding

bool THardDevicePinsPanel::LiveUpdateOn() {
  return FCheckBox_ScanPins->Checked();
}

bool THardDevicePinsPanel::ProjectNeedsCompiling(const DispatchPtr& AProject,
                                                 const DispatchPtr& ATopLevel) {
  // An embedded project never compiles here. A project with no top-level document compiles when it
  // has any documents; otherwise it compiles only while live update is on and its top-level
  // document is out of date.
  if (!AProject || SameText(Call(AProject, id::document::GetKind).AsText(), "EMBEDDEDPROJECT"))
    return false;
  if (!ATopLevel) return Call(AProject, id::project::GetDocumentCount).AsInt() > 0;
  return LiveUpdateOn() && !Call(ATopLevel, id::document::IsUpToDate).AsBool();
}

void THardDevicePinsPanel::Rebuild() {
  // Every last value is forgotten, so the first scan after rebuilding repaints every linked net.
  for (const auto& row : ScanPinLinks_UnSorted) row->LastValue = -1;
  const DispatchPtr workspace = HostWorkspace();
  FPGALevel_Project =
      workspace && !FPGAProjectPath.empty()
          ? Call(workspace, id::workspace::GetProjectByPath, FPGAProjectPath).AsObject()
          : nullptr;
  FPGALevel_SCHDocument = FPGALevel_Project
                              ? Call(FPGALevel_Project, id::design::GetTopLevelDocument).AsObject()
                              : nullptr;
  TControl* edit = FindChild("Edit_TopDocumentFileName");
  if (FPGALevel_Project) {
    FPinList->Band(2)->Caption =
        "To Project: " + FileNameOf(Call(FPGALevel_Project, id::project::GetFileName).AsText());
    // Compiling can change the top-level document, so it is fetched again.
    if (ProjectNeedsCompiling(FPGALevel_Project, FPGALevel_SCHDocument)) {
      Call(FPGALevel_Project, id::design::Compile);
      FPGALevel_SCHDocument = Call(FPGALevel_Project, id::design::GetTopLevelDocument).AsObject();
    }
    edit->SetCaption(FPGALevel_SCHDocument
                         ? Call(FPGALevel_SCHDocument, id::document::GetFileName).AsText()
                         : std::string());
  } else {
    FPinList->Band(2)->Caption = "No Project Assigned";
    edit->SetCaption("");
  }
  // Kept set: every rebuild offers the board components open now.
  if (RebuildPCBComponentLinksRequired) RefreshPCBComponentList();
  // Reads the component chosen in the combo box, so it runs after any refresh of that list.
  FindBoardComponents();
  // Rows are rebuilt before linking because both link passes write into them.
  BuildRows();
  LinkToFPGAProject();
  LinkToBoard();
  SetState_Controls();
  // Clearing the flag lets HandleTimerEvent start scanning again.
  RebuildRequired = false;
}

void THardDevicePinsPanel::RebuildIgnoringNotifications() {
  const TIgnoreNotifications ignore(*this);
  Rebuild();
}

void THardDevicePinsPanel::ClearLinks() {
  for (const auto& row : ScanPinLinks_UnSorted) row->ClearNetLinks();
  DocumentLinks.clear();
  // PCB live highlighting is ended and refreshed only while live update is on, since only then was
  // it started.
  if (BoardLevel_PCBDocument && LiveUpdateOn())
    if (const DispatchPtr pcb = ServerModule("PCB"))
      OnDocument([&] {
        const std::string path = Call(BoardLevel_PCBDocument, id::document::GetFileName).AsText();
        Call(pcb, id::pcbserver::EndLiveHighlighting, path);
        Call(pcb, id::pcbserver::RefreshLiveHighlighting, path);
      });
  FPGALevel_Project = nullptr;
  FPGALevel_SCHDocument = nullptr;
  BoardLevel_Project = nullptr;
  BoardLevel_SCHComponent = nullptr;
  BoardLevel_PCBComponent = nullptr;
  BoardLevel_SCHDocument = nullptr;
  BoardLevel_PCBDocument = nullptr;
  // Setting the flag stops the timer's scans until the next Rebuild.
  RebuildRequired = true;
}

void THardDevicePinsPanel::RefreshPCBComponentList() {
  FPCBComponentInfoManager->FLibraryReference = DeviceDisplayName();
  FPCBComponentInfoManager->FTargetProjectPath = FPGAProjectPath;
  TComboBox& combo = *FComboBox_PCBComponent;
  // OnChange is detached while the items are replaced, so filling the box does not run
  // ChangeBoardComponent; it is restored afterwards.
  const TNotifyEvent change = std::exchange(combo.OnChange, nullptr);
  const std::string remembered = combo.Text();
  FPCBComponentInfoManager->UpdateComponentsList();
  std::vector<std::string> items;
  FPCBComponentInfoManager->FillComponentDescriptions(&items);
  int32_t index = -1;
  // The earlier choice is kept when its text is still listed; with duplicates the last match wins.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == remembered) index = static_cast<int32_t>(i);
  // Until a person chooses, the first component that carries the project is the board's.
  if (index < 0 && !items.empty()) index = 0;
  // The index is cleared before the items are swapped so no stale index points into the new list.
  combo.SetItemIndex(-1);
  combo.Items = std::move(items);
  combo.SetItemIndex(index);
  combo.OnChange = change;
  combo.SetEnabled(!combo.Items.empty());
}

void THardDevicePinsPanel::FindBoardComponents() {
  // Every board link is cleared first, so any early return leaves no board component set.
  BoardLevel_Project = nullptr;
  BoardLevel_SCHComponent = nullptr;
  BoardLevel_PCBComponent = nullptr;
  BoardLevel_SCHDocument = nullptr;
  BoardLevel_PCBDocument = nullptr;
  const TPCBComponentInfo* info =
      FPCBComponentInfoManager->GetPCBComponentInfoFromDescription(FComboBox_PCBComponent->Text());
  if (info == nullptr) return;
  const DispatchPtr workspace = HostWorkspace();
  const DispatchPtr project =
      workspace ? Call(workspace, id::workspace::GetProjectByPath, info->FProjectPath).AsObject()
                : nullptr;
  if (!project) return;
  BoardLevel_Project = project;
  const int32_t documents = Call(project, id::project::GetDocumentCount).AsInt();
  // With several PCB documents in the project the last in its order is used.
  for (int32_t i = 0; i < documents; ++i) {
    const DispatchPtr document = Call(project, id::project::GetDocument, i).AsObject();
    if (document && SameText(Call(document, id::document::GetKind).AsText(), "PCB"))
      BoardLevel_PCBDocument = document;
  }
  // The first component whose designator matches the chosen one, ignoring case, is taken; none
  // gives null.
  const auto componentOf = [&](const DispatchPtr& ADocument) -> DispatchPtr {
    const int32_t count = Call(ADocument, id::sheet::GetComponentCount).AsInt();
    for (int32_t i = 0; i < count; ++i) {
      DispatchPtr component = Call(ADocument, id::sheet::GetComponent, i).AsObject();
      if (component && SameText(Call(component, id::component::GetDesignator).AsText(),
                                info->FComponentDesignator))
        return component;
    }
    return nullptr;
  };
  BoardLevel_SCHDocument = Call(project, id::design::GetTopLevelDocument).AsObject();
  if (BoardLevel_SCHDocument) BoardLevel_SCHComponent = componentOf(BoardLevel_SCHDocument);
  if (!BoardLevel_PCBDocument) return;
  // A PCB document with no components has the project's component mappings fetched before the
  // search.
  if (Call(BoardLevel_PCBDocument, id::sheet::GetComponentCount).AsInt() == 0)
    Call(project, id::design::GetComponentMappings, BoardLevel_PCBDocument);
  BoardLevel_PCBComponent = componentOf(BoardLevel_PCBDocument);
}

// ---- filling the list

void THardDevicePinsPanel::FillBSDLInformation() {
  const auto set = [this](const char* AEdit, const std::string& AText) {
    if (TControl* edit = FindChild(AEdit)) edit->SetCaption(AText);
  };
  const DispatchPtr& e = BSDLEntity;
  const int32_t instructionLength = Call(e, bs::Entity_GetInstructionLength).AsInt();
  set("Edit_EntityName", Call(e, bs::Entity_GetName).AsText());
  set("Edit_InstructionLength", std::to_string(instructionLength));
  set("Edit_BoundaryLength", std::to_string(Call(e, bs::Entity_GetBoundaryLength).AsInt()));
  set("Edit_PinCount", std::to_string(Call(e, bs::Entity_GetPinCount).AsInt()));
  char text[48];
  // The identifier code is shown as eight upper-case hexadecimal digits with leading zeros.
  std::snprintf(text, sizeof text, "%08X", Call(e, bs::Entity_GetIdCode).AsUInt());
  set("Edit_IDCode", text);
  const struct {
    const char* Edit;
    DISPID Pin;
  } kTapPins[] = {{"Edit_TDI", bs::Entity_GetPin_TDI},
                  {"Edit_TDO", bs::Entity_GetPin_TDO},
                  {"Edit_TMS", bs::Entity_GetPin_TMS},
                  {"Edit_TCK", bs::Entity_GetPin_TCK},
                  {"Edit_TRST", bs::Entity_GetPin_TRST}};
  for (const auto& tap : kTapPins) {
    const DispatchPtr pin = Call(e, tap.Pin).AsObject();
    set(tap.Edit, pin ? Call(pin, bs::ScanPin_GetPinNumber).AsText() : std::string());
  }
  const struct {
    const char* Edit;
    DISPID OpCode;
  } kInstructions[] = {{"Edit_Instruction_EXTEST", bs::Entity_GetInstruction_EXTEST},
                       {"Edit_Instruction_SAMPLE", bs::Entity_GetInstruction_SAMPLE},
                       {"Edit_Instruction_IDCODE", bs::Entity_GetInstruction_IDCODE},
                       {"Edit_Instruction_USERCODE", bs::Entity_GetInstruction_USERCODE},
                       {"Edit_Instruction_CLAMP", bs::Entity_GetInstruction_CLAMP},
                       {"Edit_Instruction_HIGHZ", bs::Entity_GetInstruction_HIGHZ}};
  for (const auto& instruction : kInstructions)
    set(instruction.Edit, OpCodeText(Call(e, instruction.OpCode).AsUInt(), instructionLength));
  // The clock speed in hertz is shown in MHz with two decimals: 25000000 gives "25.00 MHz".
  std::snprintf(text, sizeof text, "%.2f MHz",
                Call(e, bs::Entity_GetScanClockMaxSpeed).AsReal() / 1e6);
  set("Edit_MaxClockSpeed", text);
  set("Edit_ClockHaltMode",
      EnumText(kHaltModeText, Call(e, bs::Entity_GetScanClockHaltMode).AsInt()));
  set("Edit_Conformance", Call(e, bs::Entity_GetConformanceStatement).AsText());
  set("Edit_Compliance", Call(e, bs::Entity_GetCompliancePattern).AsText());
  set("Edit_BSDLFilename", FileNameOf(Call(e, bs::Entity_GetFilename).AsText()));
}

void THardDevicePinsPanel::FillRow(TScanPinLink& ARow) {
  TTreeListNode* node = FPinList->AddNode();
  ARow.TreeNode = node;
  // Row nodes point at their scan pin link and cell nodes at a cell wrapper; ScanPins and the
  // selection code tell them apart by whether the node has a parent.
  node->Data = &ARow;
  node->ImageIndex = kImagePin;
  // Every new row starts with live update on; SetState_Controls enables the row itself to match.
  node->SetValue(PinColumn_LiveUpdate, std::string(kCheckTrue));
  node->SetValue(PinColumn_IO, EnumText(kPinElectricalText, ARow.Direction));
  node->SetValue(PinColumn_Kind, EnumText(kScanPinKindText, ARow.Kind));
  node->SetValue(PinColumn_Number, ARow.PinNumber_Full());
  node->SetValue(PinColumn_PortName, ARow.NetName_FPGA);
  node->SetValue(PinColumn_PortDirection, ARow.PortDirection);
  node->SetValue(PinColumn_IOStandard, ARow.IOStandard);
  node->SetValue(PinColumn_SlewRate, ARow.SlewRate);
  node->SetValue(PinColumn_DriveStrength, ARow.DriveStrength);
  if (IDispatch* device = ARow.DevicePin()) {
    node->SetValue(PinColumn_BankNumber, Call(device, id::pin::GetIOBank).AsText());
    node->SetValue(PinColumn_IOPin, BoolText(Call(device, id::pin::GetIsIOPin).AsBool()));
    node->SetValue(PinColumn_VREFPin, BoolText(Call(device, id::pin::GetIsVREFPin).AsBool()));
    node->SetValue(PinColumn_CLKPin, BoolText(Call(device, id::pin::GetIsCLKPin).AsBool()));
    node->SetValue(PinColumn_ConfigPin, BoolText(Call(device, id::pin::GetIsSpecialPin).AsBool()));
  }
  std::string pinName = ARow.PinName;
  const int32_t cells = Call(ARow.ScanPin(), bs::ScanPin_GetBoundaryCellCount).AsInt();
  for (int32_t i = 0; i < cells; ++i) {
    const DispatchPtr cell = Call(ARow.ScanPin(), bs::ScanPin_GetBoundaryCell, i).AsObject();
    if (!cell) continue;
    CellWrappers.push_back(std::make_unique<TCellWrapper>(cell));
    TTreeListNode* child = node->AddChild();
    child->Data = CellWrappers.back().get();
    child->ImageIndex = kImageCell;
    const std::string portId = Call(cell, bs::Cell_GetPortId).AsText();
    // A pin without a name takes the port id of its first cell.
    if (pinName.empty()) pinName = portId;
    child->SetValue(PinColumn_PinName,
                    "Cell " + std::to_string(Call(cell, bs::Cell_GetCellNumber).AsInt()));
    child->SetValue(PinColumn_IO, portId);
    child->SetValue(PinColumn_Kind,
                    EnumText(kCellKindText, Call(cell, bs::Cell_GetCellKind).AsInt()));
    child->SetValue(PinColumn_LiveUpdate, std::string(kCheckNone));
    const struct {
      DISPID Link;
      const char* Caption;
    } kRelated[] = {{bs::Cell_GetControlCell, "Control Cell "},
                    {bs::Cell_GetTargetCell, "Target Cell "}};
    // A cell's control and target cells are shown as grandchildren with no data, so ScanPins never
    // reads a value for them.
    for (const auto& related : kRelated)
      if (const DispatchPtr other = Call(cell, related.Link).AsObject()) {
        TTreeListNode* grandchild = child->AddChild();
        grandchild->ImageIndex = kImageCell;
        grandchild->SetValue(
            PinColumn_PinName,
            related.Caption + std::to_string(Call(other, bs::Cell_GetCellNumber).AsInt()));
        grandchild->SetValue(PinColumn_LiveUpdate, std::string(kCheckNone));
      }
  }
  node->SetValue(PinColumn_PinName, pinName);
}

void THardDevicePinsPanel::SetState_Controls() {
  if (!BSDLEntity) return;
  struct TUpdate {
    TTreeList& List;
    explicit TUpdate(TTreeList& AList) : List(AList) { List.BeginUpdate(); }
    ~TUpdate() { List.EndUpdate(); }
  } update(*FPinList);
  // Clearing the list drops every node, so each row's TreeNode is reset; the cell wrappers go
  // after the list that points at them.
  FPinList->Clear();
  for (const auto& row : ScanPinLinks_UnSorted) row->TreeNode = nullptr;
  ApplyColumnVisibility();
  CellWrappers.clear();
  FillBSDLInformation();
  const bool hideUnassigned = FCheckBox_HideUnassignedPins->Checked();
  for (const auto& row : ScanPinLinks_UnSorted) {
    row->LastValue = -1;
    // With hiding on, a row without an FPGA port name is left out of the list and its live update
    // is switched off; every shown row is switched on.
    if (!hideUnassigned || !row->NetName_FPGA.empty()) {
      FillRow(*row);
      row->SetUpdateEnabled(true);
    } else {
      row->SetUpdateEnabled(false);
    }
  }
  FSchLibraryPath.clear();
  UpdatePreviews();
  const int32_t index = JTagDevice ? Call(JTagDevice, id::jtagdevice::GetIndex).AsInt() : 0;
  // Shows, for a device at JTAG index 2, its name followed by " Pin States on JTAG 2".
  SetCaption(DeviceDisplayName() + " Pin States on JTAG " + std::to_string(index));
}

void THardDevicePinsPanel::UpdatePreviews() {
  if (FPreviews) FPreviews->Update(DeviceDisplayName(), DeviceLibraryName());
}

// ---- the live scan

bool THardDevicePinsPanel::PanelShowing() {
  // Before the window exists only the Visible flag counts; afterwards the window must also be
  // visible on screen.
  return Visible() && (!HandleAllocated() || IsWindowVisible(Handle()) != 0);
}

void THardDevicePinsPanel::ScanPins() {
  if (!PanelShowing() || !BSDLEntity) return;
  // The boundary is sampled once, then every row reads its value from that one sample.
  if (JTagDevice) Call(JTagDevice, id::jtagdevice::SampleBoundary, BSDLEntity);
  for (const auto& row : ScanPinLinks_UnSorted) row->ReadCurrentValue();
  {
    FPinList->BeginUpdate();
    struct TEnd {
      TTreeList& List;
      ~TEnd() { List.EndUpdate(); }
    } end{*FPinList};
    // The nodes are walked depth first with an explicit stack, pushed in reverse so they come off
    // in list order.
    std::vector<TTreeListNode*> pending;
    for (auto it = FPinList->Nodes().rbegin(); it != FPinList->Nodes().rend(); ++it)
      pending.push_back(it->get());
    while (!pending.empty()) {
      TTreeListNode* node = pending.back();
      pending.pop_back();
      // Only nodes ticked for live update and carrying data are read; the value cell is written
      // only when its text changes, which limits repainting.
      if (node->Value(PinColumn_LiveUpdate) == kCheckTrue && node->Data != nullptr) {
        const int32_t value =
            node->Parent() == nullptr
                ? static_cast<TScanPinLink*>(node->Data)->CurrentValue()
                : Call(static_cast<TCellWrapper*>(node->Data)->Cell(), bs::Cell_GetCurrentValue)
                      .AsInt();
        std::string text = std::to_string(value);
        if (node->Value(PinColumn_Value) != text) node->SetValue(PinColumn_Value, std::move(text));
      }
      for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
        pending.push_back(it->get());
    }
  }
  std::string high;
  for (const auto& row : ScanPinLinks_UnSorted)
    if (row->CurrentValue() == 1) high += "," + row->PinNumber_Numeric();
  FPreviews->HighlightPins(high);
  UpdateDocumentHighlights();
}

void THardDevicePinsPanel::UpdateDocumentHighlights() {
  // Low values first, so that a net two pins share ends with the high one.
  std::vector<TScanPinLink*> changed;
  // Only rows with live update on whose value moved since the last scan are repainted.
  for (const bool low : {true, false})
    for (const auto& row : ScanPinLinks_UnSorted)
      if (row->UpdateEnabled() && row->CurrentValue() != row->LastValue &&
          (row->CurrentValue() == 0) == low)
        changed.push_back(row.get());
  for (const auto& entry : DocumentLinks) {
    const auto& document = *entry.second;
    for (TScanPinLink* row : changed)
      for (const auto& link : row->NetLinks) OnDocument([&] { link->PerformUpdate(document); });
  }
  // Every row's value is recorded afterwards, including rows whose update is off.
  for (const auto& row : ScanPinLinks_UnSorted) row->LastValue = row->CurrentValue();
  if (BoardLevel_PCBDocument)
    if (const DispatchPtr pcb = ServerModule("PCB"))
      OnDocument([&] {
        Call(pcb, id::pcbserver::RefreshLiveHighlighting,
             Call(BoardLevel_PCBDocument, id::document::GetFileName).AsText());
      });
}

void THardDevicePinsPanel::HandleTimerEvent(int32_t AId) {
  // Only this panel's scan timer is accepted, and never while a rebuild is pending.
  if (ScanPinTimerID != 0 && static_cast<uint32_t>(AId) == ScanPinTimerID && !RebuildRequired)
    ScanPins();
}

// ---- the host's requests

void THardDevicePinsPanel::SetProjectDetails(const std::string& AProjectPath,
                                             const std::string& ATarget) {
  // Paths and targets are compared ignoring case; an unchanged pair leaves the links alone.
  if (SameText(AProjectPath, FPGAProjectPath) && SameText(ATarget, Target)) return;
  FPGAProjectPath = AProjectPath;
  Target = ATarget;
  UpdateColumnMenu();
  ClearLinks();
  // Rebuild may compile the project, and the resulting notifications must not clear the links
  // while it runs.
  RebuildIgnoringNotifications();
}

bool THardDevicePinsPanel::LiveUpdateNet(const DispatchPtr& ANet, bool AUpdateEnabled) {
  bool matched = false;
  for (const auto& row : ScanPinLinks_UnSorted) {
    // A hidden pin keeps its live update off: only rows of the list are switched.
    if (row->TreeNode == nullptr) continue;
    bool linked = false;
    // A row matches when any of its links targets the very same net object.
    for (const auto& link : row->NetLinks) linked = linked || SameObject(link->TargetNet, ANet);
    if (!linked) continue;
    matched = true;
    SetRowUpdate(*row, AUpdateEnabled, false);
  }
  return matched;
}

void THardDevicePinsPanel::SetVisible() {
  if (const DispatchPtr gui = HostGUIManager()) Call(gui, id::gui::ShowPanel, FPanelName, true);
}

void THardDevicePinsPanel::SetHidden() {
  if (const DispatchPtr gui = HostGUIManager()) Call(gui, id::gui::ShowPanel, FPanelName, false);
}

int32_t THardDevicePinsPanel::GetPreferredWidth() {
  // The preferred width is the pins area, the splitter and the symbol area plus a 12-pixel margin;
  // the height below is formed the same way.
  return FindChild("Panel_Pins")->Width() + FindChild("Splitter_Vertical")->Width() +
         FindChild("Panel_Symbol")->Width() + 12;
}

int32_t THardDevicePinsPanel::GetPreferredHeight() {
  return FindChild("Panel_Pins")->Height() + FindChild("Splitter_Horizontal")->Height() +
         FindChild("Panel_Bottom")->Height() + 12;
}

void THardDevicePinsPanel::SetMouseHandler(TMouseEvent AnEvent) {
  FindChild("Panel_Pins")->OnMouseDown = std::move(AnEvent);
}

// ---- the user's switches

void THardDevicePinsPanel::Button_BSDLClick(TControl*) {
  TControl* details = FindChild("Panel_Details");
  details->SetVisible(!details->Visible());
}

void THardDevicePinsPanel::Button_UpdateClick(TControl*) {
  ScanPins();
}

void THardDevicePinsPanel::CheckBox_ScanPinsClick(TControl*) {
  const bool on = LiveUpdateOn();
  // Switching off resets every highlighted object and forgets each last value, so switching on
  // again repaints all nets.
  if (!on)
    for (const auto& row : ScanPinLinks_UnSorted) {
      row->ResetAllObjectsLiveHighlightValue();
      row->LastValue = -1;
    }
  if (ScanPinTimerID != 0)
    if (const DispatchPtr timers = TimerManager())
      Call(timers, id::timer::EnableTimer, static_cast<int32_t>(ScanPinTimerID), on);
  if (const DispatchPtr sch = ServerModule("Sch"))
    Call(sch, id::schserver::SetLiveHighlighting, on);
  if (BoardLevel_PCBDocument)
    if (const DispatchPtr pcb = ServerModule("PCB"))
      OnDocument([&] {
        const std::string path = Call(BoardLevel_PCBDocument, id::document::GetFileName).AsText();
        if (on) {
          Call(pcb, id::pcbserver::StartLiveHighlighting, path);
        } else {
          Call(pcb, id::pcbserver::EndLiveHighlighting, path);
          Call(pcb, id::pcbserver::RefreshLiveHighlighting, path);
        }
      });
  // Live update being on can make a project need compiling, which then forces a full rebuild.
  if (ProjectNeedsCompiling(FPGALevel_Project, FPGALevel_SCHDocument)) ClearLinks();
  if (RebuildRequired) RebuildIgnoringNotifications();
}

void THardDevicePinsPanel::CheckBox_HideUnassignedPinsClick(TControl*) {
  SetState_Controls();
}

void THardDevicePinsPanel::CheckBox_InstallLibraryClick(TControl*) {
  // The previews look their library up again when it may now be installed.
  if (FCheckBox_InstallLibrary->Checked()) UpdatePreviews();
}

void THardDevicePinsPanel::ComboBox_PCBComponentChange(TControl*) {
  ChangeBoardComponent(false);
}

void THardDevicePinsPanel::Button_RebuildPCBLinksClick(TControl*) {
  ChangeBoardComponent(true);
}

void THardDevicePinsPanel::ChangeBoardComponent(bool ARefreshList) {
  const bool wasOn = LiveUpdateOn();
  // The scan is paused while the board links are rebuilt and resumed afterwards if it was on.
  if (wasOn) FCheckBox_ScanPins->SetChecked(false);
  {
    const TIgnoreNotifications ignore(*this);
    if (ARefreshList) RefreshPCBComponentList();
    ClearLinks();
    Rebuild();
  }
  // Set again so that later rebuilds refresh the component list.
  RebuildPCBComponentLinksRequired = true;
  if (wasOn) FCheckBox_ScanPins->SetChecked(true);
}

void THardDevicePinsPanel::SetRowUpdate(TScanPinLink& ARow, bool AEnabled, bool AResetLastValue) {
  ARow.SetUpdateEnabled(AEnabled);
  if (ARow.TreeNode != nullptr)
    ARow.TreeNode->SetValue(PinColumn_LiveUpdate, std::string(AEnabled ? kCheckTrue : kCheckFalse));
  // Forgetting the last value makes the next scan repaint this row's nets.
  if (AResetLastValue) ARow.LastValue = -1;
}

// A comma-led list of the numeric numbers of every row with live update on, hidden rows included.
std::string THardDevicePinsPanel::LiveUpdatePinList() const {
  std::string list;
  for (const auto& row : ScanPinLinks_UnSorted)
    if (row->UpdateEnabled()) list += "," + row->PinNumber_Numeric();
  return list;
}

std::string THardDevicePinsPanel::SelectedPinList() const {
  std::string list;
  for (const TTreeListNode* node : FPinList->Selections())
    if (node->Parent() == nullptr && node->Data != nullptr)
      list += "," + static_cast<const TScanPinLink*>(node->Data)->PinNumber_Numeric();
  return list;
}

void THardDevicePinsPanel::ShowLiveUpdatePins() {
  FPreviews->ShowSpecifiedPinsOnly(LiveUpdatePinList());
}

void THardDevicePinsPanel::PinListEdited(TTreeListNode& ANode, TTreeListColumn& AColumn) {
  if (AColumn.Index != PinColumn_LiveUpdate || ANode.Parent() != nullptr || ANode.Data == nullptr)
    return;
  // The row follows the check box's new state, and the previews then show only the live-updating
  // pins.
  static_cast<TScanPinLink*>(ANode.Data)->SetUpdateEnabled(ANode.Checked(PinColumn_LiveUpdate));
  ShowLiveUpdatePins();
}

void THardDevicePinsPanel::SetSelectedRowsUpdate(bool AEnabled, bool AAllRows) {
  std::vector<TTreeListNode*> nodes;
  // For all rows the top-level nodes are taken; otherwise the selection, of which cell nodes are
  // skipped below.
  if (AAllRows)
    for (const auto& node : FPinList->Nodes()) nodes.push_back(node.get());
  else
    nodes = FPinList->Selections();
  for (TTreeListNode* node : nodes)
    if (node->Parent() == nullptr && node->Data != nullptr)
      SetRowUpdate(*static_cast<TScanPinLink*>(node->Data), AEnabled, true);
  ShowLiveUpdatePins();
}

void THardDevicePinsPanel::PinListMouseDown(TControl*, TMouseButton AButton, TShiftState, int,
                                            int) {
  // Before the menu opens, the enable and disable items need a selected pin row and the clear item
  // any selection at all.
  if (AButton != mbRight) return;
  bool rowSelected = false;
  for (const TTreeListNode* node : FPinList->Selections())
    rowSelected = rowSelected || node->Parent() == nullptr;
  FEnableSelectedItem->Enabled = rowSelected;
  FDisableSelectedItem->Enabled = rowSelected;
  FClearSelectionsItem->Enabled = FPinList->SelectionCount() > 0;
}

void THardDevicePinsPanel::PinListSelectionFinished() {
  // Runs once for each batch of selection changes; a release with nothing changed does nothing.
  if (!FHasSelectionChangesToHandle) return;
  FHasSelectionChangesToHandle = false;
  const std::string list = SelectedPinList();
  FPreviews->ShowPinsAsSelected(TPinsPanelPreviews::ePreview_Symbol, list);
  FPreviews->ShowPinsAsSelected(TPinsPanelPreviews::ePreview_Footprint, list);
}

void THardDevicePinsPanel::ClearSelectionsClick() {
  FPinList->ClearSelection();
  FHasSelectionChangesToHandle = true;
  PinListSelectionFinished();
}

void THardDevicePinsPanel::SelectFromPreview(const std::string& APins, TSelectionSource ASource) {
  std::unordered_set<std::string, TextHash, TextEqual> wanted;
  // Empty entries are dropped, so a comma-led list such as ",3,7" selects pins 3 and 7.
  for (std::string& pin : CommaList(APins))
    if (!pin.empty()) wanted.insert(std::move(pin));
  FPinList->ClearSelection();
  TTreeListNode* first = nullptr;
  for (const auto& node : FPinList->Nodes()) {
    const auto* row = static_cast<const TScanPinLink*>(node->Data);
    if (row == nullptr || wanted.count(row->PinNumber_Numeric()) == 0) continue;
    node->SetSelected(true);
    if (first == nullptr) first = node.get();
  }
  // The first matching row is focused; with no match the focus is set to null.
  FPinList->SetFocusedNode(first);
  // The selection is mirrored on the other preview: a schematic selection shows on the footprint,
  // a footprint selection on the symbol.
  FPreviews->ShowPinsAsSelected(ASource == eSelection_Schematic
                                    ? TPinsPanelPreviews::ePreview_Footprint
                                    : TPinsPanelPreviews::ePreview_Symbol,
                                APins);
}

// ---- notifications

bool THardDevicePinsPanel::IsPanelsProject(const DispatchPtr& AProject, const std::string& APath,
                                           const DispatchPtr& AOurs) const {
  // A project matches ours by identity, or by file name ignoring case when a path is given; with
  // no project of ours nothing matches.
  if (!AOurs) return false;
  if (AProject && SameObject(AProject, AOurs)) return true;
  return !APath.empty() && SameText(APath, Call(AOurs, id::project::GetFileName).AsText());
}

void THardDevicePinsPanel::ReceiveNotification(const DispatchPtr& ANotification) {
  if (!ANotification) return;
  const std::string kind = Call(ANotification, note::GetKind).AsText();
  if (SameText(kind, note::kDocument))
    ReceiveDocumentNotification(ANotification);
  else if (SameText(kind, note::kMorvel))
    ReceiveMorvelNotification(ANotification);
}

void THardDevicePinsPanel::ReceiveDocumentNotification(const DispatchPtr& ANotification) {
  // The guard taken below makes notifications raised while one is handled, or during a rebuild,
  // return here.
  if (IgnoreNotifications) return;
  const DispatchPtr named = Call(ANotification, note::GetDocument).AsObject();
  if (!named) return;
  const TIgnoreNotifications ignore(*this);
  const int32_t code = Call(ANotification, note::GetCode).AsInt();
  const std::string path = Call(ANotification, note::GetDocumentPath).AsText();
  const std::string kind = UpperCase(Call(ANotification, note::GetDocumentKind).AsText());

  // What it names: a project by its kind, or a document and the project that owns it.
  DispatchPtr project;
  std::string projectPath;
  std::string projectKind;
  DispatchPtr document;
  const DispatchPtr workspace = HostWorkspace();
  // A project notification is resolved through the workspace by path; a document notification is
  // resolved to its document and the project that owns it. Other kinds leave both unset.
  if (kind == "FPGAPROJECT" || kind == "PCBPROJECT" || kind == "EMBEDDEDPROJECT") {
    project =
        workspace ? Call(workspace, id::workspace::GetProjectByPath, path).AsObject() : nullptr;
    if (!project) project = named;
    projectPath = path;
    projectKind = kind;
  } else if (kind == "SCH" || kind == "PCB") {
    document =
        workspace ? Call(workspace, id::workspace::GetDocumentByPath, path).AsObject() : nullptr;
    if (!document) document = named;
    project = Call(document, id::document::GetProject).AsObject();
    if (project) {
      projectPath = Call(project, id::project::GetFileName).AsText();
      projectKind = UpperCase(Call(project, id::document::GetKind).AsText());
    }
  }
  const bool pcbProject = projectKind == "PCBPROJECT";
  // A PCB project is compared with the board's project; any other with the FPGA project.
  const auto namesOurProject = [&] {
    return pcbProject ? IsPanelsProject(project, projectPath, BoardLevel_Project)
                      : IsPanelsProject(project, projectPath, FPGALevel_Project);
  };

  switch (code) {
    case note::ProjectCompiled:
      // ClearLinks may have dropped the FPGA project, so it is looked up again by path before
      // asking whether the compiled project is ours.
      if (RebuildRequired || !FPGALevel_Project)
        FPGALevel_Project =
            workspace && !FPGAProjectPath.empty()
                ? Call(workspace, id::workspace::GetProjectByPath, FPGAProjectPath).AsObject()
                : nullptr;
      if (namesOurProject()) ClearLinks();
      if (RebuildRequired) Rebuild();
      break;
    case note::ProjectClosed:
      if (namesOurProject()) ClearLinks();
      break;
    case note::DocumentChanged:
    case note::DocumentClosed:
      // A change to a document of our project, or to any document a link paints on, drops the
      // links.
      if (namesOurProject() || DocumentLinks.count(path) != 0) ClearLinks();
      break;
    case note::DocumentOpened: {
      const TPCBComponentInfo* chosen =
          FPCBComponentInfoManager->GetPCBComponentInfoFromDescription(
              FComboBox_PCBComponent->Text());
      // Only a PCB document opened in the project of the chosen board component drops the links,
      // so the next rebuild can find its component.
      if (kind == "PCB" && chosen != nullptr && SameText(projectPath, chosen->FProjectPath))
        ClearLinks();
      break;
    }
    default: break;
  }
}

void THardDevicePinsPanel::ReceiveMorvelNotification(const DispatchPtr& ANotification) {
  // The same notification object arriving twice is handled once.
  if (IgnoreNotifications || SameObject(ANotification, FPrevNotification)) return;
  const TIgnoreNotifications ignore(*this);
  FPrevNotification = ANotification;
  switch (Call(ANotification, note::GetCode).AsInt()) {
    case note::ChainChanged:
      if (RebuildRequired) Rebuild();
      break;
    case note::DeviceChanged:
      // Only a generic device is reloaded, since its name and library depend on the identifier
      // mapping.
      if (SameText(TextOf(DeviceInformation(), id::info::GetFamilyName), "Generic"))
        ReloadGenericDevice();
      break;
    default: break;
  }
}

void THardDevicePinsPanel::ReloadGenericDevice() {
  // A generic device's name and library come from the identifier mapping just changed.
  BSDLEntity = JTagDevice ? Call(JTagDevice, id::jtagdevice::GetBSDLEntity).AsObject() : nullptr;
  FSchLibraryPath.clear();
  // New previews replace the old so they show the device under its new name.
  FPreviews = std::make_unique<TPinsPanelPreviews>(*this);
  ClearLinks();
  Rebuild();
}

// ---- the view

THardDevicePinsPanelView::THardDevicePinsPanelView(THardDevicePinsPanel* APanel)
    : TServerPanelView(APanel->PanelName(), APanel) {}

const DispatchTable& THardDevicePinsPanelView::Table() {
  using C = THardDevicePinsPanelView;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::serverview::GetCategory, C, GetCategory),
                      MORVEL_DISP(id::serverview::GetSubCategory, C, GetSubCategory));
  // Names this table "CategorizedServerView" and chains it to TAbstractSDKServerView's table for
  // any other dispid.
  static const DispatchTable table(kEntries, {"CategorizedServerView"},
                                   &TAbstractSDKServerView::Table());
  return table;
}

}  // namespace morvel
