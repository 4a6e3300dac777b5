// Instrument forms and views.
#include "plugin/gui/InstrumentForms.h"

#include <utility>

#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/InstrumentControls.h"

namespace morvel {

namespace {

namespace iv = dispid::instrumentview;

// The place of a port among the host's JTAG ports, by identity; -1 when it is not listed.
int32_t PortPosition(const DispatchPtr& APort) {
  // Counts the host's JTAG ports and walks them in order, comparing each by object identity rather
  // than by value, so the first identical entry gives the position; without a client API or a port
  // the answer is -1 at once.
  const DispatchPtr api = HostClientAPI();
  if (!api || !APort) return -1;
  const int32_t count = Call(api, dispid::clientapi::GetJTagPortCount).AsInt();
  for (int32_t i = 0; i < count; ++i) {
    const DispatchPtr port = Call(api, dispid::clientapi::GetJTagPort, i).AsObject();
    if (SameObject(port, APort)) return i;
  }
  return -1;
}

}  // namespace

// The caller's VARIANT is copied, not read in place, so the host's value is never changed. Only an
// object-typed copy (dispatch or unknown) yields an object; any other type, a null pointer or a
// failed copy gives a null result.
DispatchPtr NotificationObject(const VARIANT* ANotification) {
  if (ANotification == nullptr) return nullptr;
  Variant copy;
  if (FAILED(VariantCopy(copy.Ptr(), ANotification))) return nullptr;
  if (copy.Type() != VT_DISPATCH && copy.Type() != VT_UNKNOWN) return nullptr;
  return copy.AsObject();
}

// ---- the form's automation face

class TInstrumentForm::TFace : public TDispatchObject {
 public:
  explicit TFace(TInstrumentForm* AForm) : FForm(AForm) {}
  void FormGone() { FForm = nullptr; }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) override {
    // FForm is cleared by FormGone in the form's destructor, so a host still holding the face gets
    // a disconnected code instead of a call into freed memory.
    if (FForm == nullptr) return RPC_E_DISCONNECTED;
    try {
      return FForm->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
    } catch (...) {
      // Nothing crosses the boundary: the host gets a failure code.
      return E_FAIL;
    }
  }

 private:
  TInstrumentForm* FForm;
};

TInstrumentForm::TInstrumentForm(DispatchPtr AMorvelDevice)
    : FMorvelDevice(std::move(AMorvelDevice)), FFace(new TFace(this)) {}

TInstrumentForm::~TInstrumentForm() {
  FFace->FormGone();
}

IDispatch* TInstrumentForm::AutomationInterface() {
  return FFace.Get();
}

HRESULT TInstrumentForm::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                UINT*) {
  return E_NOTIMPL;
}

void TInstrumentForm::Display(const DispatchPtr& AMorvelDevice) {
  FMorvelDevice = AMorvelDevice;
  // Without a device the caption shows index 0; a device at chain index 3 gives "  JTAG Index: 3".
  const int32_t index =
      FMorvelDevice ? Call(FMorvelDevice, dispid::device::GetJTagDeviceIndex).AsInt() : 0;
  SetCaption("  JTAG Index: " + std::to_string(index));
}

// ---- rack forms

TRackInstrumentForm::TRackInstrumentForm(DispatchPtr AMorvelDevice)
    : TInstrumentForm(std::move(AMorvelDevice)) {
  BorderStyle = bsNone;
  SetVisible(false);
}

void TRackInstrumentForm::Loaded() {
  // One handler serves both the form and, through the derived form's SetMouseHandler, its main
  // panel, so a press on either reaches MouseButtonDown.
  const TMouseEvent handler = [this](TControl* sender, TMouseButton button, TShiftState shift,
                                     int x,
                                     int y) { MouseButtonDown(sender, button, shift, x, y); };
  OnMouseDown = handler;
  SetMouseHandler(handler);
}

int32_t TRackInstrumentForm::GetRegisterValue(int32_t AIndex) {
  // Returns 0 at once while another read is in progress, so a read re-entered from a message
  // pumped during the host call never nests.
  if (!DeviceOnline() || DeviceBusy) return 0;
  const DispatchPtr reg =
      Call(FMorvelDevice, dispid::device::GetProcessorRegister, AIndex).AsObject();
  if (!reg) return 0;
  // A read reached again from a message handled during this one answers 0.
  DeviceBusy = true;
  // The guard clears DeviceBusy on every exit, including when the host call throws.
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{DeviceBusy};
  return Call(reg, dispid::processorregister::GetValue).AsInt();
}

void TRackInstrumentForm::SetRegisterValue(int32_t AIndex, int32_t AValue) {
  if (!DeviceOnline()) return;
  const DispatchPtr reg =
      Call(FMorvelDevice, dispid::device::GetProcessorRegister, AIndex).AsObject();
  if (!reg) return;
  // The previous flag is restored rather than cleared, so a write made during a read leaves
  // DeviceBusy set for the read that is still running. A write itself is not refused while busy.
  const bool before = DeviceBusy;
  DeviceBusy = true;
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{DeviceBusy, before};
  Call(reg, dispid::processorregister::SetValue, AValue);
}

TInstrumentBackgroundPanel* TRackInstrumentForm::GetMainPanel() {
  for (TControl* child : Children())
    if (auto* panel = dynamic_cast<TInstrumentBackgroundPanel*>(child)) return panel;
  return nullptr;
}

void TRackInstrumentForm::MouseButtonDown(TControl*, TMouseButton AButton, TShiftState, int AX,
                                          int AY) {
  // Only left and right presses are forwarded; any other button, or a holder with no window, sends
  // nothing.
  UINT message = 0;
  if (AButton == mbLeft)
    message = WM_LBUTTONDOWN;
  else if (AButton == mbRight)
    message = WM_RBUTTONDOWN;
  else
    return;
  const HWND holder = HolderWindow(FParentWindowHolder);
  if (holder == nullptr) return;
  // The coordinates as plain integers, not packed into lParam: the rack reads them so.
  SendMessageW(holder, message, static_cast<WPARAM>(static_cast<intptr_t>(AX)),
               static_cast<LPARAM>(AY));
}

void TRackInstrumentForm::UpdateCoreInformation() {
  if (!DeviceOnline()) return;
  TInstrumentBackgroundPanel* panel = GetMainPanel();
  if (panel == nullptr) return;
  panel->JTAGNumber = Call(FMorvelDevice, dispid::device::GetJTagDeviceIndex).AsInt();
  const DispatchPtr channel = Call(FMorvelDevice, dispid::device::GetJTagChannel).AsObject();
  // The port number is -1 when the device has no JTAG channel or its port is not among the host's
  // listed ports.
  panel->PortNumber = channel ? PortPosition(Call(channel, dispid::jtag::GetPort).AsObject()) : -1;
  const DispatchPtr workbench = HostFPGAWorkbench();
  const DispatchPtr core =
      workbench ? Call(workbench, dispid::workbench::GetCoreForDevice, FMorvelDevice).AsObject()
                : nullptr;
  // With a workbench core the name reads "first (second)" from the core's two identifications;
  // otherwise it is the device name in parentheses with a trailing space before ")".
  if (core) {
    panel->CoreName = Call(core, dispid::morvelcore::GetIdentification1).AsText() + " (" +
                      Call(core, dispid::morvelcore::GetIdentification2).AsText() + ")";
  } else {
    panel->CoreName = "(" + Call(FMorvelDevice, dispid::device::GetDeviceName).AsText() + " )";
  }
}

// ---- views

TInstrumentView::TInstrumentView(TInstrumentForm* AForm) : TMorvelInstrumentView(AForm) {
  // Each host notification is unpacked by NotificationObject and passed on to the form; a
  // notification that holds no object arrives as null.
  FNHandler = TNotificationHandler::New([this](VARIANT* notification) -> HRESULT {
    ReceiveNotification(NotificationObject(notification));
    return S_OK;
  });
}

TInstrumentView::~TInstrumentView() {
  // Disconnected first so the host can no longer call back into this view once it is destroyed.
  if (FNHandler) FNHandler->Disconnect();
}

TInstrumentForm* TInstrumentView::InstrumentForm() const {
  return dynamic_cast<TInstrumentForm*>(FForm);
}

void TInstrumentView::GetProjectDetails(InOut<std::string> APath, InOut<std::string> ATarget) {
  APath.Set(FProjectPath);
  ATarget.Set(FTarget);
}

void TInstrumentView::SetProjectDetails(const std::string& APath, const std::string& ATarget) {
  // The details are kept on the view, so GetProjectDetails can answer them, before they are
  // forwarded to the form.
  FProjectPath = APath;
  FTarget = ATarget;
  if (TInstrumentForm* form = InstrumentForm()) form->SetProjectDetails(APath, ATarget);
}

void TInstrumentView::GetPreferredBounds(InOut<int32_t> ALeft, InOut<int32_t> ATop,
                                         InOut<int32_t> AWidth, InOut<int32_t> AHeight) {
  // Without a form the outputs are left as the host passed them.
  if (FForm == nullptr) return;
  ALeft.Set(FForm->Left());
  ATop.Set(FForm->Top());
  AWidth.Set(FForm->ClientWidth());
  AHeight.Set(FForm->ClientHeight());
}

void TInstrumentView::SetInstrumentBounds(int32_t ALeft, int32_t ATop, int32_t AWidth,
                                          int32_t AHeight) {
  if (FForm != nullptr) FForm->SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TInstrumentView::ReceiveNotification(const DispatchPtr& ANotification) {
  if (TInstrumentForm* form = InstrumentForm()) form->ReceiveNotification(ANotification);
}

void TInstrumentView::Hidden() {
  if (TInstrumentForm* form = InstrumentForm()) form->Hidden();
}

const DispatchTable& TInstrumentView::Table() {
  using C = TInstrumentView;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(iv::UpdateInstrument, C, UpdateInstrument),
                      MORVEL_DISP(iv::GetProjectDetails, C, GetProjectDetails),
                      MORVEL_DISP(iv::SetProjectDetails, C, SetProjectDetails),
                      MORVEL_DISP(iv::GetPreferredBounds, C, GetPreferredBounds),
                      MORVEL_DISP(iv::SetBounds, C, SetInstrumentBounds),
                      MORVEL_DISP(iv::LiveUpdateNet, C, LiveUpdateNet),
                      MORVEL_DISP(iv::ReceiveNotification, C, ReceiveNotification),
                      MORVEL_DISP(iv::Hidden, C, Hidden));
  // Names this table "InstrumentView" and chains it to TAbstractExternalForm's table, which is
  // looked up for any dispid not listed here.
  static const DispatchTable table(kEntries, {"InstrumentView"}, &TAbstractExternalForm::Table());
  return table;
}

TRackInstrumentForm* TRackInstrumentView::RackForm() const {
  return dynamic_cast<TRackInstrumentForm*>(FForm);
}

void TRackInstrumentView::UpdateInstrument() {
  // The base runs first, then the background panel is refreshed before the form is asked to
  // repaint its display.
  TInstrumentView::UpdateInstrument();
  if (TRackInstrumentForm* form = RackForm()) {
    form->UpdateCoreInformation();
    form->ForceDisplayUpdate();
  }
}

void TRackInstrumentView::GetPreferredBounds(InOut<int32_t> ALeft, InOut<int32_t> ATop,
                                             InOut<int32_t> AWidth, InOut<int32_t> AHeight) {
  // The base fills the form's own bounds and they are then overridden: every rack strip sits at
  // 0,0 with the fixed rack width, and its height comes from the form when there is one.
  TInstrumentView::GetPreferredBounds(ALeft, ATop, AWidth, AHeight);
  ALeft.Set(0);
  ATop.Set(0);
  AWidth.Set(kRackInstrumentWidth);
  if (TRackInstrumentForm* form = RackForm()) AHeight.Set(form->GetPreferredHeight());
}

bool TRackInstrumentView::LiveUpdateNet(const DispatchPtr& ANet, bool AEnabled) {
  TRackInstrumentForm* form = RackForm();
  // Without a rack form no net is claimed.
  return form != nullptr && form->LiveUpdateNet(ANet, AEnabled);
}

void TRackInstrumentView::SetParentWindow(const DispatchPtr& AHolder) {
  // The holder is kept on both the view and the form; MouseButtonDown on the form reads its own
  // copy.
  TInstrumentView::SetParentWindow(AHolder);
  if (TRackInstrumentForm* form = RackForm()) form->SetParentWindow(AHolder);
}

}  // namespace morvel
