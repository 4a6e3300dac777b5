// External forms, server views, panel and dialog forms, notification and timer handlers, and
// the panel that holds an external form.
#include "sdk/ExternalForms.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "sdk/Errors.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Strings.h"

namespace morvel {

namespace ef = dispid::externalform;
namespace sv = dispid::serverview;

// Asks the holder for its handle over dispatch and turns the 64-bit integer back into a window
// handle. A null holder gives a null window without calling anything.
HWND HolderWindow(const DispatchPtr& AHolder) {
  if (!AHolder) return nullptr;
  return reinterpret_cast<HWND>(
      static_cast<intptr_t>(Call(AHolder, dispid::holder::GetHandle).AsInt64()));
}

namespace {

// False when the host offers no client API object; otherwise the host's own answer.
bool HostIsShuttingDown() {
  const DispatchPtr api = HostClientAPI();
  return api && Call(api, dispid::clientapi::IsShuttingDown).AsBool();
}

// The plug-in's file name without folder and extension: the module that holds this code.
std::string ModuleStem() {
  // dladdr on the address of this very function names the shared object that contains it. For
  // "/opt/x/plugin.so" the result is "plugin". A failed lookup or a missing file name yields an
  // empty string.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleStem), &info) == 0 || info.dli_fname == nullptr)
    return {};
  return std::filesystem::path(info.dli_fname).stem().string();
}

// The application's dialog window, as a holder last named it.
int64_t gApplicationDialogHandle = 0;

}  // namespace

// ---- TAbstractExternalForm

const DispatchTable& TAbstractExternalForm::Table() {
  using C = TAbstractExternalForm;
  // Maps host dispatch ids to members. It is a function-local static, so it is built once on first
  // use and then shared by every instance.
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(ef::SetParentWindow, C, SetParentWindow),
      MORVEL_DISP(ef::AttachToParent, C, AttachToParent),
      MORVEL_DISP(ef::DetachFromParent, C, DetachFromParent),
      MORVEL_DISP(ef::GetBounds, C, GetBounds), MORVEL_DISP(ef::GetCaption, C, GetCaption),
      MORVEL_DISP(ef::GetHandle, C, GetHandle), MORVEL_DISP(ef::Hide, C, Hide),
      MORVEL_DISP(ef::SetBounds, C, SetBounds), MORVEL_DISP(ef::SetFocus, C, SetFocus),
      MORVEL_DISP(ef::Show, C, Show), MORVEL_DISP(ef::FocusFirstControl, C, FocusFirstControl));
  static const DispatchTable table(kEntries, {"ExternalForm"}, nullptr);
  return table;
}

// ---- TExternalForm

TExternalForm::TExternalForm(TForm* AForm, bool AForceDestroy)
    : FForceDestroy(AForceDestroy), FForm(AForm) {
  // The form sits inside a holder window, so its own border is removed. A null form is allowed;
  // then every method below does nothing.
  if (FForm != nullptr) FForm->BorderStyle = bsNone;
}

// The form pointer is nulled before the form goes, so nothing reached during its destruction sees
// a dangling pointer.
TExternalForm::~TExternalForm() {
  FParentWindow = nullptr;
  TForm* form = std::exchange(FForm, nullptr);
  if (form == nullptr) return;
  // The form is deleted at once when no host client exists, when destruction is forced, or when
  // the host is shutting down. A form with a window uses Release instead. A form without one is
  // freed later through a hidden window's posted message.
  if (!HostClient() || FForceDestroy || HostIsShuttingDown()) {
    delete form;
  } else if (form->HandleAllocated()) {
    form->Release();
  } else {
    TDelayedDestroyer::Destroy([form] { delete form; });
  }
}

// A null holder detaches a live form at once. A non-null holder is only stored; the form joins it
// when AttachToParent runs.
void TExternalForm::SetParentWindow(const DispatchPtr& AHolder) {
  FParentWindow = AHolder;
  if (FForm != nullptr && !AHolder) DetachFromParent();
}

// Left and top are read before reparenting and written back after, because changing the parent
// window can move the form. With no holder the form is hidden rather than attached.
void TExternalForm::AttachToParent() {
  if (FForm == nullptr) return;
  const int32_t left = FForm->Left();
  const int32_t top = FForm->Top();
  if (FParentWindow) {
    FForm->SetParentWindow(HolderWindow(FParentWindow));
    FForm->Show();
  } else {
    FForm->Hide();
  }
  FForm->SetBounds(left, top, FForm->Width(), FForm->Height());
}

// OnHide runs here explicitly and first. A form caught in recreation loses its handle and has the
// flag cleared before it is hidden.
void TExternalForm::DetachFromParent() {
  if (FForm == nullptr) return;
  if (FForm->OnHide) FForm->OnHide(FForm);
  if (FForm->Recreating) FForm->DestroyHandle();
  FForm->Recreating = false;
  // The handler ran already: hiding does not run it twice.
  TNotifyEvent onHide = std::move(FForm->OnHide);
  FForm->OnHide = nullptr;
  FForm->Hide();
  FForm->OnHide = std::move(onHide);
  FForm->SetParentWindow(nullptr);
}

// With no form the in-out values stay as the caller passed them.
void TExternalForm::GetBounds(InOut<int32_t> ALeft, InOut<int32_t> ATop, InOut<int32_t> AWidth,
                              InOut<int32_t> AHeight) {
  if (FForm == nullptr) return;
  ALeft.Set(FForm->Left());
  ATop.Set(FForm->Top());
  AWidth.Set(FForm->Width());
  AHeight.Set(FForm->Height());
}

std::string TExternalForm::GetCaption() {
  return FForm != nullptr ? FForm->Caption() : std::string();
}

// Zero means the form has no window yet.
int64_t TExternalForm::GetHandle() {
  // The handle as it is: asking never creates a window.
  if (FForm == nullptr || !FForm->HandleAllocated()) return 0;
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(FForm->Handle()));
}

void TExternalForm::Hide() {
  if (FForm != nullptr) FForm->Hide();
}

void TExternalForm::Show() {
  if (FForm != nullptr) FForm->Show();
}

void TExternalForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (FForm != nullptr) FForm->SetBounds(ALeft, ATop, AWidth, AHeight);
}

// Does nothing unless the form is visible, enabled and able to take focus.
void TExternalForm::SetFocus() {
  if (FForm != nullptr && FForm->Visible() && FForm->Enabled() && FForm->CanFocus())
    FForm->SetFocus();
}

// Focuses the first control in tab order; a form with no tab stops is left as it is.
void TExternalForm::FocusFirstControl() {
  if (FForm == nullptr) return;
  const std::vector<TControl*> list = FForm->TabList();
  if (!list.empty()) list.front()->SetFocus();
}

// ---- TDelayedDestroyer

namespace {
// Counts destroyers whose window exists and whose release message has not yet been handled;
// Pending reports this number.
size_t gPendingDestroyers = 0;
constexpr const char16_t* kDestroyerClass = u"MorvelDelayedDestroyer";
}  // namespace

// The constructor creates the window and posts the release message, so nothing is left to do here
// when that succeeded.
void TDelayedDestroyer::Destroy(std::function<void()> AFree) {
  // Owned by its window from here; it frees itself with the object.
  auto* destroyer = new TDelayedDestroyer(std::move(AFree));
  if (destroyer->FHandle == nullptr) {
    // No window to wait with: the object goes now rather than never.
    std::function<void()> free = std::move(destroyer->FObjectToDestroy);
    delete destroyer;
    if (free) free();
  }
}

size_t TDelayedDestroyer::Pending() {
  return gPendingDestroyers;
}

// The window class is registered once per process through the static lambda. If registration or
// creation fails, FHandle stays null and Destroy frees the object at once.
TDelayedDestroyer::TDelayedDestroyer(std::function<void()> AFree)
    : FObjectToDestroy(std::move(AFree)) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ControlLibraryInstance();
    wc.lpszClassName = kDestroyerClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  FHandle = CreateWindowExW(0, kDestroyerClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            ControlLibraryInstance(), this);
  if (FHandle != nullptr) {
    ++gPendingDestroyers;
    // The release is queued, not sent, so the object is freed only when the message loop reaches
    // it, after the current message handling has returned.
    PostMessageW(FHandle, CM_RELEASE, 0, 0);
  }
}

LRESULT TDelayedDestroyer::WindowProc(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (AMsg == WM_NCCREATE) SetWindowLongPtrW(AWnd, GWLP_USERDATA, ALParam);
  auto* self = reinterpret_cast<TDelayedDestroyer*>(GetWindowLongPtrW(AWnd, GWLP_USERDATA));
  // The user-data slot is cleared first, so a second release message finds no destroyer and falls
  // through to the default procedure. TCleanup's destructor destroys the window and deletes the
  // destroyer after the callback, even if the callback throws.
  if (AMsg == CM_RELEASE && self != nullptr) {
    SetWindowLongPtrW(AWnd, GWLP_USERDATA, 0);
    --gPendingDestroyers;
    struct TCleanup {
      TDelayedDestroyer* Self;
      HWND Wnd;
      ~TCleanup() {
        DestroyWindow(Wnd);
        delete Self;
      }
    } cleanup{self, AWnd};
    if (self->FObjectToDestroy) self->FObjectToDestroy();
    return 0;
  }
  return DefWindowProcW(AWnd, AMsg, AWParam, ALParam);
}

// ---- server views

TAbstractSDKServerView::TAbstractSDKServerView(std::string AViewName, TForm* AForm)
    : TExternalForm(AForm, false), FViewName(std::move(AViewName)) {
  // A panel form learns the view name when its view is built.
  if (auto* panel = dynamic_cast<TServerPanelForm*>(AForm)) panel->FPanelName = FViewName;
}

// Each call produces fresh state and keeps a copy in FViewState.
std::string TAbstractSDKServerView::GetViewState() {
  FViewState = ProduceViewState();
  return FViewState;
}

// The kind is ignored; the extended forms simply delegate to the plain getter and setter.
void TAbstractSDKServerView::GetViewStateEx(int32_t /*AKind*/, InOut<std::string> AState) {
  AState.Set(GetViewState());
}

void TAbstractSDKServerView::SetViewStateEx(int32_t /*AKind*/, const std::string& AState) {
  SetViewState(AState);
}

// By default nothing may be dropped: the cursor is set to "no". A null drag object is ignored.
void TAbstractSDKServerView::DragOver(const DispatchPtr& ADragObject) {
  if (ADragObject) Call(ADragObject, dispid::dragobject::SetCursor, dispid::kCursorNo);
}

const DispatchTable& TAbstractSDKServerView::Table() {
  using C = TAbstractSDKServerView;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(sv::IsPanel, C, IsPanel), MORVEL_DISP(sv::GetViewName, C, GetViewName),
      MORVEL_DISP(sv::GetViewState, C, GetViewState),
      MORVEL_DISP(sv::SetViewState, C, SetViewState),
      MORVEL_DISP(sv::ReceiveNotification, C, ReceiveNotification),
      MORVEL_DISP(sv::GetViewStateEx, C, GetViewStateEx),
      MORVEL_DISP(sv::SetViewStateEx, C, SetViewStateEx), MORVEL_DISP(sv::DragEnter, C, DragEnter),
      MORVEL_DISP(sv::DragOver, C, DragOver), MORVEL_DISP(sv::DragLeave, C, DragLeave),
      MORVEL_DISP(sv::DragDrop, C, DragDrop), MORVEL_DISP(sv::CanDrop, C, CanDrop));
  // Answers as a server view and a drag-and-drop target, and chains to the external-form table for
  // the form methods.
  static const DispatchTable table(kEntries, {"ServerView", "DragDropTarget"},
                                   &TAbstractExternalForm::Table());
  return table;
}

TServerPanelView::TServerPanelView(std::string AViewName, TServerPanelForm* AForm)
    : TAbstractSDKServerView(std::move(AViewName), AForm), FPanelForm(AForm) {}

// The base class stores the holder, or detaches on null, first. The panel form then gets the same
// holder so its caption and background reach the holder window.
void TServerPanelView::SetParentWindow(const DispatchPtr& AHolder) {
  TAbstractSDKServerView::SetParentWindow(AHolder);
  if (FPanelForm != nullptr && FForm != nullptr) FPanelForm->SetParentWindowHolder(AHolder);
}

// ---- forms with help

TFormWithHelp::TFormWithHelp() = default;

// A null control gives an empty name and a named control gives its name. An unnamed control gives
// its class name with one leading 'T' dropped: "TButton" becomes "Button", while "Edit" stays as
// it is.
void TFormWithHelp::GetHelpName(TControl* AComponent, std::string& AName) {
  if (AComponent == nullptr) {
    AName.clear();
    return;
  }
  if (!AComponent->Name.empty()) {
    AName = AComponent->Name;
    return;
  }
  const std::string cls = AComponent->ClassName();
  AName = !cls.empty() && cls[0] == 'T' ? cls.substr(1) : cls;
}

// The keyword is the host's prefix for this module, then ".Dlg.", the form's help name, then the
// dotted path from the control's topmost parent below this form down to the control. Example:
// prefix "P", form "Options", control "okBtn" on panel "Bottom" gives
// "P.Dlg.Options.Bottom.okBtn". With no host API the prefix is empty.
void TFormWithHelp::GetHelpKeyword(TControl* AControl, std::string& AKeyword) {
  std::string prefix;
  if (const DispatchPtr api = HostClientAPI())
    prefix = Call(api, dispid::clientapi::GetHelpPrefix, ModuleStem()).AsText();
  std::string formName;
  GetHelpName(this, formName);
  AKeyword = prefix + ".Dlg." + formName;
  if (AControl == nullptr || AControl == this) return;
  std::string path;
  GetHelpName(AControl, path);
  // The walk stops at this form or at the first nested form, so a nested form's name never enters
  // the path.
  for (TControl* p = AControl->Parent(); p != nullptr && p != this; p = p->Parent()) {
    if (dynamic_cast<TForm*>(p) != nullptr) break;
    std::string name;
    GetHelpName(p, name);
    path = name + "." + path;
  }
  AKeyword += "." + path;
}

// Fails with no control, no host API, or when the host maps the keyword to an empty URL.
bool TFormWithHelp::GetHelpURL(TControl* AControl, std::string& AURL) {
  AURL.clear();
  if (AControl == nullptr) return false;
  const DispatchPtr api = HostClientAPI();
  if (!api) return false;
  std::string keyword;
  GetHelpKeyword(AControl, keyword);
  AURL = Call(api, dispid::clientapi::LookupHelpKeyword, keyword).AsText();
  return !AURL.empty();
}

void TFormWithHelp::ShowHelp(TControl* AControl) {
  std::string url;
  if (!GetHelpURL(AControl, url)) return;
  const std::u16string wide = Utf8ToUtf16(url);
  // The URL is opened with the shell's default handler; the result is not checked.
  ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Setting the flag makes the next WM_HELP skip its help lookup once. F1 with any modifier is
// offered to the host as a shortcut instead of opening help. The key always counts as handled.
bool TFormWithHelp::HandleHelpKey(TControl* ATarget, uint16_t AKey, TShiftState AShift) {
  FIgnoreWhatsThis = true;
  if (AShift != 0)
    OfferShortcutToHost(AKey, AShift);
  else
    ShowHelp(ATarget);
  return true;
}

bool TFormWithHelp::ChildKey(TControl* AChild, uint16_t AKey, TShiftState AShift) {
  // Only F1 is intercepted, and only while FHandleHelp is set; every other key takes the base
  // path.
  if (AKey == VK_F1 && FHandleHelp) return HandleHelpKey(AChild, AKey, AShift);
  return TForm::ChildKey(AChild, AKey, AShift);
}

// F1 pressed on the form itself, not on a child, uses the form as the help target.
LRESULT TFormWithHelp::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (AMsg == WM_KEYDOWN && AWParam == VK_F1 && FHandleHelp) {
    HandleHelpKey(this, static_cast<uint16_t>(AWParam), CurrentKeyShift());
    return 0;
  }
  // Returning 1 marks the help request handled. The flag is reset on every WM_HELP, so at most one
  // request is skipped after each F1.
  if (AMsg == WM_HELP && FHandleHelp) {
    // The pointer's help: lParam names the window the pointer was on.
    if (!FIgnoreWhatsThis) {
      TControl* control = FromHandle(reinterpret_cast<HWND>(ALParam));
      ShowHelp(control != nullptr ? control : this);
    }
    FIgnoreWhatsThis = false;
    return 1;
  }
  return TForm::WndProc(AMsg, AWParam, ALParam);
}

// Needs a host client and its GUI manager, and returns false if either is missing or the host
// declines the key. The shift state is split into three flags for Alt, Ctrl and Shift. Only an
// accepted shortcut refreshes the host's shortcut state.
bool OfferShortcutToHost(uint16_t AKey, TShiftState AShift) {
  const DispatchPtr client = HostClient();
  if (!client) return false;
  const DispatchPtr gui = Call(client, dispid::client::GetGUIManager).AsObject();
  if (!gui) return false;
  if (!Call(gui, dispid::gui::HandleShortcut, static_cast<int32_t>(AKey), (AShift & ssAlt) != 0,
            (AShift & ssCtrl) != 0, (AShift & ssShift) != 0)
           .AsBool())
    return false;
  Call(gui, dispid::gui::UpdateShortcuts);
  return true;
}

// The form claims every key from the dialog manager so arrows and Tab reach it. Each key other
// than F1 is offered to the host and then swallowed, whatever the host answers.
LRESULT TServerViewForm::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  switch (AMsg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (AWParam == VK_F1) return TFormWithHelp::WndProc(AMsg, AWParam, ALParam);
      OfferShortcutToHost(static_cast<uint16_t>(AWParam), CurrentKeyShift());
      return 0;
    case WM_SYSKEYDOWN:
      // System keys arrive with Alt held, so Alt is added to the shift state reported to the host.
      OfferShortcutToHost(static_cast<uint16_t>(AWParam), CurrentKeyShift() | ssAlt);
      return 0;
    default: return TFormWithHelp::WndProc(AMsg, AWParam, ALParam);
  }
}

// The timer is created with a 500 interval and disabled; its callback forwards the id to this
// form's HandleTimerEvent.
TServerPanelForm::TServerPanelForm()
    : FTimerHandler(TTimerHandler::New([this](int32_t id) { HandleTimerEvent(id); }, 500, false)) {}

TServerPanelForm::~TServerPanelForm() {
  // Disconnect clears the callback that captures this, so a tick arriving after destruction finds
  // no callback to run, and it removes the timer from the host.
  if (FTimerHandler) FTimerHandler->Disconnect();
}

// The new caption is copied to the holder window's text as UTF-16 and the holder is told that it
// changed.
void TServerPanelForm::SetCaption(std::string_view AValue) {
  TServerViewForm::SetCaption(AValue);
  if (!FParentWindowHolder) return;
  const std::u16string text = Utf8ToUtf16(Caption());
  SetWindowTextW(HolderWindow(FParentWindowHolder), text.c_str());
  Call(FParentWindowHolder, dispid::holder::CaptionChanged);
}

// Returns 1 even without a holder, so the panel never erases its own background. Double buffering
// is switched off only around the forwarded erase and then restored.
LRESULT TServerPanelForm::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (AMsg == WM_ERASEBKGND) {
    // The holder paints the background, so the panel looks like part of the host.
    if (FParentWindowHolder) {
      const bool buffered = DoubleBuffered;
      DoubleBuffered = false;
      SendMessageW(HolderWindow(FParentWindowHolder), WM_ERASEBKGND, AWParam, 0);
      DoubleBuffered = buffered;
    }
    return 1;
  }
  return TServerViewForm::WndProc(AMsg, AWParam, ALParam);
}

// ---- server dialogs

TServerDialog::TServerDialog() {
  // Dialogs default to a dialog border; Loaded may turn a sizeable one back into this.
  BorderStyle = bsDialog;
}

// A sizeable border set at design time becomes a dialog border plus the thick frame added by
// WindowStyle. An existing handle is rebuilt so the new style takes effect, and it is recreated at
// once only if the dialog is visible.
void TServerDialog::Loaded() {
  if (BorderStyle == bsSizeable) {
    FSizeableDialog = true;
    BorderStyle = bsDialog;
    if (HandleAllocated()) {
      DestroyHandle();
      if (Visible()) HandleNeeded();
    }
  }
  // Centres the dialog on the monitor nearest the active window. Example: a monitor spanning 0 to
  // 1920 and a width of 600 give a left of (0 + 1920 - 600) / 2 = 660. If the monitor lookup
  // fails, the bounds stay as they are.
  const HMONITOR monitor = MonitorFromWindow(GetActiveWindow(), MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
  if (GetMonitorInfoW(monitor, &info) == 0) return;
  SetBounds((info.rcMonitor.left + info.rcMonitor.right - Width()) / 2,
            (info.rcMonitor.top + info.rcMonitor.bottom - Height()) / 2, Width(), Height());
}

// Keeps the sizeable flag alongside the base description.
void TServerDialog::Describe(TDescription& d) {
  TFormWithHelp::Describe(d);
  d.Add("sizeable", FSizeableDialog);
}

DWORD TServerDialog::WindowStyle() const {
  return TFormWithHelp::WindowStyle() | (FSizeableDialog ? DWORD{WS_THICKFRAME} : DWORD{0});
}

// The host's main window becomes the owner only if IsWindow accepts it.
HWND TServerDialog::OwnerWindow() {
  // A host whose main window is none of this window system's gives the dialog no owner.
  const auto main = reinterpret_cast<HWND>(static_cast<intptr_t>(HostMainWindowHandle()));
  return IsWindow(main) != 0 ? main : nullptr;
}

// ---- handlers

const DispatchTable& TAbstractNotificationHandler::Table() {
  using C = TAbstractNotificationHandler;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(dispid::handler::HandleNotification, C, HandleNotification));
  static const DispatchTable table(kEntries, {"NotificationHandler"}, nullptr);
  return table;
}

const DispatchTable& TAbstractTimerHandler::Table() {
  using C = TAbstractTimerHandler;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(dispid::handler::HandleTimerEvent, C, HandleTimerEvent));
  static const DispatchTable table(kEntries, {"TimerHandler"}, nullptr);
  return table;
}

TNotificationHandler::TNotificationHandler(TNotificationHandlerCallback ACallback)
    : FHandler(std::move(ACallback)) {}

// The handler is registered only when a host client exists. FRegistered records that, so
// Disconnect unregisters only a handler that was registered.
ComPtr<TNotificationHandler> TNotificationHandler::New(TNotificationHandlerCallback ACallback) {
  ComPtr<TNotificationHandler> handler(new TNotificationHandler(std::move(ACallback)));
  if (const DispatchPtr client = HostClient()) {
    Call(client, dispid::client::RegisterNotificationHandler, DispatchPtr(handler->AsDispatch()));
    handler->FRegistered = true;
  }
  return handler;
}

TNotificationHandler::~TNotificationHandler() = default;

// The callback is cleared first, so later notifications do nothing. The exchange makes a second
// Disconnect return early instead of unregistering again.
void TNotificationHandler::Disconnect() {
  FHandler = nullptr;
  if (!std::exchange(FRegistered, false)) return;
  if (const DispatchPtr client = HostClient())
    Call(client, dispid::client::UnregisterNotificationHandler, DispatchPtr(AsDispatch()));
}

// A failing HRESULT from the callback becomes an OleError exception.
void TNotificationHandler::HandleNotification(VARIANT* ANotification) {
  // A copy: the owner may disconnect the handler while it runs.
  const TNotificationHandlerCallback callback = FHandler;
  if (!callback) return;
  const HRESULT hr = callback(ANotification);
  if (FAILED(hr)) throw OleError(hr, "The notification handler failed");
}

// The interval and enabled flag are not kept here; New passes them to the host's timer manager.
TTimerHandler::TTimerHandler(THandleTimerEventCallback ACallback, int32_t, bool)
    : FHandler(std::move(ACallback)) {}

// FTimerID stays 0 when there is no host client or timer manager; SetEnabled and Disconnect then
// leave the host alone.
ComPtr<TTimerHandler> TTimerHandler::New(THandleTimerEventCallback ACallback, int32_t AInterval,
                                         bool AEnabled) {
  ComPtr<TTimerHandler> handler(new TTimerHandler(std::move(ACallback), AInterval, AEnabled));
  if (const DispatchPtr client = HostClient())
    if (const DispatchPtr timers = Call(client, dispid::client::GetTimerManager).AsObject())
      handler->FTimerID = Call(timers, dispid::timer::AddTimer, DispatchPtr(handler->AsDispatch()),
                               AInterval, AEnabled)
                              .AsUInt();
  return handler;
}

TTimerHandler::~TTimerHandler() = default;

// Clears the callback and takes the id in one step, so only the first call removes the timer from
// the host.
void TTimerHandler::Disconnect() {
  FHandler = nullptr;
  const uint32_t id = std::exchange(FTimerID, 0);
  if (id == 0) return;
  if (const DispatchPtr client = HostClient())
    if (const DispatchPtr timers = Call(client, dispid::client::GetTimerManager).AsObject())
      Call(timers, dispid::timer::RemoveTimer, static_cast<int32_t>(id));
}

void TTimerHandler::SetEnabled(bool AEnabled) {
  if (FTimerID == 0) return;
  if (const DispatchPtr client = HostClient())
    if (const DispatchPtr timers = Call(client, dispid::client::GetTimerManager).AsObject())
      Call(timers, dispid::timer::EnableTimer, static_cast<int32_t>(FTimerID), AEnabled);
}

// A copy, so clearing FHandler during the callback does not destroy the function while it runs.
void TTimerHandler::HandleTimerEvent(int32_t AId) {
  const THandleTimerEventCallback callback = FHandler;
  if (callback) callback(AId);
}

// ---- TExternalFormComponent

// The holder object that the embedded external form is given; it outlives the panel while
// the form holds it, and answers as a holder without a window then.
class TExternalFormComponent::THolder : public TAbstractSupportService {
 public:
  // FOwner is cleared by the component's destructor; from then on GetHandle answers 0.
  explicit THolder(TExternalFormComponent* AOwner) : FOwner(AOwner) {}
  int64_t GetHandle() {
    if (FOwner == nullptr || !FOwner->HandleAllocated()) return 0;
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(FOwner->Handle()));
  }
  // The handle is stored in one file-wide variable shared by every holder, so the last call wins.
  void SetDialogHandle(int64_t AHandle) { gApplicationDialogHandle = AHandle; }
  void CaptionChanged() {}
  static const DispatchTable& Table() {
    using C = THolder;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(dispid::holder::GetHandle, C, GetHandle),
                        MORVEL_DISP(dispid::holder::SetDialogHandle, C, SetDialogHandle),
                        MORVEL_DISP(dispid::holder::CaptionChanged, C, CaptionChanged));
    static const DispatchTable table(kEntries, {"ExternalFormHolder"}, nullptr);
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }
  TExternalFormComponent* FOwner;
};

// The holder is created with the panel and keeps a plain pointer back to it. The panel is a tab
// stop, so it can receive focus for the form inside it.
TExternalFormComponent::TExternalFormComponent(TControl* AParent)
    : TPanel(AParent), FHolder(new THolder(this)) {
  OuterBevel = false;
  ParentBackground = false;
  TabStop = true;
}

// The form is detached, hidden and given a null holder, and any failure along the way is
// swallowed. Finally the holder's link to this panel is cut, since the form may still keep the
// holder.
TExternalFormComponent::~TExternalFormComponent() {
  if (FExternalForm) {
    try {
      Call(FExternalForm, ef::DetachFromParent);
      Call(FExternalForm, ef::Hide);
      Call(FExternalForm, ef::SetParentWindow, DispatchPtr());
    } catch (...) {
      // The form's owner is gone too; nothing is left to tell.
    }
    FExternalForm = nullptr;
  }
  FHolder->FOwner = nullptr;
}

IDispatch* TExternalFormComponent::Holder() {
  return FHolder->AsDispatch();
}

// Setting the same form does nothing, and the old form is detached first. The panel's handle is
// destroyed so that creating a new one runs HandleCreated, which attaches the new form. A handle
// is forced only when the parent already has a window.
void TExternalFormComponent::SetExternalForm(const DispatchPtr& AValue) {
  if (AValue == FExternalForm) return;
  if (FExternalForm) Call(FExternalForm, ef::DetachFromParent);
  FExternalForm = AValue;
  if (!FExternalForm) return;
  SetCaption(Call(FExternalForm, ef::GetCaption).AsText());
  Hide();
  // A new window for the new form: its creation attaches the form.
  if (HandleAllocated()) DestroyHandle();
  Call(FExternalForm, ef::SetParentWindow, DispatchPtr(Holder()));
  Show();
  if (Parent() != nullptr && Parent()->HandleAllocated()) HandleNeeded();
}

// Null or the current form is ignored. The new form is sized to the client area and attached
// directly, without recreating the panel's window.
void TExternalFormComponent::SwitchExternalForm(const DispatchPtr& AValue) {
  if (!AValue || AValue == FExternalForm) return;
  Call(AValue, ef::SetParentWindow, DispatchPtr(Holder()));
  Call(AValue, ef::SetBounds, 0, 0, ClientWidth(), ClientHeight());
  Call(AValue, ef::AttachToParent);
  Call(AValue, ef::Show);
  FExternalForm = AValue;
  SetCaption(Call(AValue, ef::GetCaption).AsText());
}

void TExternalFormComponent::FormBoundsToClient() {
  if (FExternalForm) Call(FExternalForm, ef::SetBounds, 0, 0, ClientWidth(), ClientHeight());
}

// Runs when the panel gets a window: the form joins it and fills the client area.
void TExternalFormComponent::HandleCreated() {
  if (!FExternalForm) return;
  Call(FExternalForm, ef::AttachToParent);
  FormBoundsToClient();
}

// The form is detached while the panel's window still exists.
void TExternalFormComponent::HandleDestroying() {
  if (FExternalForm) Call(FExternalForm, ef::DetachFromParent);
}

// Does nothing without a window or while disabled. OnActivate fires even when no form is set.
void TExternalFormComponent::SetFocus() {
  if (!HandleAllocated() || !Enabled()) return;
  if (FExternalForm) Call(FExternalForm, ef::SetFocus);
  if (OnActivate) OnActivate(this);
}

LRESULT TExternalFormComponent::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  switch (AMsg) {
    // A non-zero wParam means activation, which moves focus into the form.
    case WM_ACTIVATE:
      if (AWParam != 0) SetFocus();
      return 0;
    case WM_GETDLGCODE:
    // Forwarded to the form's own window and its answer returned; with no form, no special keys
    // are wanted.
    case CM_WANTSPECIALKEY: {
      // The embedded form decides which keys it wants.
      if (!FExternalForm) return 0;
      const auto form = reinterpret_cast<HWND>(
          static_cast<intptr_t>(Call(FExternalForm, ef::GetHandle).AsInt64()));
      return SendMessageW(form, AMsg, AWParam, ALParam);
    }
    case WM_KEYDOWN:
      // FInCMDialogKey stops the key sent to the parent form from re-entering this branch, so a
      // second pass goes to TPanel. TReset clears the flag on scope exit, even if the send throws.
      // Alt+Tab skips this branch.
      if (AWParam == VK_TAB && (CurrentKeyShift() & ssAlt) == 0 && !FInCMDialogKey) {
        // Tab moves on in the form that holds the panel, not inside the embedded one.
        if (TForm* form = ParentForm(); form != nullptr && form->HandleAllocated()) {
          FInCMDialogKey = true;
          struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
          } reset{FInCMDialogKey};
          SendMessageW(form->Handle(), WM_KEYDOWN, AWParam, ALParam);
        }
        return 0;
      }
      return TPanel::WndProc(AMsg, AWParam, ALParam);
    // A non-zero wParam turns transparency on and zero turns it off; while it is on, erasing is
    // passed to the parent window.
    case WM_USER + 1: FTransparent = AWParam != 0; return 1;
    case WM_ERASEBKGND:
      if (FTransparent && Parent() != nullptr && Parent()->HandleAllocated()) {
        SendMessageW(Parent()->Handle(), WM_ERASEBKGND, AWParam, 0);
        return 1;
      }
      return TPanel::WndProc(AMsg, AWParam, ALParam);
    // The base handles the resize first, then the form is set to the new client size.
    case WM_SIZE: {
      const LRESULT r = TPanel::WndProc(AMsg, AWParam, ALParam);
      FormBoundsToClient();
      return r;
    }
    default: return TPanel::WndProc(AMsg, AWParam, ALParam);
  }
}

}  // namespace morvel
