// The boundary-scan pins panel ("Hard Device Pin States"): a docking panel of the host that
// lists every pin of the device's boundary-scan description with its cells, links each pin to
// the FPGA project that targets the device and to the device's component on the board, and,
// with live update on, samples the boundary register every 100 ms, shows each pin's value and
// paints it onto the linked nets of the host's open schematic and PCB documents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/ComPtr.h"
#include "sdk/ExternalForms.h"

namespace morvel {

class THardDevicePinsPanel : public TServerPanelForm {
 public:
  THardDevicePinsPanel(DispatchPtr AMorvelDevice, DispatchPtr AJTagDevice);
  ~THardDevicePinsPanel() override;
  const char* ClassName() const override { return "THardDevicePinsPanel"; }

  // The panel's automation face: timer and selection-listener calls reach the panel through
  // it while the panel lives.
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

  const std::string& PanelName() const { return FPanelName; }

 private:
  DispatchPtr FMorvelDevice;
  DispatchPtr FJTagDevice;
  std::string FPGAProjectPath;
  std::string FTarget;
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
