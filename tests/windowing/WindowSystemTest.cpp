// The window system: the tree, messages sent and posted, destruction and the answers to bad
// input.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "windowing/Windows.h"

namespace {

// What the test windows received, in order: "window:message".
std::vector<std::string> gLog;
// What a test window does with a message, for the cases that need more than a log.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> gAction;
std::vector<std::string> gErrors;

std::string Name(HWND hwnd) {
  char16_t text[64] = {};
  // The text is read straight from the window system's record, not through the procedure.
  const int32_t n =
      static_cast<int32_t>(DefWindowProcW(hwnd, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text)));
  return std::string(text, text + n);
}

LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY || msg == WM_NCDESTROY || msg == WM_CREATE || msg >= WM_USER)
    gLog.push_back(Name(hwnd) + ":" + std::to_string(msg));
  if (gAction) {
    const LRESULT r = gAction(hwnd, msg, wParam, lParam);
    if (r != 0) return r;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowSystem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = u"TestWindow";
    RegisterClassW(&wc);
    MorvelSetWindowErrorHandler([](HWND, UINT msg, const char* what) {
      gErrors.push_back(std::to_string(msg) + " " + what);
    });
  }
  void SetUp() override {
    gLog.clear();
    gErrors.clear();
    gAction = nullptr;
    while (PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE) != 0) {
    }
    base = MorvelWindowCount();
  }
  void TearDown() override {
    gAction = nullptr;
    for (HWND w : made) DestroyWindow(w);
    EXPECT_EQ(MorvelWindowCount(), base) << "every window of the test is gone";
  }
  HWND Make(const char16_t* name, HWND parent = nullptr, DWORD style = WS_CHILD | WS_VISIBLE) {
    HWND w = CreateWindowExW(0, u"TestWindow", name, parent != nullptr ? style : style & ~WS_CHILD,
                             0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
    if (parent == nullptr) made.push_back(w);
    return w;
  }
  // Delivers every posted message, as a turn of the host's event loop does.
  int Pump() {
    int delivered = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
      DispatchMessageW(&msg);
      ++delivered;
    }
    return delivered;
  }

  size_t base = 0;
  std::vector<HWND> made;
};

TEST_F(WindowSystem, ChildrenKeepTheirOrderAndGoBeforeTheirParent) {
  HWND root = Make(u"root");
  HWND a = Make(u"a", root);
  HWND b = Make(u"b", root);
  HWND a1 = Make(u"a1", a);
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(GetWindow(root, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetParent(a1), a);
  EXPECT_TRUE(IsChild(root, a1));
  EXPECT_EQ(SetParent(root, a1), nullptr) << "a window cannot go below itself";
  EXPECT_EQ(SetParent(a, b), root);
  EXPECT_EQ(GetWindow(root, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_CHILD), a);

  gLog.clear();
  EXPECT_TRUE(DestroyWindow(root));
  made.clear();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a1:2", "a1:130", "a:2", "a:130", "b:2", "b:130",
                                            "root:2", "root:130"}));
  for (HWND w : {root, a, b, a1}) EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowSystem, TextBoundsVisibilityAndEnabledState) {
  HWND root = Make(u"root", nullptr, WS_VISIBLE);
  HWND child = Make(u"child", root);
  EXPECT_TRUE(SetWindowTextW(child, u"OK"));
  char16_t text[8];
  EXPECT_EQ(GetWindowTextW(child, text, 8), 2);
  EXPECT_EQ(std::u16string(text), u"OK");
  EXPECT_EQ(GetWindowTextW(child, text, 2), 1) << "cut to the buffer, terminated";
  EXPECT_TRUE(MoveWindow(root, 10, 20, 300, 200, 1));
  EXPECT_TRUE(MoveWindow(child, 5, 6, -7, 1 << 30, 1));
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right, 15) << "a negative width is none";
  EXPECT_LT(r.bottom, 1 << 25) << "a huge height is held to what coordinates can carry";
  ShowWindow(root, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child)) << "a child shows only while its parents do";
  ShowWindow(root, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));
  EnableWindow(child, 0);
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(SetFocus(child), nullptr);
  EXPECT_EQ(GetFocus(), child);
  DestroyWindow(child);
  EXPECT_EQ(GetFocus(), nullptr) << "focus goes with its window";
}

TEST_F(WindowSystem, BadHandlesAnswerZeroAndDoNothing) {
  HWND gone = Make(u"gone");
  DestroyWindow(gone);
  made.clear();
  HWND never = reinterpret_cast<HWND>(0x12345);
  for (HWND w : {gone, never, static_cast<HWND>(nullptr)}) {
    EXPECT_EQ(SendMessageW(w, WM_USER, 1, 2), 0);
    EXPECT_FALSE(PostMessageW(w, WM_USER, 1, 2));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_FALSE(SetWindowTextW(w, u"x"));
    EXPECT_FALSE(MoveWindow(w, 0, 0, 1, 1, 0));
    EXPECT_EQ(GetParent(w), nullptr);
    EXPECT_EQ(SetFocus(w), nullptr);
  }
  EXPECT_EQ(
      CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(
      CreateWindowExW(0, u"TestWindow", u"", WS_CHILD, 0, 0, 1, 1, gone, nullptr, nullptr, nullptr),
      nullptr)
      << "a child of a window that is gone";
}

TEST_F(WindowSystem, PostedMessagesWaitForTheLoopAndGoWithTheirWindow) {
  HWND a = Make(u"a");
  HWND b = Make(u"b");
  gLog.clear();
  EXPECT_TRUE(PostMessageW(a, WM_USER + 1, 0, 0));
  EXPECT_TRUE(PostMessageW(b, WM_USER + 2, 0, 0));
  EXPECT_TRUE(PostMessageW(a, WM_USER + 3, 0, 0));
  EXPECT_TRUE(gLog.empty()) << "nothing before the loop turns";
  DestroyWindow(b);
  gLog.clear();
  EXPECT_EQ(Pump(), 2) << "the message to the destroyed window is dropped";
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:1025", "a:1027"}));
}

TEST_F(WindowSystem, AThrowingProcedureAnswersZeroAndIsReported) {
  HWND a = Make(u"a");
  gAction = [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER) throw std::runtime_error("panel gone");
    return 0;
  };
  EXPECT_EQ(SendMessageW(a, WM_USER, 0, 0), 0);
  PostMessageW(a, WM_USER, 0, 0);
  Pump();
  EXPECT_EQ(gErrors, (std::vector<std::string>{"1024 panel gone", "1024 panel gone"}));
  EXPECT_TRUE(IsWindow(a)) << "the window stays usable";
}

TEST_F(WindowSystem, AWindowDestroyedWhileItHandlesAMessageAndReentrantSends) {
  HWND a = Make(u"a");
  HWND b = Make(u"b", a);
  int depth = 0;
  gAction = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg == WM_USER + 5 && wParam < 3) {
      ++depth;
      return SendMessageW(hwnd, WM_USER + 5, wParam + 1, 0) + 1;
    }
    if (msg == WM_USER + 6) {
      DestroyWindow(hwnd);
      return SendMessageW(hwnd, WM_USER, 0, 0) + 7;
    }
    return 0;
  };
  EXPECT_EQ(SendMessageW(b, WM_USER + 5, 0, 0), 3) << "sends nest inside a procedure";
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(SendMessageW(a, WM_USER + 6, 0, 0), 7)
      << "the procedure finishes; messages to its window answer 0 from then on";
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
  made.clear();
}

TEST_F(WindowSystem, DialogsCentreOnTheNearestMonitor) {
  const RECT monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1200}};
  MorvelSetMonitors(monitors, 2);
  HWND a = Make(u"a", nullptr, WS_VISIBLE);
  MoveWindow(a, 2500, 100, 200, 100, 1);
  MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(a, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcMonitor.left, 1920);
  EXPECT_EQ(info.dwFlags, 0u);
  MoveWindow(a, -5000, 100, 200, 100, 1);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(a, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcMonitor.left, 0);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  const RECT one[] = {{0, 0, 1920, 1080}};
  MorvelSetMonitors(one, 1);
}

}  // namespace
