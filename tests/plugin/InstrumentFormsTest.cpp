// Instrument forms and views as the host drives them through automation: caption, preferred
// bounds, project details, mouse presses passed to the rack, the background panel's core
// information, guarded register access, failures returned as codes, and notifications that
// never reach a view that has gone.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/gui/InstrumentForms.h"
#include "sdk/FormResource.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/InstrumentControls.h"
#include "support/ScriptedObject.h"

namespace morvel::testing {
namespace {

namespace iv = dispid::instrumentview;

// A rack form of the tests: the background panel alone, 97 high in a form of 129.
class TTestRackForm : public TRackInstrumentForm {
 public:
  // Loads a 724 by 129 form whose first child is a plain panel and whose second is the 97-high
  // background panel aligned to the top. GetMainPanel therefore has to skip a child to find the
  // background panel. APreferred is the value GetPreferredHeight answers.
  explicit TTestRackForm(DispatchPtr ADevice, int32_t APreferred = 129)
      : TRackInstrumentForm(std::move(ADevice)), FPreferred(APreferred) {
    static const TFormResource kResource{
        "Rack",
        724,
        129,
        bsNone,
        {},
        {{"TPanel", "Other", "", "", 0, 0, 10, 10},
         {"TInstrumentBackgroundPanel", "Panel_Main", "", "", 0, 0, 724, 97, alTop}}};
    LoadFormResource(*this, kResource);
    Loaded();
  }
  int32_t GetPreferredHeight() override { return FPreferred; }
  // Presses on the main panel go to whatever mouse handler the base class hands in here.
  void SetMouseHandler(TMouseEvent AnEvent) override { GetMainPanel()->OnMouseDown = AnEvent; }
  void SetProjectDetails(const std::string& APath, const std::string& ATarget) override {
    // The path "throw" makes the form raise, so the view's failure path can be tested.
    if (APath == "throw") throw std::runtime_error("the form refused");
    Details = APath + "|" + ATarget;
  }
  void ReceiveNotification(const DispatchPtr& ANotification) override {
    // Every delivery is kept, so a test can count notifications from the host's handler and from
    // the view.
    Notifications.push_back(ANotification);
  }
  std::string Details;
  std::vector<DispatchPtr> Notifications;

 private:
  int32_t FPreferred;
};

// Records the messages its window receives.
std::vector<std::vector<int64_t>> gHolderMessages;
LRESULT HolderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
    gHolderMessages.push_back(
        {static_cast<int64_t>(msg), static_cast<int64_t>(wParam), static_cast<int64_t>(lParam)});
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class InstrumentForms : public ::testing::Test {
 protected:
  // The device answers its JTAG index from index and its channel from channel, which stays null
  // until a test sets one. It offers a processor register only for number 3; that register reads
  // 0x5A and records every value written.
  void SetUp() override {
    device->On[dispid::device::GetJTagDeviceIndex] = [this](auto&) { return Variant::Int(index); };
    device->On[dispid::device::GetDeviceName] = [](auto&) {
      return Variant::Text("5SGXEA7N2F45C2N");
    };
    device->On[dispid::device::GetJTagChannel] = [this](auto&) {
      return Variant::Object(channel.Get());
    };
    device->On[dispid::device::GetProcessorRegister] = [this](const std::vector<Variant>& a) {
      return Variant::Object(a[0].AsInt() == 3 ? reg.Get() : nullptr);
    };
    reg->On[dispid::processorregister::GetValue] = [](auto&) { return Variant::Int(0x5A); };
    reg->On[dispid::processorregister::SetValue] = [this](const std::vector<Variant>& a) {
      written.push_back(a[0].AsInt());
      return Variant();
    };
  }
  void TearDown() override {
    SetHostClientForTesting(nullptr);
    ResetHostCaches();
  }

  DispatchPtr Device() { return DispatchPtr(device.Get()); }

  ComPtr<TScripted> device = Scripted();
  ComPtr<TScripted> reg = Scripted();
  ComPtr<TScripted> channel;
  int32_t index = 0;
  std::vector<int32_t> written;
};

TEST_F(InstrumentForms, TheViewGivesTheCaptionFixedWidthPreferredHeightAndProjectDetails) {
  // The form is built without a device and given one by Display. Display sets the caption from
  // JTAG index 0 and leaves the form hidden and borderless.
  auto* form = new TTestRackForm(nullptr);
  form->Display(Device());
  EXPECT_EQ(form->Caption(), "  JTAG Index: 0");
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->BorderStyle, bsNone);
  const DispatchPtr view(new TRackInstrumentView(form));

  EXPECT_EQ(Call(view, dispid::externalform::GetCaption).AsText(), "  JTAG Index: 0");
  // The client size is changed before the bounds are asked for. The check then shows that the
  // bounds come from the resource's width 724 and the preferred height 129, not from the current
  // size.
  form->SetClientSize(300, 50);
  // The -9 starting values show that each out-parameter is actually written.
  Variant l = Variant::Int(-9), t = Variant::Int(-9), w = Variant::Int(-9), h = Variant::Int(-9);
  Call(view, iv::GetPreferredBounds, ByRef{&l}, ByRef{&t}, ByRef{&w}, ByRef{&h});
  EXPECT_EQ((std::vector<int32_t>{l.AsInt(), t.AsInt(), w.AsInt(), h.AsInt()}),
            (std::vector<int32_t>{0, 0, 724, 129}));

  Call(view, iv::SetProjectDetails, "/p/Counter.PrjFpg", "Stratix");
  EXPECT_EQ(form->Details, "/p/Counter.PrjFpg|Stratix");
  Variant path, target;
  Call(view, iv::GetProjectDetails, ByRef{&path}, ByRef{&target});
  EXPECT_EQ(path.AsText() + "|" + target.AsText(), "/p/Counter.PrjFpg|Stratix");

  // A failure inside reaches the host as a failure code; the view goes on answering.
  EXPECT_THROW(Call(view, iv::SetProjectDetails, "throw", ""), std::exception);
  Call(view, iv::SetBounds, 1, 2, 724, 97);
  EXPECT_EQ(form->Top(), 2);
  // LiveUpdateNet answers false for an empty net.
  EXPECT_FALSE(Call(view, iv::LiveUpdateNet, DispatchPtr(), true).AsBool());
  EXPECT_TRUE(SupportsService(view.Get(), "instrumentview"));
  EXPECT_TRUE(SupportsService(view.Get(), "ExternalForm"));
}

TEST_F(InstrumentForms, LeftAndRightPressesReachTheHoldersWindowWithXAndYAsTheyAre) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HolderProc;
  wc.lpszClassName = u"TestRackSlot";
  RegisterClassW(&wc);
  const HWND slot = CreateWindowExW(0, u"TestRackSlot", u"", 0, 0, 0, 724, 200, nullptr, nullptr,
                                    nullptr, nullptr);
  auto holder = Scripted();
  holder->On[dispid::holder::GetHandle] = [slot](auto&) {
    return Variant::Int64(reinterpret_cast<intptr_t>(slot));
  };
  auto* form = new TTestRackForm(Device());
  const DispatchPtr view(new TRackInstrumentView(form));
  gHolderMessages.clear();
  form->GetMainPanel()->MouseDown(mbRight, 0, 70, 5);  // before the host gave a holder
  Call(view, dispid::externalform::SetParentWindow, DispatchPtr(holder.Get()));
  EXPECT_EQ(form->ParentWindowHolder().Get(), static_cast<IDispatch*>(holder.Get()));

  // Of the presses made here, only the right one on the panel and the left one on the form are
  // expected. The middle press and the press made before SetParentWindow produce no message.
  form->GetMainPanel()->MouseDown(mbRight, 0, 70, 5);
  form->GetMainPanel()->MouseDown(mbMiddle, 0, 1, 1);
  form->MouseDown(mbLeft, ssShift, 700, 120);
  EXPECT_EQ(gHolderMessages, (std::vector<std::vector<int64_t>>{{WM_RBUTTONDOWN, 70, 5},
                                                                {WM_LBUTTONDOWN, 700, 120}}));
  DestroyWindow(slot);
}

TEST_F(InstrumentForms, TheMainPanelShowsJtagNumberPortPositionAndTheDeviceWithoutACore) {
  // With index 2 and no channel, the panel shows JTAG number 2, port -1 and the device name in
  // parentheses.
  index = 2;
  TTestRackForm form(Device());
  form.UpdateCoreInformation();
  TInstrumentBackgroundPanel* panel = form.GetMainPanel();
  ASSERT_NE(panel, nullptr) << "the first background panel among the children";
  EXPECT_EQ(panel->JTAGNumber, 2);
  EXPECT_EQ(panel->PortNumber, -1) << "no channel";
  EXPECT_EQ(panel->CoreName, "(5SGXEA7N2F45C2N )");

  // The host lists two ports; the channel's port is the second, then one it does not list.
  auto client = Scripted();
  auto api = Scripted();
  // There are three port objects while the host lists only two, so the third is a port the channel
  // can report but the host never lists.
  std::vector<ComPtr<TScripted>> ports{Scripted(), Scripted(), Scripted()};
  client->On[dispid::client::GetClientAPI] = [&](auto&) { return Variant::Object(api.Get()); };
  client->AnswersEverything = true;  // no plug-in registry, no modules
  for (const DISPID folder :
       {dispid::clientapi::GetApplicationFolder, dispid::clientapi::GetInstallationFolder,
        dispid::clientapi::GetSystemFolder})
    api->On[folder] = [](auto&) { return Variant::Text("/nonexistent/"); };
  api->On[dispid::clientapi::GetJTagPortCount] = [](auto&) { return Variant::Int(2); };
  api->On[dispid::clientapi::GetJTagPort] = [&](const std::vector<Variant>& a) {
    return Variant::Object(ports[static_cast<size_t>(a[0].AsInt())].Get());
  };
  SetHostClientForTesting(DispatchPtr(client.Get()));
  channel = Scripted();
  // port is read by reference on every call, so changing it between updates changes which port the
  // channel reports.
  size_t port = 1;
  channel->On[dispid::jtag::GetPort] = [&](auto&) { return Variant::Object(ports[port].Get()); };
  // Port 1 is the second one listed, so PortNumber is its index 1. Port 2 lies past the host's
  // count of 2 and gives -1.
  form.UpdateCoreInformation();
  EXPECT_EQ(panel->PortNumber, 1);
  port = 2;
  form.UpdateCoreInformation();
  EXPECT_EQ(panel->PortNumber, -1);
}

TEST_F(InstrumentForms, RegisterAccessNeedsTheDeviceAndAReadInsideAReadAnswersZero) {
  // Without a device, reads answer 0 and writes reach no register.
  TTestRackForm offline(nullptr);
  EXPECT_EQ(offline.GetRegisterValue(3), 0);
  offline.SetRegisterValue(3, 1);
  EXPECT_TRUE(reg->Calls.empty());

  TTestRackForm form(Device());
  EXPECT_EQ(form.GetRegisterValue(3), 0x5A);
  EXPECT_EQ(form.GetRegisterValue(4), 0) << "the device has no register 4";
  int32_t inner = -1;
  // This register read re-enters the form. While the outer read runs, DeviceBusy is set, the
  // nested read answers 0 without reaching the device, and the nested write goes through.
  reg->On[dispid::processorregister::GetValue] = [&](auto&) {
    EXPECT_TRUE(form.DeviceBusy);
    inner = form.GetRegisterValue(3);
    form.SetRegisterValue(3, 9);  // a write does not look at the guard
    return Variant::Int(7);
  };
  // The outer read still returns the device's 7, and DeviceBusy is clear afterwards.
  EXPECT_EQ(form.GetRegisterValue(3), 7);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(written, (std::vector<int32_t>{9}));
  EXPECT_FALSE(form.DeviceBusy);

  reg->On.erase(dispid::processorregister::GetValue);
  EXPECT_THROW(form.GetRegisterValue(3), std::exception);
  EXPECT_FALSE(form.DeviceBusy) << "cleared when the read fails";
}

// Building the view registers a notification handler with the host. Notifications through that
// handler and through the view both reach the form, and releasing the view unregisters the
// handler.
TEST_F(InstrumentForms, NotificationsReachTheFormOnlyWhileTheViewLives) {
  auto client = Scripted();
  DispatchPtr handler;
  client->On[dispid::client::RegisterNotificationHandler] = [&](const std::vector<Variant>& a) {
    handler = a[0].AsObject();
    return Variant();
  };
  client->On[dispid::client::UnregisterNotificationHandler] = [&](auto&) {
    handler = nullptr;
    return Variant();
  };
  // GetClientAPI answers an empty value in this test.
  client->On[dispid::client::GetClientAPI] = [](auto&) { return Variant(); };
  SetHostClientForTesting(DispatchPtr(client.Get()));

  auto* form = new TTestRackForm(Device());
  DispatchPtr view(new TRackInstrumentView(form));
  ASSERT_TRUE(handler) << "registered with the host";
  // kept holds the handler past unregistering, so it can be called after the form is gone.
  DispatchPtr kept = handler;
  const auto notification = Scripted();
  Call(kept, dispid::handler::HandleNotification, DispatchPtr(notification.Get()));
  Call(view, iv::ReceiveNotification, DispatchPtr(notification.Get()));
  ASSERT_EQ(form->Notifications.size(), 2u);
  EXPECT_EQ(form->Notifications[0].Get(), static_cast<IDispatch*>(notification.Get()));

  // The form's own automation face answers for the form while it lives.
  const DispatchPtr face(form->AutomationInterface());
  // While the form lives, HandleTimerEvent with id 1 is answered as an error, not as a
  // disconnection.
  EXPECT_THROW(Call(face, dispid::handler::HandleTimerEvent, 1), std::exception);

  view = nullptr;
  EXPECT_FALSE(handler) << "unregistered when the view went";
  PumpHostMessages();  // the form goes on a later turn
  // After the form is gone, calling the kept handler must not fail.
  Call(kept, dispid::handler::HandleNotification, DispatchPtr(notification.Get()));
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The face outlives the form it stood for and answers RPC_E_DISCONNECTED. Invoke is called
  // directly so the raw HRESULT can be compared.
  EXPECT_EQ(face->Invoke(dispid::handler::HandleTimerEvent, IID_NULL, 0, DISPATCH_METHOD, &none,
                         &result, nullptr, nullptr),
            RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace morvel::testing
