// The host's windows and event loop as a plug-in meets them: the main window, rack slots and
// docking panels behind their holders, window messages delivered a bounded number per turn,
// handlers that go while the host calls them, modal forms, help, shortcuts and the shell.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/TextScreen.h"
#include "hosted/HostFixture.h"
#include "sdk/Clock.h"
#include "sdk/ExternalForms.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"

namespace morvel::testing {
namespace {

using HostScreen = HostFixture;

HWND AsWindow(const Variant& v) {
  // A window handle travels through host calls as a 64-bit integer and is turned back through
  // intptr_t.
  return reinterpret_cast<HWND>(static_cast<intptr_t>(v.AsInt64()));
}

RECT BoundsIn(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  RECT p{};
  GetWindowRect(GetParent(window), &p);
  // The bounds are relative to the parent's top-left corner. A failed GetWindowRect leaves the
  // zeroed rectangle in place.
  return RECT{r.left - p.left, r.top - p.top, r.right - p.left, r.bottom - p.top};
}

std::vector<LONG> Box(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TEST_F(HostScreen, TheMainWindowHoldsTheRackItsSlotsAndTheDockingPanels) {
  const HWND main = host->Windows().MainWindow();
  const DispatchPtr api = Call(host->Client(), dispid::client::GetClientAPI).AsObject();
  EXPECT_EQ(AsWindow(Call(api, dispid::clientapi::GetMainWindowHandle)), main);
  EXPECT_EQ(GetActiveWindow(), main) << "dialogs centre on it";
  // The dialog owner is a holder whose handle is the main window, and a dialog handle set through
  // it lands in the host's state.
  const DispatchPtr owner = host::DispatchOf(host->Windows().DialogOwner());
  EXPECT_TRUE(SupportsService(owner.Get(), "externalformholder"));
  EXPECT_EQ(AsWindow(Call(owner, dispid::holder::GetHandle)), main);
  Call(owner, dispid::holder::SetDialogHandle, int64_t{0x1234});
  EXPECT_EQ(State().DialogHandle, 0x1234);

  host->Windows().SetRackSlots(3);
  std::vector<DispatchPtr> slots;
  for (size_t i = 0; i < 3; ++i) {
    slots.push_back(host::DispatchOf(host->Windows().RackSlot(i)));
    const HWND slot = AsWindow(Call(slots[i], dispid::holder::GetHandle));
    EXPECT_EQ(GetParent(slot), host->Windows().Rack());
    // Slots stack down the rack, each 724 wide and 120 high, so slot 2 sits at y 240.
    EXPECT_EQ(Box(BoundsIn(slot)), (std::vector<LONG>{0, static_cast<LONG>(i) * 120, 724, 120}));
  }
  // The rack's first child is followed by slot 1, so the child chain follows slot order.
  EXPECT_EQ(GetWindow(GetWindow(host->Windows().Rack(), GW_CHILD), GW_HWNDNEXT),
            AsWindow(Call(slots[1], dispid::holder::GetHandle)))
      << "slots in chain order";
  // With one slot left, slot 2's holder answers handle 0 and RackSlot(2) gives null.
  host->Windows().SetRackSlots(1);
  EXPECT_EQ(Call(slots[2], dispid::holder::GetHandle).AsInt64(), 0)
      << "a slot beyond the chain has no window, though the plug-in still holds it";
  EXPECT_EQ(host->Windows().RackSlot(2), nullptr);

  const DispatchPtr gui = Call(host->Client(), dispid::client::GetGUIManager).AsObject();
  // Panel names match without regard to case. A panel never shown reports "0,0", and the first
  // show gives it 320 by 480.
  EXPECT_EQ(Call(gui, dispid::gui::GetPanelSize, "Pins").AsText(), "0,0") << "never named";
  Call(gui, dispid::gui::ShowPanel, "Pins", true);
  EXPECT_EQ(Call(gui, dispid::gui::GetPanelSize, "PINS").AsText(), "320,480");
  const HWND pins = host->Windows().FindPanel("pins")->Window();
  EXPECT_EQ(GetParent(pins), main);
  EXPECT_TRUE(IsWindowVisible(pins));
  // The panel docks at the right of a 1920 by 1080 area and the rack takes what is left. Width 400
  // puts the panel at x 1520 and narrows the rack to 1520. Negative sizes clamp to 0, leaving an
  // empty panel at x 1920. Oversized values clamp to 1920 by 1080, so the panel covers everything
  // and the rack has no width.
  const struct {
    int32_t width, height;
    const char* size;
    std::vector<LONG> panel, rack;
  } sizes[] = {
      {400, 300, "400,300", {1520, 0, 400, 300}, {0, 0, 1520, 1080}},
      {-5, -1, "0,0", {1920, 0, 0, 0}, {0, 0, 1920, 1080}},
      {1 << 30, 1 << 30, "1920,1080", {0, 0, 1920, 1080}, {0, 0, 0, 1080}},
  };
  for (const auto& s : sizes) {
    Call(gui, dispid::gui::SetPanelSize, "Pins", s.width, s.height);
    EXPECT_EQ(Call(gui, dispid::gui::GetPanelSize, "Pins").AsText(), s.size);
    EXPECT_EQ(Box(BoundsIn(pins)), s.panel) << s.size;
    EXPECT_EQ(Box(BoundsIn(host->Windows().Rack())), s.rack) << s.size;
  }
  Call(gui, dispid::gui::SetPanelSize, "Pins", 300, 200);
  // Output keeps the default 320 by 480. It sits at x 1600, which is 1920 - 320, and at y 200,
  // just below the 200-high Pins.
  Call(gui, dispid::gui::ShowPanel, "Output", true);
  EXPECT_EQ(Box(BoundsIn(host->Windows().FindPanel("Output")->Window())),
            (std::vector<LONG>{1600, 200, 320, 480}))
      << "the second panel docks below the first";
  Call(gui, dispid::gui::ShowPanel, "Pins", false);
  Call(gui, dispid::gui::ShowPanel, "Output", false);
  EXPECT_FALSE(IsWindowVisible(pins));
  // With both panels hidden, the rack has the whole area again. An empty panel name is refused.
  EXPECT_EQ(Box(BoundsIn(host->Windows().Rack())), (std::vector<LONG>{0, 0, 1920, 1080}));
  EXPECT_THROW(Call(gui, dispid::gui::ShowPanel, "", true), OleError);

  // A person closing a panel hides it; the host's own windows stay.
  Call(gui, dispid::gui::ShowPanel, "Pins", true);
  // WM_CLOSE hides a panel but keeps its window. The main window stays visible after WM_CLOSE.
  SendMessageW(pins, WM_CLOSE, 0, 0);
  SendMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(pins));
  EXPECT_FALSE(IsWindowVisible(pins));
  EXPECT_TRUE(IsWindowVisible(main));
}

// A window of the test that posts itself another message for every one it gets, or fails.
int gDelivered = 0;
// Every WM_USER posts another, so the queue always holds one more, and WM_USER + 1 throws out of
// the window procedure.
LRESULT ReposterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    ++gDelivered;
    PostMessageW(hwnd, WM_USER, 0, 0);
    return 0;
  }
  if (msg == WM_USER + 1) throw std::runtime_error("the panel has no rows");
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(HostScreen, ATurnDeliversTheWindowMessagesThatWaitedAndReportsFailingWindows) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReposterProc;
  wc.lpszClassName = u"Reposter";
  RegisterClassW(&wc);
  const HWND window =
      CreateWindowExW(0, u"Reposter", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  gDelivered = 0;
  int work = 0;
  PostMessageW(window, WM_USER, 0, 0);
  PostMessageW(window, WM_USER + 1, 0, 0);
  host->Post([&] { ++work; });
  // One turn delivers what was queued before it began: the first WM_USER, the throwing WM_USER + 1
  // and the posted work. The message reposted meanwhile waits. The throw becomes a host message
  // naming the window class and the number 0x0401, which is WM_USER + 1.
  EXPECT_TRUE(host->ProcessMessages());
  EXPECT_EQ(work, 1);
  EXPECT_EQ(gDelivered, 1) << "the message posted meanwhile waits for the next turn";
  ASSERT_EQ(State().Messages.size(), 1u);
  EXPECT_EQ(State().Messages[0].Text,
            "A window of class Reposter failed on message 0x0401: the panel has no rows");
  EXPECT_TRUE(host->ProcessMessages());
  EXPECT_EQ(gDelivered, 2) << "the loop went on after the failure";
  DestroyWindow(window);
  // With the window gone, its pending repost is dropped and the turn reports false.
  EXPECT_FALSE(host->ProcessMessages()) << "the message to the window that went is dropped";
  EXPECT_EQ(gDelivered, 2);
}

// The host's clock while it lives, moved on by the test.
class TStepClock : public TClock {
 public:
  TStepClock() { SetClockForTesting(this); }
  ~TStepClock() override { SetClockForTesting(nullptr); }
  TStepClock(const TStepClock&) = delete;
  TStepClock& operator=(const TStepClock&) = delete;
  uint64_t TickCount() override { return Now; }
  void Yield() override { ++Now; }
  uint64_t Now = 1000;
};

TEST_F(HostScreen, HandlersThatGoOrUnregisterOthersWhileTheHostCallsThemAreSafe) {
  TStepClock clock;
  std::vector<std::string> calls;
  // The first handler, when called, has the host forget the second and lets go of both and
  // of itself; only the host's own reference keeps the running one alive.
  const DispatchPtr client = host->Client();
  // TNotificationHandler::New registers the handler with the current host: Notify reaches it with
  // no explicit register call, and after Disconnect the host's list is empty. The lambdas capture
  // the pointers by reference, so setting them to null inside drops the test's references while
  // the call is still running.
  ComPtr<TNotificationHandler> first;
  ComPtr<TNotificationHandler> second;
  first = TNotificationHandler::New([&](VARIANT*) {
    calls.push_back("first notified");
    Call(client, dispid::client::UnregisterNotificationHandler, DispatchPtr(second->AsDispatch()));
    second = nullptr;
    first->Disconnect();
    first = nullptr;
    return S_OK;
  });
  second = TNotificationHandler::New([&](VARIANT*) {
    calls.push_back("second notified");
    return S_OK;
  });
  host->Notify(Variant::Int(1));
  // The second notification reaches nobody. During notification 1, the first handler disconnected
  // itself and unregistered the second.
  host->Notify(Variant::Int(2));
  EXPECT_EQ(calls, std::vector<std::string>{"first notified"});
  EXPECT_TRUE(State().NotificationHandlers.empty());

  calls.clear();
  ComPtr<TTimerHandler> fast;
  ComPtr<TTimerHandler> slow;
  const DispatchPtr timers = Call(client, dispid::client::GetTimerManager).AsObject();
  // fast and slow share the 100-tick interval, and fast fires first. It removes slow's timer and
  // its own before slow's turn, so slow never fires and only the 100000-tick timer stays.
  fast = TTimerHandler::New(
      [&](int32_t) {
        calls.push_back("fast");
        Call(timers, dispid::timer::RemoveTimer, static_cast<int32_t>(slow->TimerID()));
        slow = nullptr;
        fast->Disconnect();
        fast = nullptr;
      },
      100, true);
  slow = TTimerHandler::New([&](int32_t) { calls.push_back("slow"); }, 100, true);
  const ComPtr<TTimerHandler> later = TTimerHandler::New([&](int32_t) {}, 100000, true);
  ASSERT_NE(fast->TimerID(), 0u);
  clock.Now += 100;
  EXPECT_TRUE(host->ProcessMessages());
  clock.Now += 100;
  // At tick 1200 nothing is due, because the long timer waits for 101000, so the turn reports
  // false.
  EXPECT_FALSE(host->ProcessMessages());
  EXPECT_EQ(calls, std::vector<std::string>{"fast"});
  ASSERT_EQ(State().Timers.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(State().Timers[0].Id), later->TimerID());
}

TEST_F(HostScreen, ATimerHandlerMadeWithoutAHostHasNoIdentifierAndRemovesNothing) {
  ComPtr<TTimerHandler> hosted = TTimerHandler::New([](int32_t) {}, 1000, true);
  // With no host client set, both this handler and the panel form's own timer get identifier 0.
  // Disconnecting such a handler leaves the host's single hosted timer in place.
  SetHostClientForTesting(nullptr);
  ComPtr<TTimerHandler> hostless = TTimerHandler::New([](int32_t) {}, 1000, true);
  TServerPanelForm form;
  SetHostClientForTesting(host->Client());
  EXPECT_EQ(hostless->TimerID(), 0u);
  EXPECT_EQ(form.TimerHandler()->TimerID(), 0u) << "the panel form's own timer";
  hostless->Disconnect();
  hostless = nullptr;
  ASSERT_EQ(State().Timers.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(State().Timers[0].Id), hosted->TimerID());
}

TEST_F(HostScreen, ModalFormsTurnTheHostsLoopAndEndWhenNothingIsLeftToAnswerThem) {
  TStepClock clock;
  TForm dialog;
  auto* ok = dialog.Add<TButton>();
  ok->ModalResult = mrOk;
  dialog.HandleNeeded();
  // The person's click comes as work of the host's loop, not as a window message.
  host->Post([&] { SendInput(ok->Handle(), R"({"action":"click"})"); });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  // With no work left for the loop, the second ShowModal ends with mrCancel instead of waiting.
  EXPECT_EQ(dialog.ShowModal(), mrCancel) << "nothing left to deliver: the dialog ends";

  // The plug-in's copy of the control library turns the host's loop through the client API
  // once a driver has attached it to the host: a timer fires from its modal loop.
  AttachApplicationToHost();
  int ticks = 0;
  // After attaching, the timer due at tick 1500 fires from within the modal loop. Its first tick
  // clicks OK, and no host messages are left pending afterwards.
  ComPtr<TTimerHandler> timer = TTimerHandler::New(
      [&](int32_t) {
        if (++ticks == 1) SendInput(ok->Handle(), R"({"action":"click"})");
      },
      500, true);
  clock.Now += 500;
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(PumpHostMessages());
  timer->Disconnect();
}

TEST_F(HostScreen, HelpKeywordsOfPrefixesTheHostHandedOutHaveURLs) {
  const DispatchPtr api = Call(host->Client(), dispid::client::GetClientAPI).AsObject();
  // The prefix comes back as given, while an empty prefix or one with a line break gets the empty
  // string. Below, only the prefix handed out here and MorvelHost resolve.
  EXPECT_EQ(Call(api, dispid::clientapi::GetHelpPrefix, "Device_Stratix5").AsText(),
            "Device_Stratix5");
  EXPECT_EQ(Call(api, dispid::clientapi::GetHelpPrefix, "").AsText(), "");
  EXPECT_EQ(Call(api, dispid::clientapi::GetHelpPrefix, "a\nb").AsText(), "");
  // A keyword needs a known prefix, matched without regard to case, then a dot and a non-empty
  // rest free of control characters. The URL keeps the caller's spelling and percent-encodes
  // space, ampersand, slash and each byte of non-ASCII text.
  const std::string base = host::kHelpBaseURL;
  const struct {
    const char* keyword;
    std::string url;
  } cases[] = {
      {"Device_Stratix5.Dlg.FPGAOptions.ButtonOK",
       base + "Device_Stratix5.Dlg.FPGAOptions.ButtonOK"},
      {"DEVICE_STRATIX5.Dlg.x", base + "DEVICE_STRATIX5.Dlg.x"},
      {"Device_Stratix5.Dlg.Pins & Nets/\xC3\xA9",
       base + "Device_Stratix5.Dlg.Pins%20%26%20Nets%2F%C3%A9"},
      {"MorvelHost.Rack", base + "MorvelHost.Rack"},
      {"Device_Stratix5", ""},
      {"Device_Stratix5.", ""},
      {"Device_Stratix6.Dlg.x", ""},
      {"Other.Dlg.x", ""},
      {"Device_Stratix5.Dlg.\x1b[2J", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(api, dispid::clientapi::LookupHelpKeyword, c.keyword).AsText(), c.url)
        << c.keyword;
    EXPECT_EQ(Call(api, dispid::clientapi::HelpKeywordExists, c.keyword).AsBool(), !c.url.empty());
  }
  // A keyword over two thousand characters long gets no URL.
  EXPECT_EQ(
      Call(api, dispid::clientapi::LookupHelpKeyword, "Device_Stratix5." + std::string(2000, 'x'))
          .AsText(),
      "");

  ::testing::internal::CaptureStderr();
  // Opening logs "[open] " and the URL to stderr with control characters escaped as \x1B, while
  // ShellOpens records the raw text. The print verb is neither logged nor recorded.
  Call(api, dispid::clientapi::ShowHelpKeyword, "MorvelHost.Rack");
  ShellExecuteW(nullptr, u"open", u"https://example.invalid/\x1b[2J", nullptr, nullptr, 1);
  ShellExecuteW(nullptr, u"print", u"/tmp/report.txt", nullptr, nullptr, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[open] " + base + "MorvelHost.Rack\n[open] https://example.invalid/\\x1B[2J\n");
  EXPECT_EQ(State().ShellOpens, (std::vector<std::string>{base + "MorvelHost.Rack",
                                                          "https://example.invalid/\x1b[2J"}));
}

TEST_F(HostScreen, TheHostTakesTheShortcutKeysItKnows) {
  const DispatchPtr gui = Call(host->Client(), dispid::client::GetGUIManager).AsObject();
  const struct {
    int32_t key;
    bool alt, ctrl, shift;
    bool taken;
  } cases[] = {
      {0x74, false, false, false, true},     {'R', false, true, false, true},
      {'S', false, true, false, true},       {'R', false, false, false, false},
      {0x74, false, true, false, false},     {'S', false, true, true, false},
      {'R', true, true, false, false},       {-1, false, false, false, false},
      {0x10074, false, false, false, false},
  };
  // The host takes 0x74 with no modifier, Ctrl+R and Ctrl+S. Each variant shown with an extra or
  // missing modifier is refused. 0x10074 is refused although its low bits are 0x74, so the key is
  // compared whole.
  for (const auto& c : cases)
    EXPECT_EQ(Call(gui, dispid::gui::HandleShortcut, c.key, c.alt, c.ctrl, c.shift).AsBool(),
              c.taken)
        << c.key << (c.ctrl ? " ctrl" : "") << (c.shift ? " shift" : "");
  // Only taken keys are recorded, three of them, in the order of the cases.
  ASSERT_EQ(State().Shortcuts.size(), 3u);
  EXPECT_EQ(State().Shortcuts[1].Keys, "Ctrl+R");
  EXPECT_EQ(State().Shortcuts[1].Command, "Run Build Flow");
  Call(gui, dispid::gui::UpdateShortcuts);
  EXPECT_EQ(State().ShortcutUpdates, 1);

  // A key on a form of the plug-in reaches the host's shortcut handler, which is then told to
  // update.
  TServerPanelForm form;
  form.Show();
  // Key 82 is 'R', so Ctrl+R on the plug-in's form is taken and followed by an update. The bare
  // key 81 is not taken and brings no update.
  EXPECT_TRUE(SendInput(form.Handle(), R"({"action":"key","key":82,"shift":["ctrl"]})"));
  EXPECT_TRUE(SendInput(form.Handle(), R"({"action":"key","key":81})"));
  EXPECT_EQ(State().Shortcuts.size(), 4u);
  EXPECT_EQ(State().ShortcutUpdates, 2) << "only a key the host took";
}

TEST_F(HostScreen, TheHostShutsDownAtOnceAndSaysSoAfterwards) {
  const DispatchPtr api = Call(host->Client(), dispid::client::GetClientAPI).AsObject();
  EXPECT_FALSE(Call(api, dispid::clientapi::IsShuttingDown).AsBool());
  const size_t before = MorvelWindowCount();
  bool shuttingDownSeen = false;
  bool panelThere = false;
  auto* form = new TServerPanelForm;
  ComPtr<TServerPanelView> view(new TServerPanelView("Pins", form));
  Call(host->Client(), dispid::client::AddServerView, DispatchPtr(view->AsDispatch()));
  // Once the view is added to the host, the test drops its own reference to it.
  view = nullptr;
  const HWND panel = host->Windows().FindPanel("Pins")->Window();
  // Records whether the host already reports shutting down, and whether the panel window still
  // exists, at the moment the form goes.
  form->OnDestroy = [&](TControl*) {
    shuttingDownSeen = Call(api, dispid::clientapi::IsShuttingDown).AsBool();
    panelThere = IsWindow(panel) != 0;
  };
  EXPECT_GT(MorvelWindowCount(), before);
  // StopHost destroys the form at once, during shutdown and before the host's windows. It leaves
  // no delayed destroys or posted messages. Afterwards the client API still answers: it reports
  // shutdown and refuses to process messages.
  StopHost();
  EXPECT_TRUE(shuttingDownSeen);
  EXPECT_TRUE(panelThere) << "the form went first, at once, before the host's windows";
  EXPECT_EQ(TDelayedDestroyer::Pending(), 0u);
  EXPECT_EQ(MorvelPostedMessageCount(), 0u);
  EXPECT_TRUE(Call(api, dispid::clientapi::IsShuttingDown).AsBool()) << "a host that has gone";
  EXPECT_FALSE(Call(api, dispid::clientapi::ProcessMessages).AsBool());
  StartHost();
}

}  // namespace
}  // namespace morvel::testing
