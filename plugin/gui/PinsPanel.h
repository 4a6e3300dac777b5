// The boundary-scan pins panel ("Hard Device Pin States"): a docking panel of the host that
// lists every pin of the device's boundary-scan description with its cells, links each pin to
// the FPGA project that targets the device and to the device's component on the board, and,
// with live update on, samples the boundary register every 100 ms, shows each pin's value and
// paints it onto the linked nets of the host's open schematic and PCB documents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdk/ComPtr.h"
#include "sdk/ExternalForms.h"
#include "sdk/Strings.h"
#include "sdk/TreeList.h"

namespace morvel {

class THardDevicePinsPanel;
class TScanPinLink;
class TPinsPanelPreviews;
class TPCBComponentInfoManager;

enum TNetLinkKind : uint8_t { eNetLink_Wire = 0, eNetLink_Bus = 1 };

// The list's columns, in their order.
enum TPinColumn : int32_t {
  PinColumn_PinName,
  PinColumn_IO,
  PinColumn_Kind,
  PinColumn_BankNumber,
  PinColumn_IOPin,
  PinColumn_VREFPin,
  PinColumn_CLKPin,
  PinColumn_ConfigPin,
  PinColumn_LiveUpdate,
  PinColumn_Value,
  PinColumn_Number,
  PinColumn_PortName,
  PinColumn_PortDirection,
  PinColumn_IOStandard,
  PinColumn_SlewRate,
  PinColumn_DriveStrength,
  kPinColumnCount
};

// "P12" is 12 when the rest is a decimal number; any other pin number is its own numeric form.
std::string NumericPinNumber(const std::string& APinNumber);
// "005H  00-0000-0101" for op-code 5 of a 10-bit instruction register; "Undefined" for -1.
std::string OpCodeText(uint32_t AOpCode, int32_t AInstructionLength);
// A bus label with one bit set or cleared: read as hexadecimal (an optional "0x" skipped, 0 for
// text that is no number), written back as upper-case hexadecimal of at least four digits.
std::string BusLabelWithBit(const std::string& ALabel, int32_t ABit, bool ASet);

// A host document that holds linked nets.
class TDocumentLink {
 public:
  TDocumentLink(DispatchPtr ADocument, std::string APath, std::string AKind)
      : Document(std::move(ADocument)), Path(std::move(APath)), Kind(std::move(AKind)) {}
  DispatchPtr Document;
  std::string Path;
  std::string Kind;  // "SCH", "PCB", ...
};

// A host net that a pin drives: a whole net (a wire) or one bit of a bus.
class TNetLink {
 public:
  TNetLink(TScanPinLink& AScanPinLink, DispatchPtr ATargetNet, int32_t ABitIndex,
           TNetLinkKind ANetLinkKind)
      : ScanPinLink(AScanPinLink),
        TargetNet(std::move(ATargetNet)),
        BitIndex(ABitIndex),
        NetLinkKind(ANetLinkKind) {}

  // Paints the pin's current value onto the net's objects on that document.
  void PerformUpdate(const TDocumentLink& ADocumentLink);
  bool ExistsOnDocument(const TDocumentLink& ADocumentLink) const;
  // Sets or clears the link's bit in a bus label; false when the object is no such label.
  bool UpdateBusDisplayValue(const DispatchPtr& ADMObject);
  // The documents the net is on: its items', and for a bus bit without items its bus's.
  std::vector<DispatchPtr> ItemDocuments() const;
  void ResetLiveHighlightValue();

  TScanPinLink& ScanPinLink;
  DispatchPtr TargetNet;
  int32_t BitIndex;  // -1 for a whole net
  DispatchPtr FPGAProject_Port;
  TNetLinkKind NetLinkKind;

 private:
  // The net's items, its wires and its bus's wires, each once.
  std::vector<DispatchPtr> PaintedObjects() const;
};

// One scan pin of the entity: one row of the list.
class TScanPinLink {
 public:
  TScanPinLink(IDispatch* AScanPin, IDispatch* ADevicePin, bool AUseFullNameOnly);
  TScanPinLink(const TScanPinLink&) = delete;
  TScanPinLink& operator=(const TScanPinLink&) = delete;

  const std::string& PinNumber_Full() const { return FPinNumber; }
  std::string PinNumber_Numeric() const;
  bool ValidToLinkToNet(const DispatchPtr& ANet) const;
  TNetLink* AddNetLink(DispatchPtr ANet, int32_t ABitIndex, TNetLinkKind ANetLinkKind);
  void ClearNetLinks() { NetLinks.clear(); }
  void ResetAllObjectsLiveHighlightValue();
  IDispatch* ScanPin() const { return FScanPin; }
  IDispatch* DevicePin() const { return FDevicePin; }

  bool UpdateEnabled() const { return FUpdateEnabled; }
  // Switching it off takes the pin's values off its nets.
  void SetUpdateEnabled(bool AValue);
  bool IsPowerOrGround() const;
  // The value the last scan read; ReadCurrentValue asks the scan pin again.
  int32_t CurrentValue() const { return FCurrentValue; }
  int32_t ReadCurrentValue();

  bool FUpdateEnabled = true;
  IDispatch* FScanPin;    // the entity's, not counted
  IDispatch* FDevicePin;  // the driver's, not counted
  bool FUseFullPinNumberOnly;
  int32_t LastValue = -1;
  TTreeListNode* TreeNode = nullptr;
  std::string NetName_FPGA;
  std::string NetName_PCB;
  std::string PortDirection;
  std::string IOStandard;
  std::string SlewRate;
  std::string DriveStrength;
  std::vector<std::unique_ptr<TNetLink>> NetLinks;

  // Read once: a description does not change.
  std::string PinName;
  int32_t Kind = 0;
  int32_t Direction = 0;

 private:
  std::string FPinNumber;
  int32_t FCurrentValue = 0;
};

// Lets a list row point at a boundary cell. Counted: an entity may hand out a new wrapper
// object on every call, which would otherwise go as soon as the call's result does.
class TCellWrapper {
 public:
  explicit TCellWrapper(DispatchPtr ACell) : FCell(std::move(ACell)) {}
  IDispatch* Cell() const { return FCell.Get(); }
  DispatchPtr FCell;
};

class THardDevicePinsPanel : public TServerPanelForm {
 public:
  // Callback objects: each decodes one kind of host call for the panel.
  class TMyTimerHandler : public TAbstractTimerHandler {
   public:
    explicit TMyTimerHandler(THardDevicePinsPanel* AF) : F(AF) {}
    void HandleTimerEvent(int32_t AId) override;
    THardDevicePinsPanel* F;
  };
  class TMyComponentPinSelectionListener : public TAbstractSupportService {
   public:
    explicit TMyComponentPinSelectionListener(THardDevicePinsPanel* AF) : F(AF) {}
    void PinsSelected(const std::string& APins);
    static const DispatchTable& Table();
    const DispatchTable& GetDispatchTable() const override { return Table(); }
    THardDevicePinsPanel* F;
  };
  class TMyModelEditorSelectionListener : public TAbstractSupportService {
   public:
    explicit TMyModelEditorSelectionListener(THardDevicePinsPanel* AF) : F(AF) {}
    void PinsSelected(const std::string& APins);
    static const DispatchTable& Table();
    const DispatchTable& GetDispatchTable() const override { return Table(); }
    THardDevicePinsPanel* F;
  };
  enum TSelectionSource : uint8_t { eSelection_Schematic, eSelection_Footprint };

  THardDevicePinsPanel(DispatchPtr AMorvelDevice, DispatchPtr AJTagDevice);
  ~THardDevicePinsPanel() override;
  const char* ClassName() const override { return "THardDevicePinsPanel"; }

  // The panel's automation face: timer and selection-listener calls reach the panel through
  // it while the panel lives, and are refused once it is gone.
  IDispatch* AutomationInterface();

  void SetProjectDetails(const std::string& AProjectPath, const std::string& ATarget);
  void SetState_Controls();
  bool LiveUpdateNet(const DispatchPtr& ANet, bool AUpdateEnabled);
  void ReceiveNotification(const DispatchPtr& ANotification);
  // Ask the host to show or hide the docking panel by its panel name.
  using TServerPanelForm::SetVisible;
  void SetVisible();
  void SetHidden();
  int32_t GetPreferredWidth();
  int32_t GetPreferredHeight();
  void SetMouseHandler(TMouseEvent AnEvent);
  void HandleTimerEvent(int32_t AId) override;
  void GetHelpName(TControl* AComponent, std::string& AName) override;

  const std::string& PanelName() const { return FPanelName; }

  void Rebuild();
  void ClearLinks();
  void ScanPins();
  void UpdateDocumentHighlights();
  // A preview's selection (comma-separated numeric pin numbers) selected in the list.
  void SelectFromPreview(const std::string& APins, TSelectionSource ASource);
  // The row of a pin number: by full number first, then by numeric number.
  TScanPinLink* FindScanPinLink(const std::string& ADesignator) const;
  std::string DeviceDisplayName();
  bool LiveUpdateOn();
  TTreeList* PinList() const { return FPinList; }
  TPinsPanelPreviews& Previews() const { return *FPreviews; }

  ComPtr<TMyTimerHandler> Impl_TimerHandler;
  ComPtr<TMyComponentPinSelectionListener> Impl_ComponentPinSelectionListener;
  ComPtr<TMyModelEditorSelectionListener> Impl_ModelEditorSelectionListener;
  bool RebuildRequired = false;
  DispatchPtr BSDLEntity;
  DispatchPtr JTagDevice;
  std::string FPGAProjectPath;
  std::string Target;
  std::string FDevicePinDefaultIOStandard = "LVTTL 3.3V";
  std::unique_ptr<TPCBComponentInfoManager> FPCBComponentInfoManager;
  DispatchPtr FPGALevel_Project;
  DispatchPtr FPGALevel_SCHDocument;
  DispatchPtr BoardLevel_Project;
  DispatchPtr BoardLevel_SCHComponent;
  DispatchPtr BoardLevel_PCBComponent;
  DispatchPtr BoardLevel_SCHDocument;
  DispatchPtr BoardLevel_PCBDocument;
  std::vector<std::unique_ptr<TScanPinLink>> ScanPinLinks_UnSorted;
  using TScanPinIndex = std::unordered_map<std::string, TScanPinLink*, TextHash, TextEqual>;
  TScanPinIndex ScanPinLinks_ByDesignator_Full;
  TScanPinIndex ScanPinLinks_ByDesignator_Numeric;
  TScanPinIndex ScanPinLinks_ByFPGAPortName;
  std::unordered_map<std::string, std::unique_ptr<TDocumentLink>, TextHash, TextEqual>
      DocumentLinks;
  std::vector<std::unique_ptr<TCellWrapper>> CellWrappers;
  bool IgnoreNotifications = false;
  uint32_t ScanPinTimerID = 0;
  bool RebuildPCBComponentLinksRequired = false;
  DispatchPtr FMorvelDevice;
  std::string FSchLibraryPath;
  std::string FFootprintName;
  std::string FDatafilePath;
  DispatchPtr FPrevNotification;
  bool FHasSelectionChangesToHandle = false;

 private:
  class TFace;
  // Sets IgnoreNotifications for a scope and puts back what it was.
  class TIgnoreNotifications;

  void BuildRows();
  void FreeRows();
  void LinkToFPGAProject();
  void LinkToBoard();
  void LinkPort(const DispatchPtr& APort);
  void LinkBoardComponent(const DispatchPtr& AComponent);
  void AddNetLink(TScanPinLink& ARow, const DispatchPtr& ANet, int32_t ABitIndex,
                  TNetLinkKind AKind, const DispatchPtr& APort = nullptr);
  bool ProjectNeedsCompiling(const DispatchPtr& AProject, const DispatchPtr& ATopLevel);
  void RefreshPCBComponentList();
  void FindBoardComponents();
  void RebuildIgnoringNotifications();
  void FillBSDLInformation();
  void FillRow(TScanPinLink& ARow);
  void ApplyColumnVisibility();
  void UpdateColumnMenu();
  void BuildColumnMenu();
  void UpdatePreviews();
  void ReadSettings();
  void WriteSettings();
  DispatchPtr DeviceInformation();
  std::string DeviceLibraryName();
  bool PanelShowing();
  // Comma lists of numeric pin numbers, each entry preceded by a comma.
  std::string LiveUpdatePinList() const;
  std::string SelectedPinList() const;
  void ShowLiveUpdatePins();
  void SetRowUpdate(TScanPinLink& ARow, bool AEnabled, bool AResetLastValue);
  void ReceiveDocumentNotification(const DispatchPtr& ANotification);
  void ReceiveMorvelNotification(const DispatchPtr& ANotification);
  bool IsPanelsProject(const DispatchPtr& AProject, const std::string& APath,
                       const DispatchPtr& AOurs) const;
  void ReloadGenericDevice();

  void Button_BSDLClick(TControl* ASender);
  void Button_UpdateClick(TControl* ASender);
  void Button_RebuildPCBLinksClick(TControl* ASender);
  void CheckBox_ScanPinsClick(TControl* ASender);
  void CheckBox_HideUnassignedPinsClick(TControl* ASender);
  void CheckBox_InstallLibraryClick(TControl* ASender);
  void ComboBox_PCBComponentChange(TControl* ASender);
  void ChangeBoardComponent(bool ARefreshList);
  void PinListMouseDown(TControl* ASender, TMouseButton AButton, TShiftState AShift, int AX,
                        int AY);
  void PinListSelectionFinished();
  void PinListEdited(TTreeListNode& ANode, TTreeListColumn& AColumn);
  void SetSelectedRowsUpdate(bool AEnabled, bool AAllRows);
  void ClearSelectionsClick();

  ComPtr<TFace> FFace;
  TTreeList* FPinList = nullptr;
  TCheckBox* FCheckBox_ScanPins = nullptr;
  TCheckBox* FCheckBox_HideUnassignedPins = nullptr;
  TCheckBox* FCheckBox_InstallLibrary = nullptr;
  TComboBox* FComboBox_PCBComponent = nullptr;
  std::unique_ptr<TPinsPanelPreviews> FPreviews;
  TPopupMenu FPinListMenu;
  TMenuItem* FColumnMenu = nullptr;
  TMenuItem* FColumnItems[kPinColumnCount] = {};
  TMenuItem* FEnableSelectedItem = nullptr;
  TMenuItem* FDisableSelectedItem = nullptr;
  TMenuItem* FClearSelectionsItem = nullptr;
  TImageList FImageList_PinStates;
  // The scan pins and device pins the rows point at, held for the rows' life.
  std::vector<DispatchPtr> FHeldPins;
};

// The panel's server view: a categorized view under "&Instruments".
class THardDevicePinsPanelView : public TServerPanelView {
 public:
  explicit THardDevicePinsPanelView(THardDevicePinsPanel* APanel);
  std::string GetCategory() { return "&Instruments"; }
  std::string GetSubCategory() { return {}; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

}  // namespace morvel
