// The hard device viewer.
#include "plugin/gui/HardDeviceViewer.h"

#include <utility>

#include "plugin/gui/PinsPanel.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FormResource.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/InstrumentControls.h"
#include "sdk/Strings.h"

namespace morvel {

namespace {

// Built once and shared by every viewer. The handler names in the button entries must match the
// names that the constructor registers.
const TFormResource& ViewerResource() {
  static const TFormResource kResource{
      "Discrete Device Controller",
      724,
      129,
      bsNone,
      {},
      {
          {"TInstrumentBackgroundPanel",
           "Panel_Main",
           "",
           "",
           0,
           0,
           724,
           97,
           alTop,
           kDefaultAnchors,
           -1,
           nullptr,
           nullptr,
           {{"Title", "Discrete Device Controller"},
            {"Style", "dark grey"},
            {"PortNumber", "-1"},
            {"DoubleBuffered", "True"}}},
          {"TInstrumentCaption", "Header_DeviceActions", "Panel_Main", "DEVICE ACTIONS", 44, 27,
           238, 14},
          {"TInstrumentCaption", "Header_DeviceStatus", "Panel_Main", "DEVICE STATUS", 296, 27, 385,
           14},
          {"TInstrumentButton", "Button_ResetHardDevice", "Panel_Main", "Reset", 44, 46, 58, 17,
           alNone, kDefaultAnchors, 0, "Button_ResetHardDeviceClick"},
          {"TInstrumentButton", "Button_Download", "Panel_Main", "Download", 104, 46, 58, 17,
           alNone, kDefaultAnchors, 1, "Button_DownloadClick"},
          {"TInstrumentButton", "Button_CompileAndDownload", "Panel_Main", "Compile && Download",
           165, 46, 117, 17, alNone, kDefaultAnchors, 2, "Button_CompileAndDownloadClick"},
          {"TInstrumentButton", "Button_DeviceInformation", "Panel_Main", "Device Information", 45,
           68, 117, 17, alNone, kDefaultAnchors, 3, "Button_DeviceInformationClick"},
          {"TInstrumentButton", "Button_ChooseAndDownload", "Panel_Main", "Choose && Download", 165,
           68, 117, 17, alNone, kDefaultAnchors, 4, "Button_ChooseAndDownloadClick"},
          {"TInstrumentPanel", "Panel_Status", "Panel_Main", "", 296, 46, 385, 17},
          {"TInstrumentLabel", "Label_Status", "Panel_Status", "", 4, 3, 380, 17},
          {"TInstrumentButton", "Button_ShowPinsState", "Panel_Main", "JTAG Viewer Panel", 296, 68,
           117, 17, alNone, kDefaultAnchors, 5, "Button_ShowPinsStates_Click"},
          {"TInstrumentCheckBox",
           "CheckBox_LEDProgrammed",
           "Panel_Main",
           "",
           426,
           65,
           15,
           17,
           alNone,
           kDefaultAnchors,
           -1,
           nullptr,
           nullptr,
           {{"GlyphColor", "green"}, {"Enabled", "False"}}},
          {"TInstrumentLabel", "Label_Programmed", "Panel_Main", "Programmed", 440, 67, 64, 13},
          {"TInstrumentCheckBox",
           "CheckBox_LEDReset",
           "Panel_Main",
           "",
           426,
           79,
           15,
           17,
           alNone,
           kDefaultAnchors,
           -1,
           nullptr,
           nullptr,
           {{"Enabled", "False"}}},
          {"TInstrumentLabel", "Label_Reset", "Panel_Main", "Reset", 440, 80, 29, 13},
      }};
  return kResource;
}

// The host's timer manager; null without a host.
DispatchPtr TimerManager() {
  // Looked up on each call rather than kept, so a host going away is seen by later calls.
  const DispatchPtr client = HostClient();
  return client ? Call(client, dispid::client::GetTimerManager).AsObject() : nullptr;
}

}  // namespace

void TMyTimerHandler::HandleTimerEvent(int32_t AId) {
  // Calls are forwarded only while F is non-null.
  if (F != nullptr) F->HandleTimerEvent(AId);
}

// Events are registered before LoadFormResource, which names their handlers. The pins panel is
// given to the host as a server view, and a status timer is added when the host has a timer
// manager.
THardDeviceViewerForm::THardDeviceViewerForm(DispatchPtr AMorvelDevice, DispatchPtr AJTagDevice)
    : TRackInstrumentForm(std::move(AMorvelDevice)), FTimerHandler(new TMyTimerHandler(this)) {
  RegisterEvent("Button_ResetHardDeviceClick",
                [this](TControl* s) { Button_ResetHardDeviceClick(s); });
  RegisterEvent("Button_DownloadClick", [this](TControl* s) { Button_DownloadClick(s); });
  RegisterEvent("Button_CompileAndDownloadClick",
                [this](TControl* s) { Button_CompileAndDownloadClick(s); });
  RegisterEvent("Button_ChooseAndDownloadClick",
                [this](TControl* s) { Button_ChooseAndDownloadClick(s); });
  RegisterEvent("Button_DeviceInformationClick",
                [this](TControl* s) { Button_DeviceInformationClick(s); });
  RegisterEvent("Button_ShowPinsStates_Click",
                [this](TControl* s) { Button_ShowPinsStates_Click(s); });
  Name = "HardDeviceViewerForm";
  LoadFormResource(*this, ViewerResource());
  Loaded();

  // The pins panel goes to the host as a docking panel that its server view holds.
  auto* panel = new THardDevicePinsPanel(FMorvelDevice, std::move(AJTagDevice));
  // The view holds the panel. FPinStatesPanel is a plain pointer, valid only while FPinStatesView
  // keeps the view alive.
  FPinStatesView = DispatchPtr(new THardDevicePinsPanelView(panel));
  FPinStatesPanel = panel;
  if (const DispatchPtr client = HostClient()) {
    // Its size as its resource lays it out: once docked it takes the panel's size.
    const int32_t width = panel->GetPreferredWidth();
    const int32_t height = panel->GetPreferredHeight();
    Call(client, dispid::client::AddServerView, FPinStatesView);
    if (const DispatchPtr gui = HostGUIManager())
      Call(gui, dispid::gui::SetPanelSize, panel->PanelName(), width, height);
  }
  // The timer is created with the form's automation interface and an interval of 1000. An ID of 0
  // means no timer was added, and the destructor then skips removal.
  if (const DispatchPtr timers = TimerManager())
    FStatusUpdateTimerID =
        Call(timers, dispid::timer::AddTimer, AutomationInterface(), 1000, true).AsUInt();
  FindChild("Label_Status")->SetCaption("");
}

// The timer is removed and the server view unregistered before the panel's last reference goes, so
// the host no longer holds the panel.
THardDeviceViewerForm::~THardDeviceViewerForm() {
  try {
    if (FStatusUpdateTimerID != 0)
      if (const DispatchPtr timers = TimerManager())
        Call(timers, dispid::timer::RemoveTimer, FStatusUpdateTimerID);
    if (FPinStatesPanel != nullptr) {
      if (const DispatchPtr client = HostClient()) {
        const DispatchPtr view =
            Call(client, dispid::client::GetServerView, FPinStatesPanel->PanelName()).AsObject();
        if (view) Call(client, dispid::client::RemoveServerView, view);
      }
    }
  } catch (...) {
    // The host may be going down; the viewer goes regardless.
  }
  FPinStatesPanel = nullptr;
  FPinStatesView = nullptr;  // the last reference: the panel goes with its view
  // Runs last. After this call the handler may still outlive the form, and it forwards timer
  // events only while F is non-null.
  FTimerHandler->FormGone();
}

HRESULT THardDeviceViewerForm::Invoke(DISPID ADispId, REFIID ARiid, LCID ALcid, WORD AFlags,
                                      DISPPARAMS* AParams, VARIANT* AResult, EXCEPINFO* AExcepInfo,
                                      UINT* AArgErr) {
  // The form's own dispatch is tried first, and a failed result falls through to the timer
  // handler.
  const HRESULT hr = TRackInstrumentForm::Invoke(ADispId, ARiid, ALcid, AFlags, AParams, AResult,
                                                 AExcepInfo, AArgErr);
  if (SUCCEEDED(hr)) return hr;
  // The host's timer call reaches the form through the timer handler.
  return FTimerHandler->Invoke(ADispId, ARiid, ALcid, AFlags, AParams, AResult, AExcepInfo,
                               AArgErr);
}

// The panel sees every notification after the form has handled it.
void THardDeviceViewerForm::ReceiveNotification(const DispatchPtr& ANotification) {
  TRackInstrumentForm::ReceiveNotification(ANotification);
  if (FPinStatesPanel != nullptr) FPinStatesPanel->ReceiveNotification(ANotification);
}

void THardDeviceViewerForm::Hidden() {
  if (FPinStatesPanel != nullptr) FPinStatesPanel->SetHidden();
}

// Both values empty means no usable configuration and shows a message. Otherwise the host's
// display text for the path is shown, or the raw path when the host has no client API.
void THardDeviceViewerForm::SetProjectDetails(const std::string& AProjectPath,
                                              const std::string& ATarget) {
  TControl* status = FindChild("Label_Status");
  if (AProjectPath.empty() && ATarget.empty()) {
    status->SetCaption("No Compatible Project Configurations Found");
  } else {
    const DispatchPtr api = HostClientAPI();
    const std::string display =
        api ? Call(api, dispid::clientapi::GetProjectDisplayText, AProjectPath).AsText()
            : AProjectPath;
    status->SetCaption(display + " / " + ATarget);
  }
  if (FPinStatesPanel != nullptr) FPinStatesPanel->SetProjectDetails(AProjectPath, ATarget);
}

void THardDeviceViewerForm::SetState_Controls() {
  TRackInstrumentForm::SetState_Controls();
  UpdateLEDs();
  UpdateButtons();
  if (FPinStatesPanel != nullptr) FPinStatesPanel->SetState_Controls();
}

// The height of Panel_Main as the resource lays it out (97).
int32_t THardDeviceViewerForm::GetPreferredHeight() {
  return FindChild("Panel_Main")->Height();
}

void THardDeviceViewerForm::SetMouseHandler(TMouseEvent AnEvent) {
  FindChild("Panel_Main")->OnMouseDown = std::move(AnEvent);
}

bool THardDeviceViewerForm::LiveUpdateNet(const DispatchPtr& ANet, bool AUpdateEnabled) {
  return FPinStatesPanel != nullptr && FPinStatesPanel->LiveUpdateNet(ANet, AUpdateEnabled);
}

// Other timer IDs are ignored.
void THardDeviceViewerForm::HandleTimerEvent(int32_t AId) {
  if (static_cast<uint32_t>(AId) == FStatusUpdateTimerID) UpdateLEDs();
}

// State 1 lights the Reset LED and state 2 the Programmed LED. Any other value, or a missing
// device or driver, leaves both off.
void THardDeviceViewerForm::UpdateLEDs() {
  int32_t state = 0;
  if (FMorvelDevice) {
    const DispatchPtr driver = Call(FMorvelDevice, dispid::device::GetDriver).AsObject();
    if (driver) state = Call(driver, dispid::driver::GetDeviceState).AsInt();
  }
  static_cast<TCheckBox*>(FindChild("CheckBox_LEDReset"))->SetChecked(state == 1);
  static_cast<TCheckBox*>(FindChild("CheckBox_LEDProgrammed"))->SetChecked(state == 2);
}

// For a generic device the four download and reset buttons are disabled, while Device Information
// and the JTAG viewer stay enabled.
void THardDeviceViewerForm::UpdateButtons() {
  const bool enabled = !IsGenericDevice();
  for (const char* name : {"Button_ResetHardDevice", "Button_Download", "Button_CompileAndDownload",
                           "Button_ChooseAndDownload"})
    FindChild(name)->SetEnabled(enabled);
}

// Converts the host's zero-based JTAG index to one-based: index 0 gives "1", as does a missing
// device. Widening to int64_t keeps the largest int32 index from overflowing.
std::string THardDeviceViewerForm::DeviceIndex() {
  const int32_t index =
      FMorvelDevice ? Call(FMorvelDevice, dispid::device::GetJTagDeviceIndex).AsInt() : 0;
  return std::to_string(static_cast<int64_t>(index) + 1);
}

std::string THardDeviceViewerForm::DeviceName() {
  return FMorvelDevice ? Call(FMorvelDevice, dispid::device::GetDeviceName).AsText()
                       : std::string();
}

bool THardDeviceViewerForm::IsGenericDevice() {
  return SameText(DeviceName(), "GenericDevice");
}

// The parameters are copied because RunProcess receives a string it may change, and the caller's
// copy stays untouched.
void THardDeviceViewerForm::RunAction(const char* AProcess, const std::string& AParameters) {
  // Outside a host the actions do nothing; what the host does with the string it may change
  // is its own business.
  if (!HostClient()) return;
  std::string parameters = AParameters;
  RunProcess(AProcess, parameters);
}

// The LEDs are refreshed right after the action instead of waiting for the next timer tick.
void THardDeviceViewerForm::Button_ResetHardDeviceClick(TControl*) {
  RunAction("FPGAFlow:DeviceAction", "Target=HardDevice|Action=ResetDevice|Index=" + DeviceIndex());
  UpdateLEDs();
}

void THardDeviceViewerForm::Button_DownloadClick(TControl*) {
  RunAction("FPGAFlow:FlowAction", "Action=DownloadExistingHardDeviceFile|Index=" + DeviceIndex());
  UpdateLEDs();
}

void THardDeviceViewerForm::Button_CompileAndDownloadClick(TControl*) {
  RunAction("FPGAFlow:FlowAction",
            "Action=CompileHardDeviceFileAndDownload|Index=" + DeviceIndex());
  UpdateLEDs();
}

void THardDeviceViewerForm::Button_ChooseAndDownloadClick(TControl*) {
  RunAction("FPGAFlow:DeviceAction",
            "Target=HardDevice|Action=ChooseAndDownload|Index=" + DeviceIndex());
  UpdateLEDs();
}

// A generic device opens the JTAG ID mapping instead, because the device browser works by device
// name.
void THardDeviceViewerForm::Button_DeviceInformationClick(TControl*) {
  if (IsGenericDevice()) {
    RunAction("FPGAFlow:DeviceAction",
              "Target=HardDevice|Action=ConfigureJTAGIdMapping|Index=" + DeviceIndex());
    return;
  }
  if (const DispatchPtr devices = HostDeviceManager())
    Call(devices, dispid::devices::BrowseDevice, DeviceName(), "Mode=Browse");
}

// Only shows the panel; it is hidden through Hidden.
void THardDeviceViewerForm::Button_ShowPinsStates_Click(TControl*) {
  if (FPinStatesPanel != nullptr) FPinStatesPanel->SetVisible();
}

}  // namespace morvel
