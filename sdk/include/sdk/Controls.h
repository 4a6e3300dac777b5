// The visual control library: a retained model of forms and controls whose windows live in the
// shared window system (windowing/Windows.h). Each side of the host boundary links its own copy;
// they meet only through window handles and automation objects.
//
// Every control owns a window once its form has one; it answers the describe message with its
// content and takes the input a person's action produces (WM_MORVEL_DESCRIBE, WM_MORVEL_INPUT),
// so that the host's screens show and drive it without knowing its class. Layout follows Align
// (top, bottom, left, right, then client, in child order) and Anchors (an edge anchored to the
// right or bottom keeps its distance when the parent resizes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "windowing/Windows.h"

namespace morvel {

class TControl;
class TForm;
class TPopupMenu;

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;
inline constexpr TAnchors kDefaultAnchors = akLeft | akTop;
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = uint8_t;
enum TBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TModalResult : int32_t { mrNone = 0, mrOk = 1, mrCancel = 2 };

using TNotifyEvent = std::function<void(TControl* Sender)>;
using TMouseEvent =
    std::function<void(TControl* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TControl* Sender, uint16_t& Key, TShiftState Shift)>;

// Text of a control's description: a JSON object written field by field.
class TDescription {
 public:
  void Add(std::string_view key, std::string_view value);
  void Add(std::string_view key, const char* value) { Add(key, std::string_view(value)); }
  void Add(std::string_view key, bool value);
  void Add(std::string_view key, int64_t value);
  void Add(std::string_view key, int32_t value) { Add(key, static_cast<int64_t>(value)); }
  void Add(std::string_view key, const std::vector<std::string>& values);
  // A value already written as JSON (an array of objects, say).
  void AddRaw(std::string_view key, std::string_view json);
  std::string Text() const { return FText + "}"; }
  static std::string Quote(std::string_view text);

 private:
  void Key(std::string_view key);
  std::string FText = "{";
};

// What a person did to a control, read from WM_MORVEL_INPUT: an action and its values.
struct TInputAction {
  std::string Action;  // "click", "right-click", "check", "text", "select", "key", "toggle", ...
  std::string Text;
  std::string Row;  // a grid row by its caption
  int64_t Index = -1;
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Key = 0;
  TShiftState Shift = 0;
  bool Checked = false;
  std::vector<int64_t> Path;  // menu items: the index at each level
  // Reads the JSON object; false for text that is none.
  static bool Parse(std::string_view json, TInputAction& action);
};

// The base of every control. A control belongs to its parent (its owner too), which destroys it.
class TControl {
 public:
  explicit TControl(TControl* AParent = nullptr);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // "TButton": the class as the screens and the help keywords name it.
  virtual const char* ClassName() const { return "TControl"; }
  // The screens' word for what the control is ("button", "lamp", ...).
  virtual const char* Role() const { return "control"; }

  // Adds a child that this control owns and returns it.
  template <class T, class... A>
  T* Add(A&&... args) {
    auto child = std::make_unique<T>(this, std::forward<A>(args)...);
    T* raw = child.get();
    AdoptChild(std::move(child));
    return raw;
  }
  // Removes and destroys a child.
  void RemoveChild(TControl* AChild);
  TControl* Parent() const { return FParent; }
  const std::vector<TControl*>& Children() const { return FOrder; }
  // The form the control is on (itself for a form); null for a control outside any form.
  TForm* ParentForm();
  TControl* FindChild(std::string_view AName, bool ARecursive = true);

  std::string Name;
  std::string Hint;
  int32_t Tag = 0;
  bool DoubleBuffered = false;
  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TNotifyEvent OnResize;
  TKeyEvent OnKeyDown;
  TPopupMenu* PopupMenu = nullptr;

  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(std::string_view AValue);
  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t ClientWidth() const { return FWidth; }
  int32_t ClientHeight() const { return FHeight; }
  // Negative sizes become 0; coordinates and sizes are held to +-16777216.
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  void SetClientSize(int32_t AWidth, int32_t AHeight) { SetBounds(FLeft, FTop, AWidth, AHeight); }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign AValue);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors AValue);
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool AValue);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool AValue);
  int32_t TabOrder() const { return FTabOrder; }
  void SetTabOrder(int32_t AValue);
  bool TabStop = false;
  // Visible and enabled with every parent, and (for a form) shown.
  bool CanFocus() const;
  // Focuses the control's window, creating it when needed.
  virtual void SetFocus();
  bool Focused() const;
  // The controls below this one that take the tab key, in tab order, depth first.
  std::vector<TControl*> TabList();
  // Focuses the first of TabList; false when there is none.
  bool SelectFirst();

  // The window: created on demand, with the parent's first. A control whose parent has no
  // window yet gets one when the parent's is made.
  bool HandleAllocated() const { return FHandle != nullptr; }
  HWND Handle();
  void HandleNeeded() { (void)Handle(); }
  void DestroyHandle();
  // The control that owns a window of this library; null for another window.
  static TControl* FromHandle(HWND AHandle);

  // The simulated user: what a click, a key or a typed text would do.
  virtual void Click();
  virtual void MouseDown(TMouseButton AButton, TShiftState AShift, int AX, int AY);
  virtual void KeyDown(uint16_t& AKey, TShiftState AShift);
  // Sets a property by name from text, as a form resource gives it; false for an unknown one.
  virtual bool SetProperty(std::string_view AName, std::string_view AValue);
  // The control's own fields of its description (the base writes the common ones).
  virtual void Describe(TDescription& ADescription);
  // A person's action; true when the control took it.
  virtual bool Input(const TInputAction& AAction);
  std::string Description();

 protected:
  // The window procedure of the control; DefWindowProcW for what it does not handle.
  virtual LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam);
  virtual DWORD WindowStyle() const;
  virtual DWORD WindowExStyle() const { return 0; }
  // The window that the control's window goes into: the parent's, or a foreign one.
  virtual HWND ParentHandleForCreation();
  virtual void HandleCreated() {}
  virtual void HandleDestroying() {}
  // A child was added (by Add or a form resource).
  virtual void ChildAdded(TControl* /*AChild*/) {}
  // Children laid out by Align and Anchors after a resize of this control.
  void Realign();
  void Resized();
  void SyncWindowBounds();
  void SyncWindowText();
  void NotifyChanged();

  TControl* FParent = nullptr;
  HWND FHandle = nullptr;

 private:
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  void AdoptChild(std::unique_ptr<TControl> AChild);
  void CreateChildHandles();
  void RememberAnchors();

  std::vector<std::unique_ptr<TControl>> FOwned;
  std::vector<TControl*> FOrder;  // children in order
  std::string FCaption;
  int32_t FLeft = 0;
  int32_t FTop = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors = kDefaultAnchors;
  bool FVisible = true;
  bool FEnabled = true;
  int32_t FTabOrder = -1;
  // Anchors: the distances to the parent's right and bottom when last placed.
  int32_t FAnchorRight = 0;
  int32_t FAnchorBottom = 0;
  bool FAligning = false;
  bool FInDestroy = false;
};

// ---- Standard controls.

class TPanel : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TPanel"; }
  const char* Role() const override { return "panel"; }
  bool ParentBackground = true;
  bool OuterBevel = true;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TLabel"; }
  const char* Role() const override { return "label"; }
};

class TButton : public TControl {
 public:
  explicit TButton(TControl* AParent);
  const char* ClassName() const override { return "TButton"; }
  const char* Role() const override { return "button"; }
  TModalResult ModalResult = mrNone;
  bool Default = false;
  bool Cancel = false;
  void Click() override;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TControl* AParent);
  const char* ClassName() const override { return "TCheckBox"; }
  const char* Role() const override { return "checkbox"; }
  bool Checked() const { return FChecked; }
  // Runs OnClick when the state changes, as a click does.
  void SetChecked(bool AValue);
  void Click() override;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
  void Describe(TDescription& ADescription) override;
  bool Input(const TInputAction& AAction) override;

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
  bool FChecked = false;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TControl* AParent);
  const char* ClassName() const override { return "TEdit"; }
  const char* Role() const override { return "edit"; }
  const std::string& Text() const { return Caption(); }
  void SetText(std::string_view AValue) { SetCaption(AValue); }
  void SetCaption(std::string_view AValue) override;
  bool ReadOnly = false;
  TNotifyEvent OnChange;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
  void Describe(TDescription& ADescription) override;
  bool Input(const TInputAction& AAction) override;
};

class TMemo : public TEdit {
 public:
  using TEdit::TEdit;
  const char* ClassName() const override { return "TMemo"; }
  const char* Role() const override { return "memo"; }
  // The text's lines, split at CR LF, CR or LF.
  std::vector<std::string> Lines() const;
  void SetLines(const std::vector<std::string>& ALines);
  bool WordWrap = true;
  void Describe(TDescription& ADescription) override;
};

class TComboBox : public TControl {
 public:
  explicit TComboBox(TControl* AParent);
  const char* ClassName() const override { return "TComboBox"; }
  const char* Role() const override { return "combobox"; }
  std::vector<std::string> Items;
  int32_t ItemIndex() const { return FItemIndex; }
  // -1 clears the selection; an index outside the items changes nothing.
  void SetItemIndex(int32_t AValue);
  std::string Text() const;
  TNotifyEvent OnChange;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
  void Describe(TDescription& ADescription) override;
  bool Input(const TInputAction& AAction) override;

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
  int32_t FItemIndex = -1;
};

class TTabSheet : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TTabSheet"; }
  const char* Role() const override { return "tab"; }
};

// Pages with tabs: each child TTabSheet is a page; only the active one shows.
class TPageControl : public TControl {
 public:
  explicit TPageControl(TControl* AParent);
  const char* ClassName() const override { return "TPageControl"; }
  const char* Role() const override { return "pages"; }
  TTabSheet* AddPage(std::string_view ACaption, std::string_view AName = {});
  std::vector<TTabSheet*> Pages() const;
  int32_t ActivePageIndex() const { return FActive; }
  void SetActivePageIndex(int32_t AValue);
  TNotifyEvent OnChange;
  void Describe(TDescription& ADescription) override;
  bool Input(const TInputAction& AAction) override;

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
  void ChildAdded(TControl* AChild) override;
  int32_t FActive = -1;
};

// Resizes the control before it (in its alignment) when dragged.
class TSplitter : public TControl {
 public:
  explicit TSplitter(TControl* AParent);
  const char* ClassName() const override { return "TSplitter"; }
  const char* Role() const override { return "splitter"; }
  int32_t MinSize = 30;
  TNotifyEvent OnMoved;
  // Moves the split by ADelta pixels (right or down positive).
  void MoveBy(int32_t ADelta);
  bool Input(const TInputAction& AAction) override;
};

// A captioned section whose contents fold away.
class TCollapsibleSection : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TCollapsibleSection"; }
  const char* Role() const override { return "section"; }
  static constexpr int32_t kHeaderHeight = 20;
  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool AValue);
  TNotifyEvent OnChange;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
  void Describe(TDescription& ADescription) override;
  bool Input(const TInputAction& AAction) override;

 private:
  bool FCollapsed = false;
  int32_t FExpandedHeight = 0;
};

class TMenuItem {
 public:
  TMenuItem() = default;
  explicit TMenuItem(std::string ACaption, TNotifyEvent AOnClick = nullptr)
      : Caption(std::move(ACaption)), OnClick(std::move(AOnClick)) {}
  TMenuItem* Add(std::string ACaption, TNotifyEvent AOnClick = nullptr);
  std::string Name;
  std::string Caption;  // "-" is a separator
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool AutoCheck = false;
  TNotifyEvent OnClick;
  std::vector<std::unique_ptr<TMenuItem>> Items;  // a sub-menu
};

// A pop-up menu: shown as a window of its own that the screens list and a person picks from.
class TPopupMenu {
 public:
  TPopupMenu();
  ~TPopupMenu();
  TPopupMenu(const TPopupMenu&) = delete;
  TPopupMenu& operator=(const TPopupMenu&) = delete;
  TMenuItem Items;
  TNotifyEvent OnPopup;
  // Shows the menu at a screen point (the window is the menu's while it shows).
  void Popup(int32_t AX, int32_t AY);
  void Close();
  HWND Handle() const;
  bool Showing() const;
  // Picks the item at the path (an index per level); false when it is no enabled item.
  bool Pick(const std::vector<int64_t>& APath);

 private:
  class TMenuWindow;
  std::unique_ptr<TMenuWindow> FWindow;
};

// ---- Forms.

class TForm : public TControl {
 public:
  TForm();
  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }
  const char* Role() const override { return "form"; }

  TBorderStyle BorderStyle = bsSizeable;
  std::string Font;  // "name, points"; empty: the host's
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnActivate;
  TControl* ActiveControl = nullptr;
  TModalResult ModalResult = mrNone;
  bool KeyPreview = false;

  // A window of another module (a host holder) that the form's window goes into; 0 for a
  // top-level form. Changing it recreates the window.
  HWND ParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND AValue);
  // The window is recreated on its next use (the form library's "recreating" flag).
  bool Recreating = false;
  void SetVisible(bool AValue) override;
  void SetCaption(std::string_view AValue) override;
  // Shows the form and runs the host's event loop until ModalResult is set or the form hides.
  TModalResult ShowModal();
  // Destroys the form from a later turn of the event loop (CM_RELEASE to its window); at once
  // when it has no window.
  void Release();
  // Focuses the form's active control, or the first in tab order.
  void SetFocus() override;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
  void Describe(TDescription& ADescription) override;

  // Named events of a form resource: the form's handlers by the names the resource uses.
  void RegisterEvent(std::string AName, TNotifyEvent AHandler);
  void RegisterMouseEvent(std::string AName, TMouseEvent AHandler);
  TNotifyEvent FindEvent(std::string_view AName) const;
  TMouseEvent FindMouseEvent(std::string_view AName) const;

  // A key that reached a child control, offered to the form first; true when the form took it.
  virtual bool ChildKey(TControl* AChild, uint16_t AKey, TShiftState AShift);

  // One turn of the host's event loop for ShowModal; it answers false when nothing can happen
  // any more (no user, nothing waiting), which ends the modal loop as cancelled. By default (and
  // after setting null) it delivers the posted messages.
  static void SetModalPump(std::function<bool()> APump);

 protected:
  LRESULT WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) override;
  DWORD WindowStyle() const override;
  DWORD WindowExStyle() const override;
  HWND ParentHandleForCreation() override;
  // The window's owner for a top-level form (a dialog's owner); 0 for none.
  virtual HWND OwnerWindow() { return nullptr; }
  virtual void DoShow();
  virtual void DoHide();

 private:
  HWND FParentWindow = nullptr;
  std::map<std::string, TNotifyEvent, std::less<>> FEvents;
  std::map<std::string, TMouseEvent, std::less<>> FMouseEvents;
  bool FModal = false;
};

// The window class that every control's window belongs to.
inline constexpr const char16_t* kControlWindowClass = u"MorvelControl";

// This copy of the control library's module, as its window classes are registered for.
HINSTANCE ControlLibraryInstance();

// The modifiers held with the key message being delivered.
TShiftState CurrentKeyShift();

// Reads a window's description through the describe message; empty for a window that gives
// none (a window of no control library, or one that is gone) or claims more than 16 MB.
// AExpected is the length it likely has (the last one read, say): with it one message reads
// the description in the usual case, where otherwise the first asks its length.
std::string DescribeWindow(HWND AWindow, size_t AExpected = 0);
// A window's text as UTF-8 (its first 64 K characters), and the name of its class.
std::string WindowText(HWND AWindow);
std::string WindowClassName(HWND AWindow);
// Sends a person's action to a window; true when its control took it.
bool SendInput(HWND AWindow, std::string_view AJson);

}  // namespace morvel
