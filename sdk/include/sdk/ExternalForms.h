// External forms, server views, panel and dialog forms, and the host's callbacks: the
// host-facing faces of a plug-in's forms and callback objects. The host embeds a form through
// its external form (a holder window of the host becomes the form's parent), docks server views
// as panels, calls handlers back on notifications and timers, and asks every object which
// services it supports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/ComPtr.h"
#include "sdk/Controls.h"
#include "sdk/Objects.h"

namespace morvel {

class TServerPanelForm;
class TTimerHandler;

// The holder operations of a host's holder object: its window, the application's dialog
// window, and a caption change.
HWND HolderWindow(const DispatchPtr& AHolder);

// ---- external forms

class TAbstractExternalForm : public TAbstractSupportService {
 public:
  virtual void SetParentWindow(const DispatchPtr& AHolder) = 0;
  virtual void AttachToParent() = 0;
  virtual void DetachFromParent() = 0;
  virtual void GetBounds(InOut<int32_t> ALeft, InOut<int32_t> ATop, InOut<int32_t> AWidth,
                         InOut<int32_t> AHeight) = 0;
  virtual std::string GetCaption() = 0;
  virtual int64_t GetHandle() = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) = 0;
  virtual void SetFocus() = 0;
  virtual void Show() = 0;
  virtual void FocusFirstControl() = 0;

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

// Wraps a form that it owns. The form is destroyed with the external form: at once without a
// host, when the host is shutting down or when forced; otherwise through its window's release
// message, or a delayed destroyer when it has no window, so that a form is never freed from
// inside one of its own handlers.
class TExternalForm : public TAbstractExternalForm {
 public:
  TExternalForm(TForm* AForm, bool AForceDestroy);
  ~TExternalForm() override;

  void SetParentWindow(const DispatchPtr& AHolder) override;
  void AttachToParent() override;
  void DetachFromParent() override;
  void GetBounds(InOut<int32_t> ALeft, InOut<int32_t> ATop, InOut<int32_t> AWidth,
                 InOut<int32_t> AHeight) override;
  std::string GetCaption() override;
  int64_t GetHandle() override;
  void Hide() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetFocus() override;
  void Show() override;
  void FocusFirstControl() override;

  TForm* Form() const { return FForm; }
  const DispatchPtr& ParentWindowHolder() const { return FParentWindow; }

 protected:
  bool FForceDestroy;
  TForm* FForm;
  DispatchPtr FParentWindow;
};

// Frees an object from a later turn of the event loop: a hidden window of its own receives
// the release message (0xB021), frees the object and then itself.
class TDelayedDestroyer {
 public:
  // Takes the object; the destroyer frees itself once it has freed the object.
  static void Destroy(std::function<void()> AFree);
  // The destroyers waiting for their message.
  static size_t Pending();

 private:
  explicit TDelayedDestroyer(std::function<void()> AFree);
  static LRESULT WindowProc(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam);
  HWND FHandle = nullptr;
  std::function<void()> FObjectToDestroy;
};

// ---- server views

class TAbstractSDKServerView : public TExternalForm {
 public:
  TAbstractSDKServerView(std::string AViewName, TForm* AForm);

  virtual bool IsPanel() = 0;
  virtual std::string GetViewName() { return FViewName; }
  std::string GetViewState();
  virtual void SetViewState(const std::string& /*AState*/) {}
  virtual void ReceiveNotification(VARIANT* /*ANotification*/) {}
  void GetViewStateEx(int32_t AKind, InOut<std::string> AState);
  void SetViewStateEx(int32_t AKind, const std::string& AState);
  void DragEnter(const DispatchPtr& /*ADragObject*/) {}
  void DragOver(const DispatchPtr& ADragObject);
  void DragLeave(const DispatchPtr& /*ADragObject*/) {}
  void DragDrop(const DispatchPtr& /*ADragObject*/) {}
  bool CanDrop(const DispatchPtr& /*ADragObject*/, int32_t /*AState*/, int32_t /*AShift*/) {
    return false;
  }

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 protected:
  // The state the view gives the host to keep (empty in the base).
  virtual std::string ProduceViewState() { return {}; }

  std::string FViewName;
  std::string FViewState;
};

class TServerPanelView : public TAbstractSDKServerView {
 public:
  TServerPanelView(std::string AViewName, TServerPanelForm* AForm);
  bool IsPanel() override { return true; }
  void SetParentWindow(const DispatchPtr& AHolder) override;

 protected:
  TServerPanelForm* FPanelForm;
};

// ---- forms

// A form with context help: F1 on a control (or the form) and the pointer's help ask the host
// to look up the control's keyword and open the URL it answers.
class TFormWithHelp : public TForm {
 public:
  TFormWithHelp();
  const char* ClassName() const override { return "TFormWithHelp"; }

  virtual bool GetHelpURL(TControl* AControl, std::string& AURL);
  // The control's name, or its class name without the leading "T" when it has none.
  virtual void GetHelpName(TControl* AComponent, std::string& AName);
  virtual void GetHelpKeyword(TControl* AControl, std::string& AKeyword);
  virtual void ShowHelp(TControl* AControl);

  bool FIgnoreWhatsThis = false;
  bool FHandleHelp = true;
  bool ChildKey(TControl* AChild, uint16_t AKey, TShiftState AShift) override;

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
  // F1 or a shortcut: true when the key was handled.
  bool HandleHelpKey(TControl* ATarget, uint16_t AKey, TShiftState AShift);
};

// Offers a key with its modifiers to the host's shortcut handler; when the host takes it, it
// is told to update. True when taken.
bool OfferShortcutToHost(uint16_t AKey, TShiftState AShift);

class TServerViewForm : public TFormWithHelp {
 public:
  using TFormWithHelp::TFormWithHelp;
  const char* ClassName() const override { return "TServerViewForm"; }

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
};

class TServerPanelForm : public TServerViewForm {
 public:
  TServerPanelForm();
  ~TServerPanelForm() override;
  const char* ClassName() const override { return "TServerPanelForm"; }

  void SetParentWindowHolder(const DispatchPtr& AWindowHolder) {
    FParentWindowHolder = AWindowHolder;
  }
  const DispatchPtr& ParentWindowHolder() const { return FParentWindowHolder; }
  virtual void HandleTimerEvent(int32_t /*AId*/) {}
  void SetCaption(std::string_view AValue) override;
  TTimerHandler* TimerHandler() const { return FTimerHandler.Get(); }

  DispatchPtr FParentWindowHolder;
  std::string FPanelName;

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;

 private:
  ComPtr<TTimerHandler> FTimerHandler;
};

// A dialog of the host: owned by the host's main window, centred on the monitor nearest the
// active window; a resource whose border is sizeable gets a dialog border with a thick frame.
class TServerDialog : public TFormWithHelp {
 public:
  TServerDialog();
  const char* ClassName() const override { return "TServerDialog"; }
  bool FSizeableDialog = false;
  // After the form is built (from a resource or by hand): the sizeable rule and the centring.
  void Loaded();
  void Describe(TDescription& ADescription) override;

 protected:
  DWORD WindowStyle() const override;
  HWND OwnerWindow() override;
};

// ---- handlers

// Returns a failure code, which the host gets back as the notification's failure.
using TNotificationHandlerCallback = std::function<HRESULT(VARIANT* ANotification)>;
using THandleTimerEventCallback = std::function<void(int32_t AId)>;

class TAbstractNotificationHandler : public TAbstractSupportService {
 public:
  virtual void HandleNotification(VARIANT* ANotification) = 0;
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

class TAbstractTimerHandler : public TAbstractSupportService {
 public:
  virtual void HandleTimerEvent(int32_t AId) = 0;
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }
};

// Registered with the host client for its lifetime (nothing without a client). Create with
// New and hold the reference: the client keeps one too while registered.
class TNotificationHandler : public TAbstractNotificationHandler {
 public:
  static ComPtr<TNotificationHandler> New(TNotificationHandlerCallback ACallback);
  ~TNotificationHandler() override;
  void HandleNotification(VARIANT* ANotification) override;
  // Unregisters and drops the callback: nothing reaches the owner any more.
  void Disconnect();

 private:
  explicit TNotificationHandler(TNotificationHandlerCallback ACallback);
  TNotificationHandlerCallback FHandler;
  bool FRegistered = false;
};

// A host timer for its lifetime: added to the host's timer manager at creation (FTimerID 0
// without a host), removed at destruction.
class TTimerHandler : public TAbstractTimerHandler {
 public:
  static ComPtr<TTimerHandler> New(THandleTimerEventCallback ACallback, int32_t AInterval,
                                   bool AEnabled);
  ~TTimerHandler() override;
  void HandleTimerEvent(int32_t AId) override;
  // Removes the host's timer and drops the callback.
  void Disconnect();
  uint32_t TimerID() const { return FTimerID; }
  void SetEnabled(bool AEnabled);

 private:
  TTimerHandler(THandleTimerEventCallback ACallback, int32_t AInterval, bool AEnabled);
  uint32_t FTimerID = 0;
  THandleTimerEventCallback FHandler;
};

// ---- a panel of a plug-in form that holds an external form

class TExternalFormComponent : public TPanel {
 public:
  explicit TExternalFormComponent(TControl* AParent);
  ~TExternalFormComponent() override;
  const char* ClassName() const override { return "TExternalFormComponent"; }
  const char* Role() const override { return "holder"; }

  const DispatchPtr& ExternalForm() const { return FExternalForm; }
  // Detaches the old form and embeds the new one (null: none).
  void SetExternalForm(const DispatchPtr& AValue);
  // Shows another form in the panel; the previous one keeps its holder and state.
  void SwitchExternalForm(const DispatchPtr& AValue);
  // The holder object the external form is given.
  IDispatch* Holder();
  TNotifyEvent OnActivate;
  bool Transparent() const { return FTransparent; }
  void SetFocus() override;

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
  void HandleCreated() override;
  void HandleDestroying() override;

 private:
  class THolder;
  friend class THolder;
  void FormBoundsToClient();
  DispatchPtr FExternalForm;
  ComPtr<THolder> FHolder;
  bool FInCMDialogKey = false;
  bool FTransparent = false;
};

}  // namespace morvel
