// The window system that the plug-in and the host share, as the operating system's window
// manager would be: window handles, window procedures, parent and child windows in order, text,
// bounds, visibility, enabled state, focus, synchronous and posted messages, monitors. The
// functions carry their Windows names and layouts; text is UTF-16, as in the W functions.
//
// One instance lives in the process (a shared library), so a window that the plug-in creates is
// a child of a host window like any other. Everything runs on the host's user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "automation/Types.h"

#if defined(MORVEL_WINDOWING_BUILD)
#define MORVEL_WINAPI __attribute__((visibility("default")))
#else
#define MORVEL_WINAPI
#endif

extern "C" {

struct HWND__;
typedef HWND__* HWND;
struct HMONITOR__;
typedef HMONITOR__* HMONITOR;
typedef void* HINSTANCE;
typedef void* HMENU;
typedef void* HDC;
typedef int32_t BOOL;
typedef uint16_t ATOM;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef int32_t LONG;
typedef const OLECHAR* LPCWSTR;
typedef OLECHAR* LPWSTR;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int32_t cbClsExtra;
  int32_t cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

// ---- Messages, with their Windows values.
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,
  WM_HELP = 0x0053,
  WM_CONTEXTMENU = 0x007B,
  WM_NCCREATE = 0x0081,
  WM_NCDESTROY = 0x0082,
  WM_GETDLGCODE = 0x0087,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_COMMAND = 0x0111,
  WM_TIMER = 0x0113,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_USER = 0x0400,
  WM_APP = 0x8000,
  // Button, combo box and tab control messages a person's actions amount to.
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BM_CLICK = 0x00F5,
  CB_GETCURSEL = 0x0147,
  CB_SETCURSEL = 0x014E,
  TCM_GETCURSEL = 0x130B,
  TCM_SETCURSEL = 0x130C,
  // The form library's own messages at their values: the special-key query and the release
  // of a form.
  CM_WANTSPECIALKEY = 0xB01E,
  CM_RELEASE = 0xB021,
};

// The messages of this window system's screens, above WM_APP: every control answers the
// describe message with its content as a JSON object (wParam: capacity of the buffer in
// UTF-8 bytes, lParam: the buffer, or null to ask for the length; answers the length), and
// takes the input of a person's action as a JSON object (lParam: NUL-terminated UTF-8 text;
// answers 1 when the control took it).
enum : UINT {
  WM_MORVEL_DESCRIBE = WM_APP + 0x0100,
  WM_MORVEL_INPUT = WM_APP + 0x0101,
};

// WM_GETDLGCODE answers.
enum : LRESULT {
  DLGC_WANTARROWS = 0x0001,
  DLGC_WANTTAB = 0x0002,
  DLGC_WANTALLKEYS = 0x0004,
};

// ShowWindow commands.
enum : int32_t {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_SHOWNA = 8,
};

// GetWindow relations.
enum : UINT {
  GW_HWNDFIRST = 0,
  GW_HWNDLAST = 1,
  GW_HWNDNEXT = 2,
  GW_HWNDPREV = 3,
  GW_OWNER = 4,
  GW_CHILD = 5,
};

// Window styles.
enum : DWORD {
  WS_OVERLAPPED = 0x00000000,
  WS_TABSTOP = 0x00010000,
  WS_THICKFRAME = 0x00040000,
  WS_SYSMENU = 0x00080000,
  WS_DLGFRAME = 0x00400000,
  WS_BORDER = 0x00800000,
  WS_CAPTION = 0x00C00000,
  WS_DISABLED = 0x08000000,
  WS_VISIBLE = 0x10000000,
  WS_CHILD = 0x40000000,
  WS_POPUP = 0x80000000,
  WS_EX_DLGMODALFRAME = 0x00000001,
  WS_EX_TOOLWINDOW = 0x00000080,
  WS_EX_CONTROLPARENT = 0x00010000,
};

// GetWindowLongPtr slots.
enum : int32_t {
  GWLP_WNDPROC = -4,
  GWLP_HINSTANCE = -6,
  GWLP_ID = -12,
  GWL_STYLE = -16,
  GWL_EXSTYLE = -20,
  GWLP_USERDATA = -21,
};

enum : DWORD {
  MONITOR_DEFAULTTONULL = 0,
  MONITOR_DEFAULTTOPRIMARY = 1,
  MONITOR_DEFAULTTONEAREST = 2,
  MONITORINFOF_PRIMARY = 1,
};

enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };

enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOACTIVATE = 0x0010,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
};

// Virtual keys the forms look at.
enum : UINT {
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_F1 = 0x70,
};

// ---- Classes and windows.
MORVEL_WINAPI ATOM RegisterClassW(const WNDCLASSW* wc);
MORVEL_WINAPI BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
MORVEL_WINAPI int32_t GetClassNameW(HWND hwnd, LPWSTR buffer, int32_t capacity);
// Sends WM_NCCREATE, then WM_CREATE; a window procedure answering -1 to WM_CREATE (or 0 to
// WM_NCCREATE) fails the creation. A parent that is no window fails it too. Answers null then.
MORVEL_WINAPI HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                   DWORD style, int32_t x, int32_t y, int32_t width, int32_t height,
                                   HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Children first (each gets WM_DESTROY and WM_NCDESTROY), then the window itself. A handle is
// never used again.
MORVEL_WINAPI BOOL DestroyWindow(HWND hwnd);
MORVEL_WINAPI BOOL IsWindow(HWND hwnd);

// ---- Messages. A message to no window answers 0 and does nothing; a posted message whose
// window is gone before delivery is dropped; a window procedure that throws answers 0 to its
// sender, and the error goes to the error handler.
MORVEL_WINAPI LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
MORVEL_WINAPI BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
MORVEL_WINAPI BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
MORVEL_WINAPI LRESULT DispatchMessageW(const MSG* msg);
MORVEL_WINAPI LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
MORVEL_WINAPI LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam,
                                      LPARAM lParam);

// ---- Tree.
MORVEL_WINAPI HWND GetParent(HWND hwnd);
// Appends the window to the new parent's children (null: a top-level window); answers the
// old parent. A window cannot become its own descendant.
MORVEL_WINAPI HWND SetParent(HWND child, HWND newParent);
MORVEL_WINAPI HWND GetWindow(HWND hwnd, UINT relation);
MORVEL_WINAPI BOOL IsChild(HWND parent, HWND hwnd);
// Top-level windows in creation order: the first of them and, through GW_HWNDNEXT, the rest.
MORVEL_WINAPI HWND GetTopWindow(HWND parent);

// ---- Text, bounds, state. Bounds are relative to the parent's client area; GetWindowRect
// answers screen coordinates.
MORVEL_WINAPI BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
MORVEL_WINAPI int32_t GetWindowTextW(HWND hwnd, LPWSTR buffer, int32_t capacity);
MORVEL_WINAPI int32_t GetWindowTextLengthW(HWND hwnd);
MORVEL_WINAPI BOOL MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height,
                              BOOL repaint);
MORVEL_WINAPI BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                                int32_t height, UINT flags);
MORVEL_WINAPI BOOL GetWindowRect(HWND hwnd, RECT* rect);
MORVEL_WINAPI BOOL GetClientRect(HWND hwnd, RECT* rect);
MORVEL_WINAPI BOOL ShowWindow(HWND hwnd, int32_t command);
// Visible itself and every ancestor.
MORVEL_WINAPI BOOL IsWindowVisible(HWND hwnd);
MORVEL_WINAPI BOOL EnableWindow(HWND hwnd, BOOL enable);
MORVEL_WINAPI BOOL IsWindowEnabled(HWND hwnd);
MORVEL_WINAPI HWND SetFocus(HWND hwnd);
MORVEL_WINAPI HWND GetFocus(void);
MORVEL_WINAPI HWND SetActiveWindow(HWND hwnd);
MORVEL_WINAPI HWND GetActiveWindow(void);
MORVEL_WINAPI LONG_PTR GetWindowLongPtrW(HWND hwnd, int32_t index);
MORVEL_WINAPI LONG_PTR SetWindowLongPtrW(HWND hwnd, int32_t index, LONG_PTR value);

// ---- Monitors: the host lays them out (MorvelSetMonitors); one 1920 x 1080 monitor until then.
MORVEL_WINAPI HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
MORVEL_WINAPI BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

// ---- The shell: "open" of a document or URL goes to the host's shell handler; answers a value
// above 32 when one took it, as on Windows.
MORVEL_WINAPI intptr_t ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                     LPCWSTR directory, int32_t show);

// ---- This window system's own: not Windows functions.
typedef void (*MORVEL_SHELL_HANDLER)(LPCWSTR operation, LPCWSTR file);
MORVEL_WINAPI void MorvelSetShellHandler(MORVEL_SHELL_HANDLER handler);
// The monitors of the screen, the first one primary; nothing changes for a count of 0.
MORVEL_WINAPI void MorvelSetMonitors(const RECT* monitors, size_t count);
// Called when a window procedure throws: the window, the message and what the error said.
typedef void (*MORVEL_WINDOW_ERROR_HANDLER)(HWND hwnd, UINT msg, const char* what);
MORVEL_WINAPI void MorvelSetWindowErrorHandler(MORVEL_WINDOW_ERROR_HANDLER handler);
// How many windows exist now, and how many posted messages wait.
MORVEL_WINAPI size_t MorvelWindowCount(void);
MORVEL_WINAPI size_t MorvelPostedMessageCount(void);

}  // extern "C"
