// The boundary-scan pins panel.
#include "plugin/gui/PinsPanel.h"

#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"

namespace morvel {

THardDevicePinsPanel::THardDevicePinsPanel(DispatchPtr AMorvelDevice, DispatchPtr AJTagDevice)
    : FMorvelDevice(std::move(AMorvelDevice)), FJTagDevice(std::move(AJTagDevice)) {
  SetCaption("Hard Device Pin States");
  SetClientSize(1059, 727);
  FPanelName = "HardDeviceViewer_PinPanels_" +
               std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(Handle())));
}

THardDevicePinsPanel::~THardDevicePinsPanel() = default;

IDispatch* THardDevicePinsPanel::AutomationInterface() {
  return TimerHandler();
}

void THardDevicePinsPanel::SetProjectDetails(const std::string& AProjectPath,
                                             const std::string& ATarget) {
  FPGAProjectPath = AProjectPath;
  FTarget = ATarget;
}

void THardDevicePinsPanel::SetState_Controls() {}

bool THardDevicePinsPanel::LiveUpdateNet(const DispatchPtr&, bool) {
  return false;
}

void THardDevicePinsPanel::ReceiveNotification(const DispatchPtr&) {}

void THardDevicePinsPanel::SetVisible() {
  if (const DispatchPtr gui = HostGUIManager()) Call(gui, dispid::gui::ShowPanel, FPanelName, true);
}

void THardDevicePinsPanel::SetHidden() {
  if (const DispatchPtr gui = HostGUIManager())
    Call(gui, dispid::gui::ShowPanel, FPanelName, false);
}

int32_t THardDevicePinsPanel::GetPreferredWidth() {
  return Width();
}

int32_t THardDevicePinsPanel::GetPreferredHeight() {
  return Height();
}

void THardDevicePinsPanel::SetMouseHandler(TMouseEvent AnEvent) {
  OnMouseDown = std::move(AnEvent);
}

void THardDevicePinsPanel::HandleTimerEvent(int32_t) {}

THardDevicePinsPanelView::THardDevicePinsPanelView(THardDevicePinsPanel* APanel)
    : TServerPanelView(APanel->PanelName(), APanel) {}

const DispatchTable& THardDevicePinsPanelView::Table() {
  using C = THardDevicePinsPanelView;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(dispid::serverview::GetCategory, C, GetCategory),
                      MORVEL_DISP(dispid::serverview::GetSubCategory, C, GetSubCategory));
  static const DispatchTable table(kEntries, {"CategorizedServerView"},
                                   &TAbstractSDKServerView::Table());
  return table;
}

}  // namespace morvel
