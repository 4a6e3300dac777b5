// A plug-in's panel view on the host's screen, end to end: added to the client, docked in a
// docking panel, sized, shown on the text screen, detached and released, its form destroyed on
// a later turn of the host's loop; and what goes wrong on the way: foreign holders, bad sizes,
// forms without windows, a form that goes while it handles a message, re-entrant calls.
#include <gtest/gtest.h>

#include "core/TextScreen.h"
#include "hosted/HostFixture.h"
#include "hosted/TestPanelForm.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"

namespace morvel::testing {
namespace {

namespace ef = dispid::externalform;

class ServerViews : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    client = host->Client();
    gui = Call(client, dispid::client::GetGUIManager).AsObject();
  }

  // A view the host holds alone once added, as a plug-in hands it over.
  DispatchPtr NewView(const std::string& name, TTestPanelForm* form) {
    ComPtr<TServerPanelView> view(new TServerPanelView(name, form));
    return DispatchPtr(view->AsDispatch());
  }

  static HWND Handle(const DispatchPtr& view) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(Call(view, ef::GetHandle).AsInt64()));
  }

  static std::vector<int32_t> Bounds(const DispatchPtr& view) {
    Variant l, t, w, h;
    Call(view, ef::GetBounds, ByRef{&l}, ByRef{&t}, ByRef{&w}, ByRef{&h});
    return {l.AsInt(), t.AsInt(), w.AsInt(), h.AsInt()};
  }

  HWND PanelWindow(const std::string& name) { return host->Windows().FindPanel(name)->Window(); }

  DispatchPtr client;
  DispatchPtr gui;
};

TEST_F(ServerViews, APanelViewIsDockedSizedShownDetachedAndItsFormGoesOnALaterTurn) {
  bool destroyed = false;
  auto* form = new TTestPanelForm(&destroyed);
  DispatchPtr view = NewView("Test Panel", form);
  const size_t windows = MorvelWindowCount();
  EXPECT_EQ(Handle(view), nullptr) << "a form whose window was never made";
  EXPECT_EQ(MorvelWindowCount(), windows) << "asking made none";

  Call(client, dispid::client::AddServerView, view);
  EXPECT_EQ(Call(client, dispid::client::GetServerView, "TEST PANEL").AsObject(), view);
  EXPECT_FALSE(Call(client, dispid::client::GetServerView, "Other").AsObject());
  const HWND panel = PanelWindow("Test Panel");
  EXPECT_EQ(form->ParentWindow(), panel);
  EXPECT_EQ(GetParent(Handle(view)), panel);
  EXPECT_TRUE(IsWindowVisible(Handle(view)));
  EXPECT_EQ(Bounds(view), (std::vector<int32_t>{0, 0, 320, 480})) << "the panel's client area";

  Call(gui, dispid::gui::SetPanelSize, "Test Panel", 360, 240);
  EXPECT_EQ(Bounds(view), (std::vector<int32_t>{0, 0, 360, 240})) << "follows its panel";
  Call(view, ef::SetBounds, 4, 6, 200, 100);
  EXPECT_EQ(Bounds(view), (std::vector<int32_t>{4, 6, 200, 100}));
  RECT r{};
  GetClientRect(Handle(view), &r);
  EXPECT_EQ(r.right, 200);

  form->Control<TEdit>("EditName")->SetFocus();
  const std::string screen = host::TextScreen(host->Windows().MainWindow());
  EXPECT_NE(
      screen.find("  TDockingPanel Test Panel \"Test Panel\"\n"
                  "    TTestPanelForm TestPanel \"Test Panel\"\n"
                  "      TInstrumentBackgroundPanel Background\n"
                  "        title \"Device\", JTAG 1, port 2, core \"Core\"\n"
                  "        TInstrumentButton ButtonReset \"Reset\"\n"
                  "        TInstrumentCheckBox LampProgrammed \"Programmed\" [disabled, lit]\n"
                  "        TInstrumentButton \"More\"\n"
                  "      TEdit EditName [focused]\n"
                  "        text \"counter\"\n"
                  "      TComboBox ComboSpeed \"Fast\"\n"
                  "        item \"Slow\"\n"
                  "        item \"Fast\" (selected)\n"),
      std::string::npos)
      << screen;

  // The form's caption becomes the panel's, and the holder hears of it.
  form->SetCaption("Test Panel (live)");
  char16_t text[64] = {};
  GetWindowTextW(panel, text, 64);
  EXPECT_EQ(std::u16string(text), u"Test Panel (live)");
  EXPECT_EQ(host->Windows().FindPanel("Test Panel")->CaptionChanges(), 1);

  // A null holder hides the form and takes it out of the panel.
  Call(view, ef::SetParentWindow, DispatchPtr());
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->ParentWindow(), nullptr);
  EXPECT_EQ(Handle(view), nullptr);

  Call(client, dispid::client::RemoveServerView, view);
  EXPECT_FALSE(Call(client, dispid::client::GetServerView, "Test Panel").AsObject());
  EXPECT_FALSE(IsWindowVisible(panel)) << "an empty panel hides";
  view = nullptr;
  EXPECT_FALSE(destroyed) << "not before the loop turns";
  host->ProcessMessages();
  EXPECT_TRUE(destroyed);
}

TEST_F(ServerViews, AViewReleasedWhileAttachedTakesItsFormAndWindowOnALaterTurn) {
  bool destroyed = false;
  DispatchPtr view = NewView("Instrument", new TTestPanelForm(&destroyed));
  host->Windows().SetRackSlots(1);
  const HWND slot = host->Windows().RackSlot(0)->Window();
  Call(view, ef::SetParentWindow, host::DispatchOf(host->Windows().RackSlot(0)));
  Call(view, ef::AttachToParent);
  const HWND window = Handle(view);
  EXPECT_EQ(GetParent(window), slot);
  view = nullptr;
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(IsWindow(window)) << "the form's window waits for its release message";
  host->ProcessMessages();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(IsWindow(slot));
}

TEST_F(ServerViews, BadHoldersViewsAndSizesAreRefusedOrHeldAndLeaveTheViewUsable) {
  auto* form = new TTestPanelForm;
  const DispatchPtr view = NewView("Pins", form);

  // An object that is no holder: attaching fails, and the form stays out of every window.
  Call(view, ef::SetParentWindow, gui);
  EXPECT_THROW(Call(view, ef::AttachToParent), OleError);
  EXPECT_EQ(form->ParentWindow(), nullptr);
  EXPECT_FALSE(form->Visible());
  const DispatchPtr slot = [&] {
    host->Windows().SetRackSlots(1);
    return host::DispatchOf(host->Windows().RackSlot(0));
  }();
  Call(view, ef::SetParentWindow, slot);
  Call(view, ef::AttachToParent);
  EXPECT_EQ(GetParent(Handle(view)), host->Windows().RackSlot(0)->Window());

  const struct {
    int32_t left, top, width, height;
    std::vector<int32_t> bounds;
  } sizes[] = {
      {-10, -20, -30, -40, {-10, -20, 0, 0}},
      {0, 0, 1 << 30, INT32_MAX, {0, 0, 1 << 24, 1 << 24}},
      {INT32_MIN, 7, 10, 10, {-(1 << 24), 7, 10, 10}},
      {1, 2, 3, 4, {1, 2, 3, 4}},
  };
  for (const auto& s : sizes) {
    Call(view, ef::SetBounds, s.left, s.top, s.width, s.height);
    EXPECT_EQ(Bounds(view), s.bounds) << s.width;
  }

  // The client takes only server views with a name of their own.
  EXPECT_THROW(Call(client, dispid::client::AddServerView, DispatchPtr()), OleError);
  EXPECT_THROW(Call(client, dispid::client::AddServerView, gui), OleError);
  Call(client, dispid::client::AddServerView, view);
  Call(client, dispid::client::AddServerView, view);
  EXPECT_EQ(State().ServerViews.size(), 1u) << "the same view twice is one";
  const DispatchPtr twin = NewView("PINS", new TTestPanelForm);
  EXPECT_THROW(Call(client, dispid::client::AddServerView, twin), OleError);
  Call(client, dispid::client::RemoveServerView, twin);  // never added: nothing happens
  Call(client, dispid::client::RemoveServerView, DispatchPtr());
  EXPECT_EQ(Call(client, dispid::client::GetServerView, "Pins").AsObject(), view);

  // A view without a form answers every operation with nothing, and docks as an empty panel.
  const DispatchPtr empty = NewView("Empty", nullptr);
  Call(client, dispid::client::AddServerView, empty);
  for (const DISPID op : {ef::AttachToParent, ef::DetachFromParent, ef::Show, ef::Hide,
                          ef::SetFocus, ef::FocusFirstControl})
    EXPECT_NO_THROW(Call(empty, op)) << op;
  EXPECT_EQ(Handle(empty), nullptr);
  EXPECT_EQ(Call(empty, ef::GetCaption).AsText(), "");
  EXPECT_TRUE(IsWindowVisible(PanelWindow("Empty")));
  Call(client, dispid::client::RemoveServerView, empty);

  // The form's window destroyed by someone else: the view goes on without one.
  DestroyWindow(Handle(view));
  EXPECT_EQ(Handle(view), nullptr);
  for (const DISPID op : {ef::Show, ef::Hide, ef::SetFocus, ef::FocusFirstControl})
    EXPECT_NO_THROW(Call(view, op)) << op;
  EXPECT_NO_THROW(Call(view, ef::SetBounds, 0, 0, 10, 10));
}

TEST_F(ServerViews, AFormThatRemovesItsOwnViewWhileHandlingAClickGoesOnlyOnALaterTurn) {
  bool destroyed = false;
  auto* form = new TTestPanelForm(&destroyed);
  DispatchPtr view = NewView("Pins", form);
  Call(client, dispid::client::AddServerView, view);
  const HWND formWindow = Handle(view);
  const HWND button = form->Control("ButtonReset")->Handle();
  // The click handler calls the host back, which detaches the form: the window handling the
  // click goes while it handles it.
  form->OnReset = [&] {
    Call(client, dispid::client::RemoveServerView, view);
    view = nullptr;
    EXPECT_FALSE(destroyed);
    EXPECT_FALSE(IsWindow(button));
  };
  EXPECT_TRUE(SendInput(button, R"({"action":"click"})"));
  EXPECT_EQ(form->Resets, 1) << "the handler finished on a live form";
  EXPECT_FALSE(IsWindow(formWindow));
  EXPECT_EQ(SendMessageW(button, BM_CLICK, 0, 0), 0) << "a window that went answers 0";
  EXPECT_FALSE(destroyed);
  host->ProcessMessages();
  EXPECT_TRUE(destroyed);

  // The panel form asks its holder to paint its background from inside its own handling: the
  // host's window answers.
  auto* second = new TTestPanelForm;
  DispatchPtr other = NewView("Other", second);
  Call(client, dispid::client::AddServerView, other);
  EXPECT_EQ(SendMessageW(Handle(other), WM_ERASEBKGND, 0, 0), 1);
  Call(client, dispid::client::RemoveServerView, other);
}

TEST_F(ServerViews, ASizeableDialogResourceShowsADialogBorderAndAThickFrameOnTheActiveMonitor) {
  host->SetMonitors({RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3840, 1200}});
  // The active window is on the second monitor: the dialog centres there.
  const HWND main = host->Windows().MainWindow();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Elsewhere";
  RegisterClassW(&wc);
  const HWND other = CreateWindowExW(0, u"Elsewhere", u"", WS_VISIBLE, 2000, 100, 200, 100, nullptr,
                                     nullptr, nullptr, nullptr);
  SetActiveWindow(other);
  TServerDialog dialog;
  LoadFormResource(dialog, TFormResource{"Options", 400, 300, bsSizeable, {}, {}});
  dialog.Loaded();
  EXPECT_TRUE(dialog.FSizeableDialog);
  EXPECT_EQ(dialog.BorderStyle, bsDialog);
  EXPECT_EQ((std::vector<int32_t>{dialog.Left(), dialog.Top(), dialog.Width(), dialog.Height()}),
            (std::vector<int32_t>{2680, 450, 400, 300}));
  dialog.Show();
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog.Handle(), GWL_STYLE));
  EXPECT_EQ(style & (WS_DLGFRAME | WS_THICKFRAME), DWORD{WS_DLGFRAME | WS_THICKFRAME});
  EXPECT_NE(GetWindowLongPtrW(dialog.Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  EXPECT_EQ(GetWindow(dialog.Handle(), GW_OWNER), main) << "owned by the host's main window";
  EXPECT_EQ(dialog.ShowModal(), mrCancel) << "nobody at the screen answers it";
  dialog.DestroyHandle();
  DestroyWindow(other);
  host->ProcessMessages();
  EXPECT_EQ(GetActiveWindow(), main) << "the main window is active again";
  host->SetMonitors({RECT{0, 0, 1920, 1080}});
}

TEST_F(ServerViews, F1AsksTheHostsHelpWithTheControlsPathAndAnUnnamedControlsClass) {
  auto* form = new TTestPanelForm;
  DispatchPtr view = NewView("Pins", form);
  Call(client, dispid::client::AddServerView, view);
  // The prefix is the stem of the module that holds the plug-in code: here, the test program.
  const std::string stem = std::filesystem::read_symlink("/proc/self/exe").stem().string();
  TControl* unnamed = form->Control("Background")->Children()[2];
  ASSERT_TRUE(unnamed->Name.empty());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(SendInput(unnamed->Handle(), R"({"action":"key","key":112})"));
  EXPECT_TRUE(SendInput(form->Control("ButtonReset")->Handle(),
                        R"({"action":"key","key":112,"shift":["shift"]})"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(State().ShellOpens,
            std::vector<std::string>{host::kHelpBaseURL + stem +
                                     ".Dlg.TestPanel.Background.InstrumentButton"});
  EXPECT_TRUE(State().Shortcuts.empty()) << "Shift+F1 is offered as a shortcut the host lacks";
  Call(client, dispid::client::RemoveServerView, view);
}

}  // namespace
}  // namespace morvel::testing
