// Instrument forms and the views through which the host's rack embeds, sizes, shows, hides and
// notifies them. A rack instrument is a fixed-width strip (724 pixels) with a dark background
// panel that carries the device's JTAG position, port and core name.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/ComPtr.h"
#include "sdk/Controls.h"
#include "sdk/ExternalForms.h"

namespace morvel {

class TInstrumentBackgroundPanel;

// The width of every rack instrument, whatever its form's own width.
inline constexpr int32_t kRackInstrumentWidth = 724;

// Takes a notification as the host passes it (a VARIANT holding the notification object).
DispatchPtr NotificationObject(const VARIANT* ANotification);

// A form that shows one chain position. It has an automation face of its own, whose Invoke is
// the form's virtual Invoke (not implemented here); the face outlives the form and then
// answers that the object is gone, so a host that kept it cannot reach a destroyed form.
class TInstrumentForm : public TForm {
 public:
  explicit TInstrumentForm(DispatchPtr AMorvelDevice);
  ~TInstrumentForm() override;
  const char* ClassName() const override { return "TInstrumentForm"; }

  const DispatchPtr& MorvelDevice() const { return FMorvelDevice; }
  IDispatch* AutomationInterface();

  virtual HRESULT Invoke(DISPID ADispId, REFIID ARiid, LCID ALcid, WORD AFlags, DISPPARAMS* AParams,
                         VARIANT* AResult, EXCEPINFO* AExcepInfo, UINT* AArgErr);
  virtual void ReceiveNotification(const DispatchPtr& /*ANotification*/) {}
  // Stores the device and sets the caption to "  JTAG Index: " and its chain index.
  virtual void Display(const DispatchPtr& AMorvelDevice);
  virtual void Hidden() {}
  virtual void SetProjectDetails(const std::string& /*AProjectPath*/,
                                 const std::string& /*ATarget*/) {}
  virtual void SetState_Controls() {}

 protected:
  DispatchPtr FMorvelDevice;

 private:
  class TFace;
  ComPtr<TFace> FFace;
};

class TRackInstrumentForm : public TInstrumentForm {
 public:
  // Hidden, without a border; a derived form calls Loaded once its controls exist.
  explicit TRackInstrumentForm(DispatchPtr AMorvelDevice);
  const char* ClassName() const override { return "TRackInstrumentForm"; }
  using TForm::SetParentWindow;

  bool DeviceBusy = false;

  // 0 unless the device is on-line, idle and has the register.
  virtual int32_t GetRegisterValue(int32_t AIndex);
  virtual void SetRegisterValue(int32_t AIndex, int32_t AValue);
  virtual void ForceDisplayUpdate() {}
  virtual int32_t GetPreferredHeight() = 0;
  virtual void SetMouseHandler(TMouseEvent AnEvent) = 0;
  virtual bool LiveUpdateNet(const DispatchPtr& /*ANet*/, bool /*AUpdateEnabled*/) { return false; }
  virtual void SetParentWindow(const DispatchPtr& AParentWindow) {
    FParentWindowHolder = AParentWindow;
  }
  // The first direct child that is a background panel.
  virtual TInstrumentBackgroundPanel* GetMainPanel();

  bool DeviceOnline() const { return static_cast<bool>(FMorvelDevice); }
  // Left and right presses go to the holder's window, with wParam X and lParam Y as they are,
  // so that the rack selects the instrument or opens its menu.
  void MouseButtonDown(TControl* ASender, TMouseButton AButton, TShiftState AShift, int AX, int AY);
  // The background panel's JTAG number, port number and core name from the host.
  void UpdateCoreInformation();

  const DispatchPtr& ParentWindowHolder() const { return FParentWindowHolder; }

 protected:
  // Installs MouseButtonDown on the form and, through SetMouseHandler, on its main panel.
  void Loaded();
  DispatchPtr FParentWindowHolder;
};

// ---- views

class TMorvelInstrumentView : public TExternalForm {
 public:
  explicit TMorvelInstrumentView(TForm* AForm) : TExternalForm(AForm, false) {}
};

class TInstrumentView : public TMorvelInstrumentView {
 public:
  explicit TInstrumentView(TInstrumentForm* AForm);
  ~TInstrumentView() override;

  virtual void UpdateInstrument() {}
  void GetProjectDetails(InOut<std::string> APath, InOut<std::string> ATarget);
  void SetProjectDetails(const std::string& APath, const std::string& ATarget);
  virtual void GetPreferredBounds(InOut<int32_t> ALeft, InOut<int32_t> ATop, InOut<int32_t> AWidth,
                                  InOut<int32_t> AHeight);
  void SetInstrumentBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  virtual bool LiveUpdateNet(const DispatchPtr& /*ANet*/, bool /*AEnabled*/) { return false; }
  void ReceiveNotification(const DispatchPtr& ANotification);
  void Hidden();

  TInstrumentForm* InstrumentForm() const;

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 protected:
  std::string FProjectPath;
  std::string FTarget;

 private:
  // Registered with the host for the view's life; it holds the view without owning it and is
  // disconnected when the view goes, so no notification reaches a destroyed view.
  ComPtr<TNotificationHandler> FNHandler;
};

class TRackInstrumentView : public TInstrumentView {
 public:
  explicit TRackInstrumentView(TRackInstrumentForm* AForm) : TInstrumentView(AForm) {}

  void UpdateInstrument() override;
  void GetPreferredBounds(InOut<int32_t> ALeft, InOut<int32_t> ATop, InOut<int32_t> AWidth,
                          InOut<int32_t> AHeight) override;
  bool LiveUpdateNet(const DispatchPtr& ANet, bool AEnabled) override;
  void SetParentWindow(const DispatchPtr& AHolder) override;

  TRackInstrumentForm* RackForm() const;
};

}  // namespace morvel
