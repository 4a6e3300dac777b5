// The hard device viewer: the rack instrument of a device. Its strip offers the device actions
// (carried out by the host's FPGA flow as named processes), names the FPGA project and
// configuration that target the device, shows the Programmed and Reset lamps refreshed once a
// second from the device state, and opens the device's boundary-scan pins panel.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/gui/InstrumentForms.h"
#include "sdk/ComPtr.h"
#include "sdk/ExternalForms.h"

namespace morvel {

class THardDevicePinsPanel;
class THardDeviceViewerForm;

// Decodes the host's timer calls for a viewer.
class TMyTimerHandler : public TAbstractTimerHandler {
 public:
  explicit TMyTimerHandler(THardDeviceViewerForm* F) : F(F) {}
  void HandleTimerEvent(int32_t AId) override;
  void FormGone() { F = nullptr; }

 private:
  THardDeviceViewerForm* F;
};

class THardDeviceViewerForm : public TRackInstrumentForm {
 public:
  THardDeviceViewerForm(DispatchPtr AMorvelDevice, DispatchPtr AJTagDevice);
  ~THardDeviceViewerForm() override;
  const char* ClassName() const override { return "THardDeviceViewerForm"; }

  HRESULT Invoke(DISPID ADispId, REFIID ARiid, LCID ALcid, WORD AFlags, DISPPARAMS* AParams,
                 VARIANT* AResult, EXCEPINFO* AExcepInfo, UINT* AArgErr) override;
  void ReceiveNotification(const DispatchPtr& ANotification) override;
  void Hidden() override;
  void SetProjectDetails(const std::string& AProjectPath, const std::string& ATarget) override;
  void SetState_Controls() override;
  int32_t GetPreferredHeight() override;
  void SetMouseHandler(TMouseEvent AnEvent) override;
  bool LiveUpdateNet(const DispatchPtr& ANet, bool AUpdateEnabled) override;

  void HandleTimerEvent(int32_t AId);
  void UpdateLEDs();
  void UpdateButtons();

  uint32_t FStatusUpdateTimerID = 0;
  THardDevicePinsPanel* FPinStatesPanel = nullptr;  // owned by its server view

 private:
  // The device's chain position as the actions name it: its JTAG index plus one.
  std::string DeviceIndex();
  std::string DeviceName();
  bool IsGenericDevice();
  void RunAction(const char* AProcess, const std::string& AParameters);
  void Button_ResetHardDeviceClick(TControl* ASender);
  void Button_DownloadClick(TControl* ASender);
  void Button_CompileAndDownloadClick(TControl* ASender);
  void Button_ChooseAndDownloadClick(TControl* ASender);
  void Button_DeviceInformationClick(TControl* ASender);
  void Button_ShowPinsStates_Click(TControl* ASender);

  ComPtr<TMyTimerHandler> FTimerHandler;
  DispatchPtr FPinStatesView;  // the pins panel's server view until it is handed back
};

}  // namespace morvel
