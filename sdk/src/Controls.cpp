// The control library: windows for controls, layout, focus, descriptions and input.
#include "sdk/Controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "sdk/Strings.h"

namespace morvel {

namespace {

// This copy of the library's module: its window class is its own, as a module's is on Windows.
char gModuleTag;
// The address of gModuleTag serves as this module's instance, used both to register the control
// class and to create its windows, so the two match.
HINSTANCE ThisModule() {
  return &gModuleTag;
}

// Coordinates and sizes are clamped to plus or minus 2^24 (16777216), so sums such as left plus
// width in Realign and RememberAnchors stay within int32.
constexpr int32_t kCoordinateLimit = 1 << 24;

// The modifiers of the key being delivered: a person's input names them; a plain key message
// has none.
TShiftState gKeyShift = 0;

// E.g. 20000000 becomes 16777216 and -20000000 becomes -16777216.
int32_t ClampCoordinate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -kCoordinateLimit, kCoordinateLimit));
}

// Sizes are never negative: -5 becomes 0.
int32_t ClampSize(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kCoordinateLimit));
}

// Case-insensitive "True" or exactly "1" is true; any other text, including "yes" or an empty one,
// is false.
bool ParseBool(std::string_view text) {
  return SameText(text, "True") || text == "1";
}

// Accepts only text that stoll uses up entirely: "12" succeeds, "12px" and "" fail; junk or a
// value beyond long long throws and becomes false, while values beyond int32 are clamped, so
// "3000000000" gives INT32_MAX.
bool ParseInt(std::string_view text, int32_t& value) {
  try {
    size_t used = 0;
    const long long v = std::stoll(std::string(text), &used, 10);
    if (used != text.size()) return false;
    value = static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return true;
  } catch (...) {
    return false;
  }
}

// Splits on newlines, keeping empty pieces: "a\n\nb" gives a, "" and b; a trailing newline adds an
// empty last item, and empty text gives no items.
std::vector<std::string> SplitItems(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Delivers the posted messages; false when there were none.
bool DeliverPosted() {
  // Drains the queue with PM_REMOVE and never waits, so it returns as soon as the queue is empty;
  // one delivered message makes it true.
  bool delivered = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
    DispatchMessageW(&msg);
    delivered = true;
  }
  return delivered;
}

// One turn of the event loop for a modal form; false when nothing can happen any more.
std::function<bool()>& ModalPump() {
  // Starts as DeliverPosted; TForm::SetModalPump replaces it, and as a function-local static the
  // replacement holds for every later ShowModal.
  static std::function<bool()> pump = DeliverPosted;
  return pump;
}

}  // namespace

// On WM_NCCREATE the lParam is stored in GWLP_USERDATA and read back as the control; before that,
// and after the destructor clears it, messages go to DefWindowProcW.
LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
  auto* control = reinterpret_cast<TControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (control == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // FHandle is set during creation, so Handle finds it filled in when CreateWindowExW returns and
  // uses that to tell success.
  if (msg == WM_NCCREATE) {
    control->FHandle = hwnd;
    return 1;
  }
  // Every later message goes through the virtual WndProc, so subclasses see it before the base.
  return control->WndProc(msg, wParam, lParam);
}

namespace {

// The static lambda runs once per process, the first time any control needs a window, even if
// registration fails.
void RegisterControlClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ControlWindowProc;
    wc.hInstance = ThisModule();
    wc.lpszClassName = kControlWindowClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

// ---- description and input

void TDescription::Key(std::string_view key) {
  // A comma separates this key from the previous one; a text of at most one character holds no key
  // yet.
  if (FText.size() > 1) FText += ',';
  FText += Quote(key);
  FText += ':';
}

std::string TDescription::Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Most texts need no escape: they go in one piece.
  const auto plain = std::find_if(text.begin(), text.end(), [](char ch) {
    return ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20;
  });
  out.append(text.begin(), plain);
  // Only the rest, from the first byte that needs an escape, is walked byte by byte.
  text.remove_prefix(static_cast<size_t>(plain - text.begin()));
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

void TDescription::Add(std::string_view key, std::string_view value) {
  Key(key);
  FText += Quote(value);
}

void TDescription::Add(std::string_view key, bool value) {
  Key(key);
  FText += value ? "true" : "false";
}

void TDescription::Add(std::string_view key, int64_t value) {
  Key(key);
  FText += std::to_string(value);
}

void TDescription::Add(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  FText += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) FText += ',';
    FText += Quote(values[i]);
  }
  FText += ']';
}

// The json text goes in as it stands, so it must already be valid JSON, as the bounds array and
// DescribeItems produce.
void TDescription::AddRaw(std::string_view key, std::string_view json) {
  Key(key);
  FText += json;
}

// Parsing with exceptions off gives a discarded value on bad JSON, so every failure is a false
// result: bad text, a non-object, or a missing or empty action. Absent or mistyped fields take
// defaults: text fields empty, index -1, x, y and key 0, checked false.
bool TInputAction::Parse(std::string_view json, TInputAction& action) {
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  const auto text = [&](const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto number = [&](const char* key, int64_t fallback) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
  };
  action.Action = text("action");
  if (action.Action.empty()) return false;
  action.Text = text("text");
  action.Row = text("row");
  // -1 rather than 0, so a missing index is never mistaken for the first item.
  action.Index = number("index", -1);
  action.X = number("x", 0);
  action.Y = number("y", 0);
  action.Key = number("key", 0);
  const auto checked = j.find("checked");
  action.Checked = checked != j.end() && checked->is_boolean() && checked->get<bool>();
  // Modifiers come as an array of names, e.g. ["shift","ctrl"] adds ssShift and ssCtrl; unknown
  // names and non-strings are skipped.
  const auto shift = j.find("shift");
  if (shift != j.end() && shift->is_array())
    for (const auto& s : *shift) {
      if (!s.is_string()) continue;
      const std::string name = s.get<std::string>();
      if (name == "shift") action.Shift |= ssShift;
      if (name == "alt") action.Shift |= ssAlt;
      if (name == "ctrl") action.Shift |= ssCtrl;
    }
  // One index per menu level, counted over visible items, as TPopupMenu::Pick walks them.
  const auto path = j.find("path");
  if (path != j.end() && path->is_array())
    for (const auto& p : *path)
      if (p.is_number_integer()) action.Path.push_back(p.get<int64_t>());
  return true;
}

// Works with WndProc's WM_MORVEL_DESCRIBE: wParam is the buffer size, lParam the buffer, and the
// reply is the full length whether or not it fit. With AExpected, a length seen before, one round
// trip usually does; otherwise one message asks the length and a second fetches the text. No reply
// or a length over 16 MiB gives an empty result.
std::string DescribeWindow(HWND AWindow, size_t AExpected) {
  // A window that claims a longer description is not believed: it shows without.
  constexpr LRESULT kMaxDescription = 16 << 20;
  if (AExpected > 0) {
    // A little more than last time, as a description is made anew for every message.
    std::string text(
        std::min<size_t>(AExpected + AExpected / 4 + 256, static_cast<size_t>(kMaxDescription)),
        '\0');
    const LRESULT got = SendMessageW(AWindow, WM_MORVEL_DESCRIBE, text.size(),
                                     reinterpret_cast<LPARAM>(text.data()));
    if (got <= 0 || got > kMaxDescription) return {};
    // Only a length below the buffer size means the text and its terminating zero both fit;
    // otherwise the two-message path below runs.
    if (static_cast<size_t>(got) < text.size()) {
      text.resize(static_cast<size_t>(got));
      return text;
    }
  }
  const LRESULT length = SendMessageW(AWindow, WM_MORVEL_DESCRIBE, 0, 0);
  if (length <= 0 || length > kMaxDescription) return {};
  // One byte more for the terminating zero that WndProc writes.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT got =
      SendMessageW(AWindow, WM_MORVEL_DESCRIBE, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // The description can change between the two messages, so the result is cut to what both replies
  // allow.
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
  return text;
}

// Reads at most 65536 UTF-16 units, with room for one more as the terminator, and returns UTF-8.
std::string WindowText(HWND AWindow) {
  constexpr int32_t kMaxText = 1 << 16;
  const int32_t length = std::clamp(GetWindowTextLengthW(AWindow), 0, kMaxText);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int32_t got = GetWindowTextW(AWindow, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::clamp(got, 0, length)));
  return Utf16ToUtf8(text);
}

// Class names longer than 255 units are cut there.
std::string WindowClassName(HWND AWindow) {
  char16_t name[256] = {};
  const int32_t n = GetClassNameW(AWindow, name, 256);
  return Utf16ToUtf8(std::u16string(name, static_cast<size_t>(std::clamp(n, 0, 255))));
}

// The copy ends in a zero, which WndProc needs since it reads lParam as a C string; true when the
// control accepted the action.
bool SendInput(HWND AWindow, std::string_view AJson) {
  const std::string text(AJson);
  return SendMessageW(AWindow, WM_MORVEL_INPUT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

// ---- TControl

TControl::TControl(TControl* AParent) : FParent(AParent) {}

// FInDestroy stops Handle from creating a new window while the object is being destroyed.
TControl::~TControl() {
  FInDestroy = true;
  if (FHandle != nullptr) {
    // The window goes with its children's; the procedure no longer reaches this object.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    const HWND handle = FHandle;
    FHandle = nullptr;
    DestroyWindow(handle);
  }
  // FOrder holds raw pointers into FOwned, so it is emptied before FOwned destroys the children.
  FOrder.clear();
  FOwned.clear();
}

// The new child goes last in both lists, and so last in alignment and default tab order.
// ChildAdded runs before any window exists for it, so a subclass can set its alignment or
// visibility first, as TPageControl does.
void TControl::AdoptChild(std::unique_ptr<TControl> AChild) {
  TControl* raw = AChild.get();
  FOwned.push_back(std::move(AChild));
  FOrder.push_back(raw);
  ChildAdded(raw);
  // A child added to a parent that already has a window gets its own at once.
  if (FHandle != nullptr) raw->HandleNeeded();
  if (raw->FAlign != alNone) Realign();
}

// Does nothing for a control that is not a child; one listed in FOrder but not owned is only
// unlinked, an owned one is destroyed.
void TControl::RemoveChild(TControl* AChild) {
  const auto at = std::find(FOrder.begin(), FOrder.end(), AChild);
  if (at == FOrder.end()) return;
  FOrder.erase(at);
  const auto owned = std::find_if(FOwned.begin(), FOwned.end(),
                                  [AChild](const auto& p) { return p.get() == AChild; });
  if (owned != FOwned.end()) {
    // Moved out and erased before the reset, so FOwned no longer lists the child while its
    // destructor runs.
    std::unique_ptr<TControl> gone = std::move(*owned);
    FOwned.erase(owned);
    gone.reset();
  }
  Realign();
}

// Nearest TForm up the parent chain, this control included.
TForm* TControl::ParentForm() {
  for (TControl* c = this; c != nullptr; c = c->FParent)
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  return nullptr;
}

// Depth-first in child order with a case-insensitive match; among repeated names the first one
// found wins.
TControl* TControl::FindChild(std::string_view AName, bool ARecursive) {
  for (TControl* c : FOrder) {
    if (SameText(c->Name, AName)) return c;
    if (ARecursive)
      if (TControl* found = c->FindChild(AName, true)) return found;
  }
  return nullptr;
}

void TControl::SetCaption(std::string_view AValue) {
  if (FCaption == AValue) return;
  FCaption = AValue;
  SyncWindowText();
}

void TControl::SyncWindowText() {
  if (FHandle == nullptr) return;
  const std::u16string text = Utf8ToUtf16(FCaption);
  // DefWindowProcW is called directly instead of sending WM_SETTEXT, so WndProc's WM_SETTEXT
  // branch does not run again for text already stored.
  DefWindowProcW(FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The clamped bounds are stored before the window is moved, Resized runs and the parent realigns,
// so all of them see the new values; e.g. SetBounds(0, 0, -10, 20) stores width 0.
void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  ALeft = ClampCoordinate(ALeft);
  ATop = ClampCoordinate(ATop);
  AWidth = ClampSize(AWidth);
  AHeight = ClampSize(AHeight);
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  const bool moved = ALeft != FLeft || ATop != FTop;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // Anchor distances are taken again on every call from outside alignment, even when nothing
  // moved; during the parent's Realign they are kept.
  if (FParent == nullptr || !FParent->FAligning) RememberAnchors();
  if (!resized && !moved) return;
  SyncWindowBounds();
  if (resized) Resized();
  // A control aligned within its parent moves the others along.
  if (FParent != nullptr && FAlign != alNone && !FParent->FAligning) FParent->Realign();
}

void TControl::SyncWindowBounds() {
  if (FHandle != nullptr) MoveWindow(FHandle, FLeft, FTop, FWidth, FHeight, 1);
}

void TControl::Resized() {
  Realign();
  if (OnResize) OnResize(this);
}

// Distances from this control's right and bottom edges to its parent's, e.g. parent width 300,
// left 10, width 100 give FAnchorRight 190.
void TControl::RememberAnchors() {
  if (FParent == nullptr) return;
  FAnchorRight = FParent->FWidth - (FLeft + FWidth);
  FAnchorBottom = FParent->FHeight - (FTop + FHeight);
}

void TControl::SetAlign(TAlign AValue) {
  if (FAlign == AValue) return;
  FAlign = AValue;
  if (FParent != nullptr) FParent->Realign();
}

void TControl::SetAnchors(TAnchors AValue) {
  FAnchors = AValue;
  RememberAnchors();
}

// Lays out visible aligned children in passes: every alTop child first, then alBottom, alLeft,
// alRight and alClient, each taking its strip off the space left; then places unaligned children
// by their anchors. FAligning keeps the SetBounds calls from starting another Realign here. E.g.
// 300x200 with one alTop of height 30 and one alClient: (0,0,300,30) and (0,30,300,170).
void TControl::Realign() {
  if (FAligning || FOrder.empty()) return;
  FAligning = true;
  struct Rect {
    int32_t Left, Top, Right, Bottom;
  } r{0, 0, FWidth, FHeight};
  const auto place = [&](TAlign align) {
    for (TControl* c : FOrder) {
      if (c->FAlign != align || !c->FVisible) continue;
      // Clamped at zero so an overfull control gives later children no negative size.
      const int32_t w = std::max(0, r.Right - r.Left);
      const int32_t h = std::max(0, r.Bottom - r.Top);
      switch (align) {
        case alTop:
          c->SetBounds(r.Left, r.Top, w, c->FHeight);
          r.Top += c->FHeight;
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - c->FHeight, w, c->FHeight);
          r.Bottom -= c->FHeight;
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, c->FWidth, h);
          r.Left += c->FWidth;
          break;
        case alRight:
          c->SetBounds(r.Right - c->FWidth, r.Top, c->FWidth, h);
          r.Right -= c->FWidth;
          break;
        case alClient: c->SetBounds(r.Left, r.Top, w, h); break;
        default: break;
      }
    }
  };
  // The pass order decides priority: top and bottom strips span the full width, left and right
  // ones only the height between them.
  for (const TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
  // Anchored edges keep their distance to this control's right and bottom.
  for (TControl* c : FOrder) {
    if (c->FAlign != alNone) continue;
    int32_t left = c->FLeft;
    int32_t top = c->FTop;
    int32_t width = c->FWidth;
    int32_t height = c->FHeight;
    // Anchored left and right, the width stretches; right only, the control moves. E.g. parent
    // grown to 400, FAnchorRight 190, left 10: width becomes 200.
    if ((c->FAnchors & akRight) != 0) {
      if ((c->FAnchors & akLeft) != 0)
        width = FWidth - c->FAnchorRight - left;
      else
        left = FWidth - c->FAnchorRight - width;
    }
    if ((c->FAnchors & akBottom) != 0) {
      if ((c->FAnchors & akTop) != 0)
        height = FHeight - c->FAnchorBottom - top;
      else
        top = FHeight - c->FAnchorBottom - height;
    }
    // With FAligning set, this SetBounds keeps the stored anchor distances instead of measuring
    // them again.
    c->SetBounds(left, top, width, height);
  }
  FAligning = false;
}

// Showing or hiding an aligned control changes the space its siblings get, so the parent realigns.
void TControl::SetVisible(bool AValue) {
  if (FVisible == AValue) return;
  FVisible = AValue;
  // SW_SHOWNA shows the window without activating it.
  if (FHandle != nullptr) ShowWindow(FHandle, AValue ? SW_SHOWNA : SW_HIDE);
  if (FParent != nullptr && FAlign != alNone) FParent->Realign();
  NotifyChanged();
}

void TControl::SetEnabled(bool AValue) {
  if (FEnabled == AValue) return;
  FEnabled = AValue;
  if (FHandle != nullptr) EnableWindow(FHandle, AValue ? 1 : 0);
  NotifyChanged();
}

// Hook for subclasses; the base does nothing.
void TControl::NotifyChanged() {}

void TControl::SetTabOrder(int32_t AValue) {
  FTabOrder = AValue;
}

// False when this control or any ancestor is hidden or disabled.
bool TControl::CanFocus() const {
  for (const TControl* c = this; c != nullptr; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

// Handle creates the window if needed; the parent form then remembers this control as its active
// one.
void TControl::SetFocus() {
  HWND handle = Handle();
  if (handle == nullptr) return;
  ::SetFocus(handle);
  if (TForm* form = ParentForm(); form != nullptr && form != this) form->ActiveControl = this;
}

bool TControl::Focused() const {
  return FHandle != nullptr && GetFocus() == FHandle;
}

// Flattens the tree depth-first: children sorted by tab order, those with a negative order after
// the rest in child order, each followed by its own tab list; hidden or disabled children are
// skipped with everything inside them. E.g. tab orders 2, -1, 0 are visited as 0, 2, -1.
std::vector<TControl*> TControl::TabList() {
  std::vector<TControl*> order = FOrder;
  // Children with a tab order come by it; the others keep their child order after them.
  std::stable_sort(order.begin(), order.end(), [](const TControl* a, const TControl* b) {
    const auto key = [](const TControl* c) { return c->FTabOrder < 0 ? INT32_MAX : c->FTabOrder; };
    return key(a) < key(b);
  });
  std::vector<TControl*> list;
  for (TControl* c : order) {
    if (!c->FVisible || !c->FEnabled) continue;
    // A container that is no tab stop still contributes its children.
    if (c->TabStop) list.push_back(c);
    for (TControl* inner : c->TabList()) list.push_back(inner);
  }
  return list;
}

// Focuses the first entry of TabList that can take focus; false when none can.
bool TControl::SelectFirst() {
  for (TControl* c : TabList())
    if (c->CanFocus()) {
      c->SetFocus();
      return true;
    }
  return false;
}

// A child's window goes inside its parent's, which is created first if needed; a control without
// parent gets a top-level window.
HWND TControl::ParentHandleForCreation() {
  return FParent != nullptr ? FParent->Handle() : nullptr;
}

DWORD TControl::WindowStyle() const {
  DWORD style = WS_CHILD;
  if (FVisible) style |= WS_VISIBLE;
  if (!FEnabled) style |= WS_DISABLED;
  if (TabStop) style |= WS_TABSTOP;
  return style;
}

// Creates the window on first call. A child whose parent cannot get a window gets none either.
// After creation HandleCreated runs, then every child gets its window.
HWND TControl::Handle() {
  if (FHandle != nullptr || FInDestroy) return FHandle;
  RegisterControlClass();
  const HWND parent = ParentHandleForCreation();
  if (FParent != nullptr && parent == nullptr) return nullptr;
  if (FHandle != nullptr) return FHandle;  // the parent's creation made this one too
  const std::u16string text = Utf8ToUtf16(FCaption);
  const std::u16string cls = kControlWindowClass;
  // The last argument is this, which ControlWindowProc stores and uses to set FHandle during
  // WM_NCCREATE; a null FHandle afterwards means creation failed.
  CreateWindowExW(WindowExStyle(), cls.c_str(), text.c_str(), WindowStyle(), FLeft, FTop, FWidth,
                  FHeight, parent, nullptr, ThisModule(), this);
  if (FHandle == nullptr) return nullptr;
  HandleCreated();
  CreateChildHandles();
  return FHandle;
}

void TControl::CreateChildHandles() {
  for (TControl* c : FOrder) c->HandleNeeded();
}

void TControl::DestroyHandle() {
  if (FHandle == nullptr) return;
  DestroyWindow(FHandle);  // its WM_NCDESTROY clears FHandle, and the children's theirs
  FHandle = nullptr;
}

// Only windows whose procedure is ControlWindowProc are taken as controls, so another window's
// user data is not read as a TControl.
TControl* TControl::FromHandle(HWND AHandle) {
  if (AHandle == nullptr) return nullptr;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(AHandle, GWLP_WNDPROC)) != ControlWindowProc)
    return nullptr;
  return reinterpret_cast<TControl*>(GetWindowLongPtrW(AHandle, GWLP_USERDATA));
}

// A disabled control ignores clicks.
void TControl::Click() {
  if (FEnabled && OnClick) OnClick(this);
}

// A right button opens PopupMenu at the pointer's screen position: AX and AY are relative to the
// window's top-left corner, which counts as 0,0 when there is no window.
void TControl::MouseDown(TMouseButton AButton, TShiftState AShift, int AX, int AY) {
  if (OnMouseDown) OnMouseDown(this, AButton, AShift, AX, AY);
  if (AButton == mbRight && PopupMenu != nullptr) {
    RECT r{};
    if (FHandle != nullptr) GetWindowRect(FHandle, &r);
    PopupMenu->Popup(r.left + AX, r.top + AY);
  }
}

// AKey is passed by reference: a handler may change it or set it to 0.
void TControl::KeyDown(uint16_t& AKey, TShiftState AShift) {
  if (OnKeyDown) OnKeyDown(this, AKey, AShift);
}

// Names match case-insensitively; an unknown name, or a Tag that does not parse, gives false, so
// subclasses try theirs first and fall back here.
bool TControl::SetProperty(std::string_view AName, std::string_view AValue) {
  int32_t n = 0;
  if (SameText(AName, "Visible")) {
    SetVisible(ParseBool(AValue));
  } else if (SameText(AName, "Enabled")) {
    SetEnabled(ParseBool(AValue));
  } else if (SameText(AName, "Hint")) {
    Hint = AValue;
  } else if (SameText(AName, "TabStop")) {
    TabStop = ParseBool(AValue);
  } else if (SameText(AName, "Tag") && ParseInt(AValue, n)) {
    Tag = n;
  } else {
    return false;
  }
  return true;
}

// Name, focused, hint and menu appear only when set; bounds is the array [left,top,width,height].
void TControl::Describe(TDescription& d) {
  d.Add("class", ClassName());
  if (!Name.empty()) d.Add("name", Name);
  d.Add("role", Role());
  d.Add("caption", FCaption);
  d.Add("visible", FVisible);
  d.Add("enabled", FEnabled);
  if (Focused()) d.Add("focused", true);
  if (!Hint.empty()) d.Add("hint", Hint);
  d.AddRaw("bounds", "[" + std::to_string(FLeft) + "," + std::to_string(FTop) + "," +
                         std::to_string(FWidth) + "," + std::to_string(FHeight) + "]");
  if (PopupMenu != nullptr) d.Add("menu", true);
}

// Every action fails on a control that cannot take focus. "click" raises MouseDown then Click;
// "right-click" only MouseDown, which may open the popup menu. Unknown actions return false so
// subclasses can chain.
bool TControl::Input(const TInputAction& a) {
  if (!CanFocus()) return false;
  if (a.Action == "click") {
    MouseDown(mbLeft, a.Shift, static_cast<int>(a.X), static_cast<int>(a.Y));
    Click();
    return true;
  }
  if (a.Action == "right-click") {
    MouseDown(mbRight, a.Shift, static_cast<int>(a.X), static_cast<int>(a.Y));
    return true;
  }
  if (a.Action == "key") {
    auto key = static_cast<uint16_t>(a.Key);
    // The modifiers are visible through CurrentKeyShift only while this key is handled, then the
    // previous value comes back, so nested keys keep their own.
    const TShiftState before = gKeyShift;
    gKeyShift = a.Shift;
    // Alt makes it a system key message.
    const UINT msg = (a.Shift & ssAlt) != 0 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    if (FHandle != nullptr)
      SendMessageW(FHandle, msg, key, 0);
    else
      KeyDown(key, a.Shift);
    gKeyShift = before;
    return true;
  }
  if (a.Action == "focus") {
    SetFocus();
    return true;
  }
  return false;
}

std::string TControl::Description() {
  TDescription d;
  Describe(d);
  return d.Text();
}

// The same instance the control class is registered with.
HINSTANCE ControlLibraryInstance() {
  return ThisModule();
}

TShiftState CurrentKeyShift() {
  return gKeyShift;
}

LRESULT TControl::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  switch (AMsg) {
    case WM_MORVEL_DESCRIBE: {
      const std::string text = Description();
      // Copies at most wParam-1 bytes and always ends with a zero; the full length is returned so
      // the sender can tell a cut text. E.g. 10 bytes with wParam 4: 3 copied, 10 returned.
      if (ALParam != 0 && AWParam > 0) {
        const size_t n = std::min<size_t>(text.size(), AWParam - 1);
        std::memcpy(reinterpret_cast<char*>(ALParam), text.data(), n);
        reinterpret_cast<char*>(ALParam)[n] = '\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case WM_MORVEL_INPUT: {
      TInputAction action;
      // lParam must be a zero-terminated JSON text; 1 only when the action was accepted.
      if (ALParam == 0 || !TInputAction::Parse(reinterpret_cast<const char*>(ALParam), action))
        return 0;
      return Input(action) ? 1 : 0;
    }
    case WM_SETTEXT:
      // Keeps FCaption in step with text set from outside; a null lParam empties it.
      FCaption = Utf16ToUtf8(ALParam != 0 ? reinterpret_cast<const char16_t*>(ALParam) : u"");
      return DefWindowProcW(FHandle, AMsg, AWParam, ALParam);
    case WM_LBUTTONDOWN:
      // x and y are the low and high 16 bits of lParam, sign-extended so points left of or above
      // the window come out negative.
      if (FEnabled)
        MouseDown(mbLeft, CurrentKeyShift(), static_cast<int16_t>(ALParam & 0xFFFF),
                  static_cast<int16_t>((ALParam >> 16) & 0xFFFF));
      return 0;
    // The click comes on release; Click and its overrides check Enabled themselves.
    case WM_LBUTTONUP: Click(); return 0;
    case WM_RBUTTONDOWN:
      if (FEnabled)
        MouseDown(mbRight, CurrentKeyShift(), static_cast<int16_t>(ALParam & 0xFFFF),
                  static_cast<int16_t>((ALParam >> 16) & 0xFFFF));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      auto key = static_cast<uint16_t>(AWParam);
      // The form sees a child's key first: ChildKey may consume it, and with KeyPreview the form's
      // KeyDown may change it or set it to 0, in which case the child's KeyDown is skipped.
      if (TForm* form = ParentForm(); form != nullptr && form != this) {
        if (form->ChildKey(this, key, CurrentKeyShift())) return 0;
        if (form->KeyPreview) form->KeyDown(key, CurrentKeyShift());
      }
      if (key != 0) KeyDown(key, CurrentKeyShift());
      return 0;
    }
    case WM_SIZE:
    case WM_MOVE: {
      // A move from outside (the host sizing its holder's child): the model follows.
      RECT r{};
      GetWindowRect(FHandle, &r);
      RECT p{};
      if (const HWND parent = GetParent(FHandle);
          parent != nullptr && (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_CHILD) != 0)
        GetWindowRect(parent, &p);
      const int32_t left = r.left - p.left;
      const int32_t top = r.top - p.top;
      const int32_t width = r.right - r.left;
      const int32_t height = r.bottom - r.top;
      // The fields are set directly instead of through SetBounds, so the window is not moved again
      // and neither anchors nor the parent's layout are touched; only a size change calls Resized.
      if (left != FLeft || top != FTop || width != FWidth || height != FHeight) {
        const bool resized = width != FWidth || height != FHeight;
        FLeft = left;
        FTop = top;
        FWidth = width;
        FHeight = height;
        if (resized) Resized();
      }
      return 0;
    }
    // Sent for each window as it goes, its children's included, so each control whose window is
    // destroyed forgets its handle.
    case WM_NCDESTROY:
      HandleDestroying();
      FHandle = nullptr;
      return 0;
    default: return DefWindowProcW(FHandle, AMsg, AWParam, ALParam);
  }
}

// ---- standard controls

bool TPanel::SetProperty(std::string_view AName, std::string_view AValue) {
  // BevelOuter is true for any value other than bvNone.
  if (SameText(AName, "ParentBackground"))
    ParentBackground = ParseBool(AValue);
  else if (SameText(AName, "DoubleBuffered"))
    DoubleBuffered = ParseBool(AValue);
  else if (SameText(AName, "BevelOuter"))
    OuterBevel = !SameText(AValue, "bvNone");
  else
    return TControl::SetProperty(AName, AValue);
  return true;
}

// Buttons, check boxes, edits, combo boxes and page controls start as tab stops.
TButton::TButton(TControl* AParent) : TControl(AParent) {
  TabStop = true;
}

// After the handlers, a ModalResult other than mrNone goes to the form, which ends its ShowModal
// loop.
void TButton::Click() {
  if (!Enabled()) return;
  TControl::Click();
  if (ModalResult != mrNone)
    if (TForm* form = ParentForm()) form->ModalResult = ModalResult;
}

bool TButton::SetProperty(std::string_view AName, std::string_view AValue) {
  int32_t n = 0;
  // A ModalResult that is no number falls through to the base, which rejects the name.
  if (SameText(AName, "ModalResult") && ParseInt(AValue, n))
    ModalResult = static_cast<TModalResult>(n);
  else if (SameText(AName, "Default"))
    Default = ParseBool(AValue);
  else if (SameText(AName, "Cancel"))
    Cancel = ParseBool(AValue);
  else
    return TControl::SetProperty(AName, AValue);
  return true;
}

// BM_CLICK goes through Click, as a user's click does.
LRESULT TButton::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (AMsg == BM_CLICK) {
    Click();
    return 0;
  }
  return TControl::WndProc(AMsg, AWParam, ALParam);
}

TCheckBox::TCheckBox(TControl* AParent) : TControl(AParent) {
  TabStop = true;
}

// OnClick runs only on a real change; SetProperty sets FChecked without any event.
void TCheckBox::SetChecked(bool AValue) {
  if (FChecked == AValue) return;
  FChecked = AValue;
  if (OnClick) OnClick(this);
}

void TCheckBox::Click() {
  if (!Enabled()) return;
  // The state flips before the handler runs, so OnClick sees the new value.
  FChecked = !FChecked;
  TControl::Click();
}

bool TCheckBox::SetProperty(std::string_view AName, std::string_view AValue) {
  if (SameText(AName, "Checked")) {
    FChecked = ParseBool(AValue);
    return true;
  }
  return TControl::SetProperty(AName, AValue);
}

void TCheckBox::Describe(TDescription& d) {
  TControl::Describe(d);
  d.Add("checked", FChecked);
}

bool TCheckBox::Input(const TInputAction& a) {
  if (a.Action == "check") {
    if (!CanFocus()) return false;
    // Clicks only when the state differs, so asking for the current state succeeds without an
    // event.
    if (a.Checked != FChecked) Click();
    return true;
  }
  return TControl::Input(a);
}

LRESULT TCheckBox::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  // BM_GETCHECK answers 1 or 0; BM_SETCHECK takes any nonzero wParam as checked.
  if (AMsg == BM_GETCHECK) return FChecked ? 1 : 0;
  if (AMsg == BM_SETCHECK) {
    SetChecked(AWParam != 0);
    return 0;
  }
  if (AMsg == BM_CLICK) {
    Click();
    return 0;
  }
  return TControl::WndProc(AMsg, AWParam, ALParam);
}

TEdit::TEdit(TControl* AParent) : TControl(AParent) {
  TabStop = true;
}

// OnChange runs only on a real change, after the text is stored.
void TEdit::SetCaption(std::string_view AValue) {
  if (Caption() == AValue) return;
  TControl::SetCaption(AValue);
  if (OnChange) OnChange(this);
}

bool TEdit::SetProperty(std::string_view AName, std::string_view AValue) {
  if (SameText(AName, "Text"))
    SetText(AValue);
  else if (SameText(AName, "ReadOnly"))
    ReadOnly = ParseBool(AValue);
  else
    return TControl::SetProperty(AName, AValue);
  return true;
}

void TEdit::Describe(TDescription& d) {
  TControl::Describe(d);
  if (ReadOnly) d.Add("readonly", true);
}

// Replaces the whole text; a read-only edit or one that cannot take focus refuses.
bool TEdit::Input(const TInputAction& a) {
  if (a.Action == "text") {
    if (!CanFocus() || ReadOnly) return false;
    SetText(a.Text);
    return true;
  }
  return TControl::Input(a);
}

// Splits on CR LF, a lone CR or a lone LF; a final line break adds no empty line and empty text
// gives no lines. E.g. "a\r\nb\n" gives a and b.
std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> lines;
  const std::string& text = Caption();
  size_t p = 0;
  while (p < text.size()) {
    const size_t start = p;
    while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
    lines.push_back(text.substr(start, p - start));
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return lines;
}

// Joins the lines with CR LF and stores the result through SetText.
void TMemo::SetLines(const std::vector<std::string>& ALines) {
  std::string text;
  for (size_t i = 0; i < ALines.size(); ++i) text += (i > 0 ? "\r\n" : "") + ALines[i];
  SetText(text);
}

void TMemo::Describe(TDescription& d) {
  TEdit::Describe(d);
  d.Add("lines", Lines());
}

TComboBox::TComboBox(TControl* AParent) : TControl(AParent) {
  TabStop = true;
}

// Out-of-range or unchanged indexes are ignored; -1 clears the selection and the caption. E.g.
// with 3 items, 3 is ignored and 2 selects the last.
void TComboBox::SetItemIndex(int32_t AValue) {
  if (AValue < -1 || AValue >= static_cast<int32_t>(Items.size()) || AValue == FItemIndex) return;
  FItemIndex = AValue;
  // The caption mirrors the selected item's text.
  SetCaption(Text());
  if (OnChange) OnChange(this);
}

std::string TComboBox::Text() const {
  return FItemIndex >= 0 && FItemIndex < static_cast<int32_t>(Items.size())
             ? Items[static_cast<size_t>(FItemIndex)]
             : std::string();
}

bool TComboBox::SetProperty(std::string_view AName, std::string_view AValue) {
  int32_t n = 0;
  // New Items leave FItemIndex as it was; Text then gives empty text when it points past the new
  // list.
  if (SameText(AName, "Items"))
    Items = SplitItems(AValue);
  else if (SameText(AName, "ItemIndex") && ParseInt(AValue, n))
    SetItemIndex(n);
  else
    return TControl::SetProperty(AName, AValue);
  return true;
}

void TComboBox::Describe(TDescription& d) {
  TControl::Describe(d);
  d.Add("items", Items);
  d.Add("index", FItemIndex);
}

bool TComboBox::Input(const TInputAction& a) {
  if (a.Action == "select") {
    // -1 is allowed here and clears the selection.
    if (!CanFocus() || a.Index < -1 || a.Index >= static_cast<int64_t>(Items.size())) return false;
    SetItemIndex(static_cast<int32_t>(a.Index));
    return true;
  }
  return TControl::Input(a);
}

LRESULT TComboBox::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  // CB_SETCURSEL returns the index now selected, the old one when the request was ignored.
  if (AMsg == CB_GETCURSEL) return FItemIndex;
  if (AMsg == CB_SETCURSEL) {
    SetItemIndex(static_cast<int32_t>(static_cast<intptr_t>(AWParam)));
    return FItemIndex;
  }
  return TControl::WndProc(AMsg, AWParam, ALParam);
}

TPageControl::TPageControl(TControl* AParent) : TControl(AParent) {
  TabStop = true;
}

TTabSheet* TPageControl::AddPage(std::string_view ACaption, std::string_view AName) {
  TTabSheet* page = Add<TTabSheet>();
  page->Name = AName;
  page->SetCaption(ACaption);
  return page;
}

void TPageControl::ChildAdded(TControl* AChild) {
  if (dynamic_cast<TTabSheet*>(AChild) == nullptr) return;
  // A page fills the control; the first is the active one.
  AChild->SetAlign(alClient);
  if (FActive < 0)
    FActive = 0;
  else
    AChild->SetVisible(false);
}

// Only tab sheets, in child order, so page indexes skip other children.
std::vector<TTabSheet*> TPageControl::Pages() const {
  std::vector<TTabSheet*> pages;
  for (TControl* c : Children())
    if (auto* p = dynamic_cast<TTabSheet*>(c)) pages.push_back(p);
  return pages;
}

// Shows exactly the chosen page and hides the others, then realigns so the shown page fills the
// control.
void TPageControl::SetActivePageIndex(int32_t AValue) {
  const std::vector<TTabSheet*> pages = Pages();
  if (AValue < 0 || AValue >= static_cast<int32_t>(pages.size()) || AValue == FActive) return;
  FActive = AValue;
  for (size_t i = 0; i < pages.size(); ++i) pages[i]->SetVisible(static_cast<int32_t>(i) == AValue);
  Realign();
  if (OnChange) OnChange(this);
}

void TPageControl::Describe(TDescription& d) {
  TControl::Describe(d);
  std::vector<std::string> tabs;
  for (TTabSheet* p : Pages()) tabs.push_back(p->Caption());
  d.Add("tabs", tabs);
  d.Add("active", FActive);
}

bool TPageControl::Input(const TInputAction& a) {
  if (a.Action == "select") {
    if (!CanFocus() || a.Index < 0 || a.Index >= static_cast<int64_t>(Pages().size())) return false;
    SetActivePageIndex(static_cast<int32_t>(a.Index));
    return true;
  }
  return TControl::Input(a);
}

// TCM_SETCURSEL returns the index active before the call.
LRESULT TPageControl::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (AMsg == TCM_GETCURSEL) return FActive;
  if (AMsg == TCM_SETCURSEL) {
    const int32_t old = FActive;
    SetActivePageIndex(static_cast<int32_t>(static_cast<intptr_t>(AWParam)));
    return old;
  }
  return TControl::WndProc(AMsg, AWParam, ALParam);
}

// A new splitter is 3 pixels thick and aligned left.
TSplitter::TSplitter(TControl* AParent) : TControl(AParent) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 3);
}

// ADelta is the pointer's movement: for alLeft and alTop the target grows by it, for alRight and
// alBottom it shrinks, never below MinSize. E.g. alLeft, target width 100, ADelta -30 gives 70.
void TSplitter::MoveBy(int32_t ADelta) {
  if (Parent() == nullptr || ADelta == 0) return;
  // The control it resizes: the last visible sibling before it with the same alignment.
  TControl* target = nullptr;
  for (TControl* c : Parent()->Children()) {
    if (c == this) break;
    if (c->Align() == Align() && c->Visible()) target = c;
  }
  if (target == nullptr) return;
  switch (Align()) {
    case alLeft:
      target->SetBounds(target->Left(), target->Top(), std::max(MinSize, target->Width() + ADelta),
                        target->Height());
      break;
    case alRight:
      target->SetBounds(target->Left(), target->Top(), std::max(MinSize, target->Width() - ADelta),
                        target->Height());
      break;
    case alTop:
      target->SetBounds(target->Left(), target->Top(), target->Width(),
                        std::max(MinSize, target->Height() + ADelta));
      break;
    case alBottom:
      target->SetBounds(target->Left(), target->Top(), target->Width(),
                        std::max(MinSize, target->Height() - ADelta));
      break;
    default: return;
  }
  if (OnMoved) OnMoved(this);
}

bool TSplitter::Input(const TInputAction& a) {
  if (a.Action == "drag") {
    if (!CanFocus()) return false;
    // Splitters at the left or right take the drag's x, the others its y.
    MoveBy(static_cast<int32_t>(Align() == alLeft || Align() == alRight ? a.X : a.Y));
    return true;
  }
  return TControl::Input(a);
}

// Collapsing remembers the height and shrinks to the header; expanding restores that height, at
// least kHeaderHeight. All children follow the collapsed state.
void TCollapsibleSection::SetCollapsed(bool AValue) {
  if (FCollapsed == AValue) return;
  if (AValue) {
    // Taken before the SetBounds below overwrites it.
    FExpandedHeight = Height();
    FCollapsed = true;
    SetBounds(Left(), Top(), Width(), kHeaderHeight);
  } else {
    FCollapsed = false;
    SetBounds(Left(), Top(), Width(), std::max(FExpandedHeight, kHeaderHeight));
  }
  for (TControl* c : Children()) c->SetVisible(!FCollapsed);
  if (OnChange) OnChange(this);
}

bool TCollapsibleSection::SetProperty(std::string_view AName, std::string_view AValue) {
  if (SameText(AName, "Collapsed")) {
    SetCollapsed(ParseBool(AValue));
    return true;
  }
  return TControl::SetProperty(AName, AValue);
}

void TCollapsibleSection::Describe(TDescription& d) {
  TControl::Describe(d);
  d.Add("collapsed", FCollapsed);
}

bool TCollapsibleSection::Input(const TInputAction& a) {
  if (a.Action == "toggle") {
    if (!CanFocus()) return false;
    SetCollapsed(!FCollapsed);
    return true;
  }
  return TControl::Input(a);
}

// ---- menus

TMenuItem* TMenuItem::Add(std::string ACaption, TNotifyEvent AOnClick) {
  // Items owns its sub-items; the pointer returned lives as long as the item stays in Items.
  Items.push_back(std::make_unique<TMenuItem>(std::move(ACaption), std::move(AOnClick)));
  return Items.back().get();
}

namespace {

// JSON array of the visible items, recursing into submenus, so positions match the visible-only
// counting in Pick.
std::string DescribeItems(const TMenuItem& menu) {
  std::string json = "[";
  bool first = true;
  for (const auto& item : menu.Items) {
    if (!item->Visible) continue;
    if (!first) json += ',';
    first = false;
    TDescription d;
    d.Add("caption", item->Caption);
    // A caption of "-" marks a separator.
    if (item->Caption == "-") d.Add("separator", true);
    d.Add("checked", item->Checked);
    d.Add("enabled", item->Enabled);
    if (!item->Items.empty()) d.AddRaw("items", DescribeItems(*item));
    json += d.Text();
  }
  return json + "]";
}

}  // namespace

// The pop-up window of a menu: a top-level control that lists the items.
class TPopupMenu::TMenuWindow : public TControl {
 public:
  // Holds a reference, so the window must not outlive its menu; TPopupMenu owns it through
  // FWindow.
  explicit TMenuWindow(TPopupMenu& AMenu) : FMenu(AMenu) {}
  const char* ClassName() const override { return "TPopupMenu"; }
  const char* Role() const override { return "menu"; }
  void Describe(TDescription& d) override {
    TControl::Describe(d);
    d.AddRaw("items", DescribeItems(FMenu.Items));
  }
  bool Input(const TInputAction& a) override {
    if (a.Action == "select")
      return FMenu.Pick(a.Path.empty() ? std::vector<int64_t>{a.Index} : a.Path);
    if (a.Action == "close") {
      FMenu.Close();
      return true;
    }
    return false;
  }

 protected:
  // A pop-up instead of a child window; with no parent it gets a top-level window.
  DWORD WindowStyle() const override {
    return WS_POPUP | (Visible() ? DWORD{WS_VISIBLE} : DWORD{0});
  }

 private:
  TPopupMenu& FMenu;
};

TPopupMenu::TPopupMenu() = default;
TPopupMenu::~TPopupMenu() = default;

// OnPopup runs first, so it can change items before the rows are counted; the window is 160 wide
// and 20 per visible top-level item, e.g. 60 for 3. The window is made once and reused.
void TPopupMenu::Popup(int32_t AX, int32_t AY) {
  if (OnPopup) OnPopup(nullptr);
  if (!FWindow) FWindow = std::make_unique<TMenuWindow>(*this);
  int32_t rows = 0;
  for (const auto& item : Items.Items) rows += item->Visible ? 1 : 0;
  FWindow->SetBounds(AX, AY, 160, rows * 20);
  FWindow->Show();
  FWindow->HandleNeeded();
}

void TPopupMenu::Close() {
  if (FWindow) FWindow->Hide();
}

// Creates nothing: null until Popup has made the window.
HWND TPopupMenu::Handle() const {
  return FWindow && FWindow->HandleAllocated() ? FWindow->Handle() : nullptr;
}

bool TPopupMenu::Showing() const {
  return FWindow && FWindow->Visible();
}

// Walks APath level by level and fails on a missing or disabled item, an empty path, a separator
// or an item with sub-items. An AutoCheck item toggles before the menu closes; OnClick then runs
// with nullptr as sender.
bool TPopupMenu::Pick(const std::vector<int64_t>& APath) {
  TMenuItem* level = &Items;
  TMenuItem* item = nullptr;
  for (const int64_t index : APath) {
    // Indexes count the visible items, as the menu shows them.
    item = nullptr;
    int64_t seen = 0;
    for (const auto& candidate : level->Items) {
      if (!candidate->Visible) continue;
      // E.g. with A, hidden B and C, index 1 is C.
      if (seen++ == index) {
        item = candidate.get();
        break;
      }
    }
    if (item == nullptr || !item->Enabled) return false;
    level = item;
  }
  if (item == nullptr || item->Caption == "-" || !item->Items.empty()) return false;
  if (item->AutoCheck) item->Checked = !item->Checked;
  Close();
  if (item->OnClick) item->OnClick(nullptr);
  return true;
}

// ---- forms

TForm::TForm() {
  // A form starts at 0,0, 320x240; the base SetVisible is called so the form's show and hide hooks
  // stay out of construction.
  SetBounds(0, 0, 320, 240);
  TControl::SetVisible(false);
}

// Exceptions from OnDestroy are swallowed because a destructor must not throw.
TForm::~TForm() {
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      // A destructor goes on: the form's windows must go.
    }
  }
}

// An empty function brings DeliverPosted back.
void TForm::SetModalPump(std::function<bool()> APump) {
  ModalPump() = APump ? std::move(APump) : std::function<bool()>(DeliverPosted);
}

// A new host recreates the window under it at once only for a visible form; a hidden one gets its
// window on the next HandleNeeded.
void TForm::SetParentWindow(HWND AValue) {
  if (FParentWindow == AValue) return;
  FParentWindow = AValue;
  if (HandleAllocated()) {
    DestroyHandle();
    if (Visible()) HandleNeeded();
  }
}

// A form hosted in another window is a plain child window, whatever BorderStyle says.
DWORD TForm::WindowStyle() const {
  DWORD style = 0;
  if (FParentWindow != nullptr) {
    style = WS_CHILD;
  } else {
    switch (BorderStyle) {
      case bsNone: style = WS_POPUP; break;
      case bsSingle: style = WS_CAPTION | WS_SYSMENU | WS_BORDER; break;
      case bsSizeable: style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME; break;
      case bsDialog: style = WS_CAPTION | WS_SYSMENU | WS_DLGFRAME; break;
      case bsToolWindow: style = WS_CAPTION | WS_SYSMENU | WS_BORDER; break;
      case bsSizeToolWin: style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME; break;
    }
  }
  if (Visible()) style |= WS_VISIBLE;
  if (!Enabled()) style |= WS_DISABLED;
  return style;
}

DWORD TForm::WindowExStyle() const {
  DWORD ex = WS_EX_CONTROLPARENT;
  if (FParentWindow == nullptr && BorderStyle == bsDialog) ex |= WS_EX_DLGMODALFRAME;
  if (BorderStyle == bsToolWindow || BorderStyle == bsSizeToolWin) ex |= WS_EX_TOOLWINDOW;
  return ex;
}

// Hosted forms go into FParentWindow, others are owned by OwnerWindow.
HWND TForm::ParentHandleForCreation() {
  return FParentWindow != nullptr ? FParentWindow : OwnerWindow();
}

// Showing creates the window before OnShow runs.
void TForm::SetVisible(bool AValue) {
  if (AValue == Visible()) return;
  TControl::SetVisible(AValue);
  if (AValue) {
    HandleNeeded();
    DoShow();
  } else {
    DoHide();
  }
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TForm::SetCaption(std::string_view AValue) {
  TControl::SetCaption(AValue);
}

// Loops on the modal pump until ModalResult is set, the form is hidden or its window is gone;
// anything that ends it without a result counts as mrCancel. The form is hidden again before
// returning.
TModalResult TForm::ShowModal() {
  ModalResult = mrNone;
  FModal = true;
  Show();
  if (HandleAllocated()) SetActiveWindow(Handle());
  SelectFirst();
  while (ModalResult == mrNone && Visible() && HandleAllocated()) {
    // A dialog that nothing can answer any more would wait for ever: it ends as cancelled.
    if (!ModalPump()() && ModalResult == mrNone) ModalResult = mrCancel;
  }
  FModal = false;
  if (ModalResult == mrNone) ModalResult = mrCancel;
  Hide();
  return ModalResult;
}

// With a window, deletion is posted as CM_RELEASE so it happens after the current message; without
// one it is immediate. Either way the object must come from new and is not used afterwards.
void TForm::Release() {
  if (HandleAllocated()) {
    PostMessageW(Handle(), CM_RELEASE, 0, 0);
    return;
  }
  delete this;
}

// Prefers the remembered ActiveControl, then the first tab stop, then the form itself.
void TForm::SetFocus() {
  if (!CanFocus()) return;
  if (ActiveControl != nullptr && ActiveControl->CanFocus()) {
    ActiveControl->SetFocus();
    return;
  }
  if (!SelectFirst()) TControl::SetFocus();
}

// Style names match case-insensitively; an unknown name gives false and keeps the style.
bool TForm::SetProperty(std::string_view AName, std::string_view AValue) {
  if (SameText(AName, "BorderStyle")) {
    static const std::pair<const char*, TBorderStyle> kStyles[] = {
        {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
        {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
    for (const auto& [name, style] : kStyles)
      if (SameText(AValue, name)) {
        BorderStyle = style;
        return true;
      }
    return false;
  }
  if (SameText(AName, "KeyPreview")) {
    KeyPreview = ParseBool(AValue);
    return true;
  }
  if (SameText(AName, "Font")) {
    Font = AValue;
    return true;
  }
  return TControl::SetProperty(AName, AValue);
}

void TForm::Describe(TDescription& d) {
  TControl::Describe(d);
  // Indexed by BorderStyle, so this order must follow the bs values, as listed in SetProperty.
  static const char* const kStyles[] = {"none",   "single",     "sizeable",
                                        "dialog", "toolwindow", "sizetoolwin"};
  d.Add("border", kStyles[BorderStyle]);
  if (!Font.empty()) d.Add("font", Font);
  if (FModal) d.Add("modal", true);
}

// The base form consumes no child keys; true would stop the key before KeyPreview and the child.
bool TForm::ChildKey(TControl* /*AChild*/, uint16_t /*AKey*/, TShiftState /*AShift*/) {
  return false;
}

// Registering a name again replaces its handler.
void TForm::RegisterEvent(std::string AName, TNotifyEvent AHandler) {
  FEvents[std::move(AName)] = std::move(AHandler);
}

void TForm::RegisterMouseEvent(std::string AName, TMouseEvent AHandler) {
  FMouseEvents[std::move(AName)] = std::move(AHandler);
}

// An empty handler when the name is unknown.
TNotifyEvent TForm::FindEvent(std::string_view AName) const {
  const auto it = FEvents.find(AName);
  return it != FEvents.end() ? it->second : nullptr;
}

TMouseEvent TForm::FindMouseEvent(std::string_view AName) const {
  const auto it = FMouseEvents.find(AName);
  return it != FMouseEvents.end() ? it->second : nullptr;
}

LRESULT TForm::WndProc(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  switch (AMsg) {
    case CM_RELEASE:
      // The window system keeps its record for the rest of this call.
      delete this;
      return 0;
    case WM_CLOSE:
      // Closing a modal form cancels it; the window is only hidden.
      if (FModal) ModalResult = mrCancel;
      Hide();
      return 0;
    case WM_ACTIVATE:
      // Nonzero wParam means activation, the only case that runs OnActivate.
      if (AWParam != 0 && OnActivate) OnActivate(this);
      return 0;
    default: return TControl::WndProc(AMsg, AWParam, ALParam);
  }
}

}  // namespace morvel
