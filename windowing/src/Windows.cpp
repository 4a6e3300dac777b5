// The window system: one table of windows and one queue of posted messages for the process.
#include "windowing/Windows.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Window;
using WindowPtr = std::shared_ptr<Window>;

struct Window {
  // The handle value itself; HandleOf and Find convert between the two.
  uintptr_t Id = 0;
  std::u16string ClassName;
  // Copied from the class when the window is created. SetWindowLongPtrW can replace it later for
  // this window alone.
  WNDPROC Proc = nullptr;
  std::u16string Text;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  RECT Bounds{};  // relative to the parent's client area
  Window* Parent = nullptr;
  std::vector<Window*> Children;  // in order
  // Set only for top-level windows; it holds the parent handle that CreateWindowExW was given.
  HWND Owner = nullptr;
  LONG_PTR UserData = 0;
  LONG_PTR ControlId = 0;
  HINSTANCE Instance = nullptr;
  // Cleared just before the record leaves the table. A record that Call still keeps alive is then
  // refused by Find.
  bool Alive = true;
  // Set when teardown begins, so a handler that destroys this window again during WM_DESTROY
  // returns at once.
  bool Destroying = false;
};

// A class holds only the procedure that each new window of the class starts with.
struct WindowClass {
  WNDPROC Proc = nullptr;
};

// All window-system state for the process, reached only through S(). Handles are keys into
// Windows. Parent and child links are raw pointers into records owned by that map.
struct State {
  std::unordered_map<std::u16string, WindowClass> Classes;
  std::unordered_map<uintptr_t, WindowPtr> Windows;
  std::vector<Window*> TopLevel;  // in creation order
  std::deque<MSG> Posted;
  // Each new window takes this value and adds 4, so handles are 0x10000, 0x10004, and so on. A
  // handle is never reused because the counter only grows.
  uintptr_t NextId = 0x10000;
  HWND Focus = nullptr;
  HWND Active = nullptr;
  // Index 0 is the primary monitor. Monitor handles are index + 1, so this default screen is
  // handle 1.
  std::vector<RECT> Monitors{RECT{0, 0, 1920, 1080}};
  MORVEL_WINDOW_ERROR_HANDLER ErrorHandler = nullptr;
  MORVEL_SHELL_HANDLER ShellHandler = nullptr;
};

// Function-local static, so the state is built on first use, whatever the order of other static
// initialisation.
State& S() {
  static State state;
  return state;
}

// Builds the lookup key for a class: the name, a u'\x01' separator, then one letter per 4-bit
// nibble of the module handle, highest nibble first ('a' plus the nibble). For example, name "Btn"
// with instance 0x2A gives "Btn\x01" followed by fourteen 'a's and then "ck". Windows created with
// one module therefore cannot find a class registered by another module.
std::u16string ClassKey(const std::u16string& name, HINSTANCE instance) {
  const auto id = reinterpret_cast<uintptr_t>(instance);
  std::u16string key = name;
  key += u'\x01';
  for (int shift = 60; shift >= 0; shift -= 4)
    key += static_cast<char16_t>(u'a' + ((id >> shift) & 15));
  return key;
}

HWND HandleOf(const Window* w) {
  return w != nullptr ? reinterpret_cast<HWND>(w->Id) : nullptr;
}

// Returns null for null handles, for handles never issued, and for windows already torn down.
// Every public entry point validates handles through here.
Window* Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  State& s = S();
  const auto it = s.Windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it != s.Windows.end() && it->second->Alive ? it->second.get() : nullptr;
}

std::u16string TextOf(LPCWSTR text) {
  return text != nullptr ? std::u16string(text) : std::u16string();
}

// Milliseconds since an arbitrary steady-clock epoch, truncated to 32 bits. The value wraps after
// about 49.7 days.
DWORD Now() {
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
}

// The list that holds w: its parent's children, or the top-level list when it has no parent.
std::vector<Window*>& SiblingsOf(Window* w) {
  return w->Parent != nullptr ? w->Parent->Children : S().TopLevel;
}

void Unlink(Window* w) {
  auto& list = SiblingsOf(w);
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Calls a window procedure; an exception stops here, reported, and answers 0.
LRESULT Call(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Precondition: w must still be in the table, because at() throws for a missing id. Every caller
  // passes a pointer obtained from Find.
  if (w == nullptr || w->Proc == nullptr) return 0;
  // The record outlives a window that is destroyed while it handles the message.
  const WindowPtr keep = S().Windows.at(w->Id);
  const HWND hwnd = HandleOf(w);
  try {
    return w->Proc(hwnd, msg, wParam, lParam);
  } catch (const std::exception& e) {
    if (S().ErrorHandler != nullptr) S().ErrorHandler(hwnd, msg, e.what());
  } catch (...) {
    if (S().ErrorHandler != nullptr) S().ErrorHandler(hwnd, msg, "unknown error");
  }
  return 0;
}

// Walks up the parent chain. A window counts as its own descendant, which lets SetParent refuse a
// window as its own parent.
bool IsDescendant(const Window* w, const Window* ancestor) {
  for (const Window* p = w; p != nullptr; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

// Tears down a subtree bottom-up. Each child gets WM_DESTROY and WM_NCDESTROY before its parent
// does. Focus and activation are cleared before the record is removed.
void DestroyTree(Window* w) {
  if (!w->Alive || w->Destroying) return;
  w->Destroying = true;
  // Children first; a child's handler may destroy siblings, so take a copy.
  const std::vector<Window*> children = w->Children;
  for (Window* c : children)
    if (Find(HandleOf(c)) != nullptr) DestroyTree(c);
  Call(w, WM_DESTROY, 0, 0);
  Call(w, WM_NCDESTROY, 0, 0);
  State& s = S();
  const HWND hwnd = HandleOf(w);
  if (s.Focus == hwnd) s.Focus = nullptr;
  if (s.Active == hwnd) s.Active = nullptr;
  Unlink(w);
  // Any child still listed here was added during teardown. It is detached and becomes parentless
  // rather than being destroyed.
  for (Window* c : w->Children) c->Parent = nullptr;
  w->Children.clear();
  w->Alive = false;
  // Drops the table's reference. The record is freed now unless a Call further up the stack still
  // holds it.
  s.Windows.erase(w->Id);
}

// Copies at most capacity - 1 units and always writes a terminator. Returns the count copied,
// without the terminator. For example, "Hello" with capacity 4 writes "Hel" and returns 3.
int32_t CopyText(const std::u16string& text, LPWSTR buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), capacity - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// A size, held like a coordinate: a window keeps its size wherever it is put, as the control
// library's model of it does.
LONG Span(int64_t size) {
  // Negative sizes become 0. For example, width -5 gives an empty span, not an inverted rectangle.
  constexpr int64_t kLimit = 1 << 24;
  return static_cast<LONG>(std::clamp<int64_t>(size, 0, kLimit));
}

LONG Clamp(int64_t v) {
  // Clamp(x) + Span(w) is at most 2^25, so the right and bottom edges cannot overflow LONG.
  constexpr int64_t kLimit = 1 << 24;  // far beyond any screen, far from overflow
  return static_cast<LONG>(std::clamp<int64_t>(v, -kLimit, kLimit));
}

// Adds each ancestor's top-left corner. For example, a child at (10,20) inside a parent at
// (100,50) lies at (110,70) on screen.
RECT ScreenRect(const Window* w) {
  RECT r = w->Bounds;
  for (const Window* p = w->Parent; p != nullptr; p = p->Parent) {
    r.left += p->Bounds.left;
    r.right += p->Bounds.left;
    r.top += p->Bounds.top;
    r.bottom += p->Bounds.top;
  }
  return r;
}

int64_t DistanceSquared(const RECT& a, const RECT& b) {
  // The gap between the rectangles along each axis, or 0 where they overlap or touch. For example,
  // a window at (2000,0,2100,100) against a monitor at (0,0,1920,1080) gives dx 80 and dy 0, so
  // the result is 6400.
  const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

extern "C" {

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
  const std::u16string name = wc->lpszClassName;
  if (name.empty()) return 0;
  // Classes are the registering module's own, as on Windows: two modules may each register a
  // class of one name, and each creates windows of its own.
  auto [it, added] =
      S().Classes.emplace(ClassKey(name, wc->hInstance), WindowClass{wc->lpfnWndProc});
  // Registering the same name twice for one module fails and keeps the first procedure.
  if (!added) return 0;
  // The atom comes from the number of classes after adding. The first class gets 0xC001, the
  // second 0xC002.
  return static_cast<ATOM>(0xC000 + (S().Classes.size() & 0x3FFF));
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  return className != nullptr && S().Classes.erase(ClassKey(className, instance)) > 0;
}

int32_t GetClassNameW(HWND hwnd, LPWSTR buffer, int32_t capacity) {
  const Window* w = Find(hwnd);
  return w != nullptr ? CopyText(w->ClassName, buffer, capacity) : 0;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int32_t x,
                     int32_t y, int32_t width, int32_t height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
  State& s = S();
  if (className == nullptr) return nullptr;
  // The module's own class first, then one registered without a module.
  auto cls = s.Classes.find(ClassKey(className, instance));
  // Falls back to a class registered with a null module, so module-less classes are shared by all
  // modules.
  if (cls == s.Classes.end()) cls = s.Classes.find(ClassKey(className, nullptr));
  if (cls == s.Classes.end()) return nullptr;
  Window* parentWindow = nullptr;
  if (parent != nullptr) {
    parentWindow = Find(parent);
    if (parentWindow == nullptr) return nullptr;
  }
  auto w = std::make_shared<Window>();
  w->Id = s.NextId;
  s.NextId += 4;
  w->ClassName = className;
  w->Proc = cls->second.Proc;
  w->Text = TextOf(windowName);
  w->Style = style;
  w->ExStyle = exStyle;
  // Position is clamped and the size added on top. For example, x 100 with width 300 gives left
  // 100 and right 400.
  w->Bounds = RECT{Clamp(x), Clamp(y), Clamp(x) + Span(width), Clamp(y) + Span(height)};
  w->Instance = instance;
  w->ControlId = reinterpret_cast<LONG_PTR>(menu);
  Window* raw = w.get();
  // WS_CHILD without a valid parent yields a top-level window. A parent without WS_CHILD yields an
  // owned top-level window.
  if ((style & WS_CHILD) != 0 && parentWindow != nullptr) {
    raw->Parent = parentWindow;
    parentWindow->Children.push_back(raw);
  } else {
    raw->Owner = parent;  // a top-level window's "parent" is its owner
    s.TopLevel.push_back(raw);
  }
  // The window enters the table before any message, so its procedure can already use the handle
  // during WM_NCCREATE.
  s.Windows.emplace(raw->Id, std::move(w));
  const HWND hwnd = HandleOf(raw);
  const auto creating = reinterpret_cast<LPARAM>(param);
  // A procedure that answers 0 to WM_NCCREATE (DefWindowProc answers 1) refuses its window.
  if (Call(raw, WM_NCCREATE, 0, creating) == 0) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The procedure may have destroyed its own window while handling WM_NCCREATE.
  if (Find(hwnd) == nullptr) return nullptr;
  // Only -1 from WM_CREATE refuses the window; any other value accepts it.
  if (Call(raw, WM_CREATE, 0, creating) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  return Find(hwnd) != nullptr ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  // Returns 1 even when the window is already mid-teardown and DestroyTree returns at once.
  DestroyTree(w);
  return 1;
}

BOOL IsWindow(HWND hwnd) {
  return Find(hwnd) != nullptr;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Runs the procedure synchronously. An unknown handle answers 0.
  return Call(Find(hwnd), msg, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Find(hwnd) == nullptr) return 0;
  // Appended to the back, so PeekMessageW sees messages in the order they were posted. The point
  // is always (0,0).
  S().Posted.push_back(MSG{hwnd, msg, wParam, lParam, Now(), POINT{0, 0}});
  return 1;
}

// Scans from the front and returns the first message that matches. Filters of 0 and 0 match every
// message. Without PM_REMOVE the message stays queued for the next call.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  State& s = S();
  for (auto it = s.Posted.begin(); it != s.Posted.end();) {
    // A message whose window went away since it was posted is dropped.
    if (Find(it->hwnd) == nullptr) {
      it = s.Posted.erase(it);
      continue;
    }
    if (hwnd != nullptr && it->hwnd != hwnd) {
      ++it;
      continue;
    }
    if ((filterMin != 0 || filterMax != 0) &&
        (it->message < filterMin || it->message > filterMax)) {
      ++it;
      continue;
    }
    if (msg != nullptr) *msg = *it;
    if ((remove & PM_REMOVE) != 0) s.Posted.erase(it);
    return 1;
  }
  return 0;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A window that went away since the message was posted gets nothing.
  return Call(Find(msg->hwnd), msg->message, msg->wParam, msg->lParam);
}

// Covers text storage, accepting creation, and WM_CLOSE. Every other message answers 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_NCCREATE: return 1;
    case WM_SETTEXT: w->Text = TextOf(reinterpret_cast<LPCWSTR>(lParam)); return 1;
    case WM_GETTEXT:
      // For WM_GETTEXT, wParam is the buffer capacity and lParam is the buffer, matching
      // GetWindowTextW.
      return CopyText(w->Text, reinterpret_cast<LPWSTR>(lParam), static_cast<int32_t>(wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->Text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Calls the procedure directly, so unlike SendMessageW an exception it throws reaches the
  // caller.
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

HWND GetParent(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  // A child reports its parent and a top-level window reports its owner. For example, an owned
  // window created with parent P returns P.
  return w->Parent != nullptr ? HandleOf(w->Parent) : w->Owner;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = Find(child);
  if (w == nullptr) return nullptr;
  Window* p = newParent != nullptr ? Find(newParent) : nullptr;
  // Refuses an unknown new parent, and any new parent inside the moved window's own subtree, since
  // that would form a cycle.
  if (newParent != nullptr && (p == nullptr || IsDescendant(p, w))) return nullptr;
  // An owned top-level window reports null here, unlike GetParent. The owner is left as it was.
  const HWND old = w->Parent != nullptr ? HandleOf(w->Parent) : nullptr;
  Unlink(w);
  w->Parent = p;
  if (p != nullptr) {
    w->Style = (w->Style | WS_CHILD) & ~static_cast<DWORD>(WS_POPUP);
    // Bounds keep their numbers, so they are now read relative to the new parent's client area.
    // The window goes to the end of the new sibling list.
    p->Children.push_back(w);
  } else {
    w->Style &= ~static_cast<DWORD>(WS_CHILD);
    S().TopLevel.push_back(w);
  }
  return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  const Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  if (relation == GW_CHILD) return w->Children.empty() ? nullptr : HandleOf(w->Children.front());
  if (relation == GW_OWNER) return w->Owner;
  // Sibling order is insertion order, for children and for top-level windows alike.
  const auto& list = w->Parent != nullptr ? w->Parent->Children : S().TopLevel;
  const auto at = std::find(list.begin(), list.end(), w);
  if (at == list.end() || list.empty()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return HandleOf(list.front());
    case GW_HWNDLAST: return HandleOf(list.back());
    case GW_HWNDNEXT: return at + 1 != list.end() ? HandleOf(*(at + 1)) : nullptr;
    case GW_HWNDPREV: return at != list.begin() ? HandleOf(*(at - 1)) : nullptr;
    default: return nullptr;
  }
}

// True for descendants at any depth. A window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  const Window* p = Find(parent);
  const Window* w = Find(hwnd);
  return p != nullptr && w != nullptr && w != p && IsDescendant(w, p);
}

HWND GetTopWindow(HWND parent) {
  if (parent != nullptr) return GetWindow(parent, GW_CHILD);
  const auto& top = S().TopLevel;
  // The first top-level window in creation order, or the first reattached by SetParent when none
  // older remains.
  return top.empty() ? nullptr : HandleOf(top.front());
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (Find(hwnd) == nullptr) return 0;
  // Goes through the procedure, which may refuse or rewrite the text before DefWindowProcW stores
  // it.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int32_t GetWindowTextW(HWND hwnd, LPWSTR buffer, int32_t capacity) {
  if (Find(hwnd) == nullptr || buffer == nullptr || capacity <= 0) return 0;
  // Pre-terminated, so a procedure that ignores WM_GETTEXT leaves an empty string.
  buffer[0] = 0;
  return static_cast<int32_t>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                           reinterpret_cast<LPARAM>(buffer)));
}

int32_t GetWindowTextLengthW(HWND hwnd) {
  return static_cast<int32_t>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, BOOL) {
  // The repaint flag is ignored; nothing is drawn.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The insert-after handle is ignored and sibling order never changes. Moving alone keeps the old
// size, and sizing alone keeps the old position.
BOOL SetWindowPos(HWND hwnd, HWND, int32_t x, int32_t y, int32_t width, int32_t height,
                  UINT flags) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const RECT old = w->Bounds;
  RECT r = old;
  if ((flags & SWP_NOMOVE) == 0) {
    r.left = Clamp(x);
    r.top = Clamp(y);
    r.right = r.left + (old.right - old.left);
    r.bottom = r.top + (old.bottom - old.top);
  }
  if ((flags & SWP_NOSIZE) == 0) {
    r.right = r.left + Span(width);
    r.bottom = r.top + Span(height);
  }
  w->Bounds = r;
  const HWND handle = HandleOf(w);
  // WM_MOVE packs left into the low word and top into the high word. For example, (300,200) gives
  // 0x00C8012C.
  if (r.left != old.left || r.top != old.top)
    SendMessageW(handle, WM_MOVE, 0,
                 static_cast<LPARAM>((static_cast<uint32_t>(r.top) << 16) |
                                     (static_cast<uint32_t>(r.left) & 0xFFFF)));
  // Checks the window again because the WM_MOVE handler may have destroyed it.
  if (Find(handle) != nullptr &&
      (r.right - r.left != old.right - old.left || r.bottom - r.top != old.bottom - old.top))
    SendMessageW(handle, WM_SIZE, 0,
                 static_cast<LPARAM>((static_cast<uint32_t>(r.bottom - r.top) << 16) |
                                     (static_cast<uint32_t>(r.right - r.left) & 0xFFFF)));
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(handle, SW_SHOWNA);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(handle, SW_HIDE);
  return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  const Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return 0;
  *rect = ScreenRect(w);
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  const Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return 0;
  *rect = RECT{0, 0, w->Bounds.right - w->Bounds.left, w->Bounds.bottom - w->Bounds.top};
  return 1;
}

// Every command except SW_HIDE shows the window. The result is the previous visibility, and
// WM_SHOWWINDOW is sent only on a change.
BOOL ShowWindow(HWND hwnd, int32_t command) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const bool was = (w->Style & WS_VISIBLE) != 0;
  const bool show = command != SW_HIDE;
  if (was == show) return was ? 1 : 0;
  if (show)
    w->Style |= WS_VISIBLE;
  else
    w->Style &= ~static_cast<DWORD>(WS_VISIBLE);
  SendMessageW(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  return was ? 1 : 0;
}

BOOL IsWindowVisible(HWND hwnd) {
  // Visible only when this window and every ancestor carry WS_VISIBLE.
  for (const Window* w = Find(hwnd); w != nullptr; w = w->Parent)
    if ((w->Style & WS_VISIBLE) == 0) return 0;
  return Find(hwnd) != nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const bool wasDisabled = (w->Style & WS_DISABLED) != 0;
  // No change means no WM_ENABLE. The result tells whether the window was disabled before.
  if (wasDisabled == (enable == 0)) return wasDisabled ? 1 : 0;
  if (enable != 0)
    w->Style &= ~static_cast<DWORD>(WS_DISABLED);
  else
    w->Style |= WS_DISABLED;
  SendMessageW(hwnd, WM_ENABLE, enable != 0 ? 1 : 0, 0);
  return wasDisabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w != nullptr && (w->Style & WS_DISABLED) == 0;
}

HWND SetFocus(HWND hwnd) {
  State& s = S();
  const HWND old = s.Focus;
  if (hwnd != nullptr && Find(hwnd) == nullptr) return nullptr;
  if (old == hwnd) return old;
  // Focus is updated before either message is sent, so GetFocus already names the new window
  // inside WM_KILLFOCUS.
  s.Focus = hwnd;
  if (old != nullptr) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // Skips WM_SETFOCUS when the WM_KILLFOCUS handler moved focus elsewhere.
  if (hwnd != nullptr && s.Focus == hwnd)
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  // The previous window is returned only if it still exists after both handlers ran.
  return Find(old) != nullptr ? old : nullptr;
}

HWND GetFocus(void) {
  return Find(S().Focus) != nullptr ? S().Focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  if (hwnd != nullptr && Find(hwnd) == nullptr) return nullptr;
  const HWND old = s.Active;
  if (old == hwnd) return old;
  s.Active = hwnd;
  // The window losing activation gets wParam 0 and the gaining window gets 1. lParam names the
  // other window.
  if (old != nullptr) SendMessageW(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd != nullptr) SendMessageW(hwnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  return Find(old) != nullptr ? old : nullptr;
}

HWND GetActiveWindow(void) {
  return Find(S().Active) != nullptr ? S().Active : nullptr;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int32_t index) {
  const Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->Proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->Instance);
    case GWLP_ID: return w->ControlId;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->Style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ExStyle);
    case GWLP_USERDATA: return w->UserData;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int32_t index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  // The old value is read first, so a GWLP_WNDPROC of 0 leaves the procedure in place but still
  // returns it.
  const LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      if (value != 0) w->Proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_ID: w->ControlId = value; break;
    case GWL_STYLE: w->Style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: w->ExStyle = static_cast<DWORD>(value); break;
    case GWLP_USERDATA: w->UserData = value; break;
    // GWLP_HINSTANCE and unknown indexes are read-only here and answer 0.
    default: return 0;
  }
  return old;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  const auto& monitors = S().Monitors;
  const Window* w = Find(hwnd);
  // An unknown window yields null or the first monitor, depending only on MONITOR_DEFAULTTONULL.
  if (w == nullptr) return flags == MONITOR_DEFAULTTONULL ? nullptr : reinterpret_cast<HMONITOR>(1);
  const RECT r = ScreenRect(w);
  size_t best = 0;
  int64_t bestDistance = -1;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t d = DistanceSquared(r, monitors[i]);
    // Strictly smaller distances win, so on a tie the earlier monitor is kept.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  // A positive distance means no monitor overlaps. Without either default flag, the nearest
  // monitor is returned.
  if (bestDistance > 0 && flags == MONITOR_DEFAULTTONULL) return nullptr;
  if (bestDistance > 0 && flags == MONITOR_DEFAULTTOPRIMARY) best = 0;
  return reinterpret_cast<HMONITOR>(best + 1);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  const auto index = reinterpret_cast<uintptr_t>(monitor);
  const auto& monitors = S().Monitors;
  if (info == nullptr || index == 0 || index > monitors.size()) return 0;
  info->rcMonitor = monitors[index - 1];
  // No taskbar is modelled, so the work area equals the monitor rectangle.
  info->rcWork = monitors[index - 1];
  info->dwFlags = index == 1 ? DWORD{MONITORINFOF_PRIMARY} : DWORD{0};
  return 1;
}

intptr_t ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, int32_t) {
  constexpr intptr_t kNoAssociation = 31;
  constexpr intptr_t kDone = 42;
  if (S().ShellHandler == nullptr || file == nullptr) return kNoAssociation;
  // A null operation is passed on as "open". The handler's outcome does not change the result.
  S().ShellHandler(operation != nullptr ? operation : u"open", file);
  return kDone;
}

void MorvelSetShellHandler(MORVEL_SHELL_HANDLER handler) {
  S().ShellHandler = handler;
}

void MorvelSetMonitors(const RECT* monitors, size_t count) {
  // Empty input is ignored, so the list keeps at least one monitor. The first rectangle becomes
  // the primary.
  if (monitors == nullptr || count == 0) return;
  S().Monitors.assign(monitors, monitors + count);
}

void MorvelSetWindowErrorHandler(MORVEL_WINDOW_ERROR_HANDLER handler) {
  S().ErrorHandler = handler;
}

size_t MorvelWindowCount(void) {
  // Counts only windows still in the table; records held by a running Call after teardown are not
  // included.
  return S().Windows.size();
}

size_t MorvelPostedMessageCount(void) {
  // Includes queued messages whose windows are gone, until PeekMessageW drops them.
  return S().Posted.size();
}

}  // extern "C"
