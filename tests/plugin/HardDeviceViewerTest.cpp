// The hard device viewer against stand-ins for the host's objects: the pins panel handed to
// the host and back, the status timer, the actions' process names and parameter strings, the
// lamps, the generic device, the status line, and the driver's rack viewer with and without
// boundary-scan data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/core/MorvelDriver.h"
#include "plugin/gui/HardDeviceViewer.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "support/ScriptedObject.h"

namespace morvel::testing {
namespace {

class HardDeviceViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    client->AnswersEverything = true;
    client->On[dispid::client::GetTimerManager] = Object(timers);
    client->On[dispid::client::GetProcessLauncher] = Object(launcher);
    client->On[dispid::client::GetGUIManager] = Object(gui);
    client->On[dispid::client::GetClientAPI] = Object(api);
    // The view passed to AddServerView is kept so that GetServerView can hand the same object back
    // by name. RemoveServerView then checks that it gets that very object, and logs "wrong view"
    // otherwise.
    client->On[dispid::client::AddServerView] = [this](const std::vector<Variant>& a) {
      log.push_back("AddServerView");
      serverView = a[0].AsObject();
      return Variant();
    };
    client->On[dispid::client::GetServerView] = [this](const std::vector<Variant>& a) {
      log.push_back("GetServerView " + a[0].AsText());
      return Variant::Object(serverView.Get());
    };
    client->On[dispid::client::RemoveServerView] = [this](const std::vector<Variant>& a) {
      log.push_back(SameObject(a[0].AsObject(), serverView) ? "RemoveServerView" : "wrong view");
      serverView = nullptr;
      return Variant();
    };
    // AddTimer logs its second and third arguments, keeps the first as the timer's target and
    // answers 41 as the id. The tests expect 41 in FStatusUpdateTimerID, in RemoveTimer and as the
    // id that the viewer's timer handler accepts.
    timers->On[dispid::timer::AddTimer] = [this](const std::vector<Variant>& a) {
      log.push_back("AddTimer " + a[1].AsText() + " " + a[2].AsText());
      timerTarget = a[0].AsObject();
      return Variant::Int(41);
    };
    timers->On[dispid::timer::RemoveTimer] = [this](const std::vector<Variant>& a) {
      log.push_back("RemoveTimer " + a[0].AsText());
      return Variant();
    };
    launcher->On[dispid::launcher::RunProcess] = [this](const std::vector<Variant>& a) {
      log.push_back(a[0].AsText() + " " + a[1].AsText());
      return Variant();
    };
    gui->AnswersEverything = true;
    // The dialog entry carries the second and third arguments. The rack-viewer test expects them
    // as "Error" and the message text.
    gui->On[dispid::gui::MessageDialog] = [this](const std::vector<Variant>& a) {
      log.push_back("dialog " + a[1].AsText() + ": " + a[2].AsText());
      return Variant::Int(1);
    };
    api->AnswersEverything = true;
    // Brackets around the path show that the status line goes through the host's display text. For
    // example, "/p/Counter.PrjFpg" comes back as "[/p/Counter.PrjFpg]" and an empty path as "[]".
    api->On[dispid::clientapi::GetProjectDisplayText] = [](const std::vector<Variant>& a) {
      return Variant::Text("[" + a[0].AsText() + "]");
    };
    device->On[dispid::device::GetJTagDeviceIndex] = [](auto&) { return Variant::Int(0); };
    device->On[dispid::device::GetDeviceName] = [this](auto&) { return Variant::Text(name); };
    device->On[dispid::device::GetDriver] = Object(driver);
    // Every state read is counted, so a test can tell whether the lamps were refreshed after an
    // action.
    driver->On[dispid::driver::GetDeviceState] = [this](auto&) {
      ++stateReads;
      return Variant::Int(state);
    };
    SetHostClientForTesting(DispatchPtr(client.Get()));
  }
  void TearDown() override {
    serverView = nullptr;
    SetHostClientForTesting(nullptr);
    ResetHostCaches();
    PumpHostMessages();  // panels released through their windows go now
  }

  // The handler captures the raw pointer without taking a reference, so it stays valid only while
  // the fixture's ComPtr member keeps the object alive.
  TScripted::THandler Object(const ComPtr<TScripted>& AObject) {
    IDispatch* raw = AObject.Get();
    return [raw](auto&) { return Variant::Object(raw); };
  }
  TScripted::THandler Log(std::string AWhat) {
    return [this, AWhat](auto&) {
      log.push_back(AWhat);
      return Variant();
    };
  }
  TControl* Child(TForm& AForm, const char* AName) { return AForm.FindChild(AName); }
  // The lamps are checkboxes. The named child must exist and be a TCheckBox, because the cast is
  // unchecked.
  bool Lit(TForm& AForm, const char* AName) {
    return static_cast<TCheckBox*>(Child(AForm, AName))->Checked();
  }

  ComPtr<TScripted> client = Scripted();
  ComPtr<TScripted> timers = Scripted();
  ComPtr<TScripted> launcher = Scripted();
  ComPtr<TScripted> gui = Scripted();
  ComPtr<TScripted> api = Scripted();
  ComPtr<TScripted> device = Scripted();
  ComPtr<TScripted> driver = Scripted();
  DispatchPtr timerTarget;
  DispatchPtr serverView;
  std::vector<std::string> log;
  // A device name that is not generic; the generic-device test replaces it before it builds its
  // form.
  std::string name = "5SGXEA7N2F45C2N";
  // Value answered by GetDeviceState. The lamp test lights the reset lamp for 1, the programmed
  // lamp for 2, and neither for 0 or 3.
  int32_t state = 0;
  int stateReads = 0;
};

// Building the form registers the pins panel and then the status timer with 1000 and True. Each of
// the four buttons launches FPGAFlow with its own parameter string. Leaving the block removes
// timer 41, then fetches the panel by name and removes it.
TEST_F(HardDeviceViewer, HandsItsPanelAndTimerToTheHostAndBackAndPressesNameTheAction) {
  {
    THardDeviceViewerForm form(DispatchPtr(device.Get()), nullptr);
    // The panel's own timers (disabled), the panel's view, the viewer's status timer.
    ASSERT_GE(log.size(), 3u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[log.size() - 2], "AddServerView");
    EXPECT_EQ(log.back(), "AddTimer 1000 True");
    EXPECT_EQ(form.FStatusUpdateTimerID, 41u);
    // The timer's target is the form's own automation interface, so timer events come back to the
    // form.
    EXPECT_EQ(timerTarget.Get(), form.AutomationInterface());
    EXPECT_EQ(Child(form, "Label_Status")->Caption(), "");
    EXPECT_EQ(form.GetPreferredHeight(), 97);
    EXPECT_EQ(Child(form, "Button_CompileAndDownload")->Caption(), "Compile & Download");

    log.clear();
    // The device reports JTAG index 0, while every parameter string below carries Index=1.
    for (const char* button : {"Button_ResetHardDevice", "Button_Download",
                               "Button_CompileAndDownload", "Button_ChooseAndDownload"})
      Child(form, button)->Click();
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "FPGAFlow:DeviceAction Target=HardDevice|Action=ResetDevice|Index=1",
                  "FPGAFlow:FlowAction Action=DownloadExistingHardDeviceFile|Index=1",
                  "FPGAFlow:FlowAction Action=CompileHardDeviceFileAndDownload|Index=1",
                  "FPGAFlow:DeviceAction Target=HardDevice|Action=ChooseAndDownload|Index=1"}));
    EXPECT_EQ(stateReads, 4) << "the lamps after each action";
    // The log is cleared again so that, once the block closes and the form is destroyed, only its
    // teardown calls remain.
    log.clear();
  }
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "RemoveTimer 41");
  // The panel is looked up by a name that starts with HardDeviceViewer_PinPanels_; rfind at
  // position 0 tests only that prefix.
  EXPECT_EQ(log[1].rfind("GetServerView HardDeviceViewer_PinPanels_", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "RemoveServerView");
}

// Timer events are sent through the form's automation interface with id 41, the id that AddTimer
// answered.
TEST_F(HardDeviceViewer, LampsFollowTheDeviceStateOnTheViewersOwnTimerOnly) {
  THardDeviceViewerForm form(DispatchPtr(device.Get()), nullptr);
  const DispatchPtr face(form.AutomationInterface());
  const struct {
    int32_t state;
    bool reset;
    bool programmed;
  } cases[] = {{1, true, false}, {2, false, true}, {0, false, false}, {3, false, false}};
  for (const auto& c : cases) {
    state = c.state;
    Call(face, dispid::handler::HandleTimerEvent, 41);
    EXPECT_EQ(Lit(form, "CheckBox_LEDReset"), c.reset) << c.state;
    EXPECT_EQ(Lit(form, "CheckBox_LEDProgrammed"), c.programmed) << c.state;
  }
  // Id 42 is not the viewer's timer, so the lamps keep what state 3 left (both off) even though
  // the state is now 2.
  state = 2;
  Call(face, dispid::handler::HandleTimerEvent, 42);
  EXPECT_FALSE(Lit(form, "CheckBox_LEDProgrammed")) << "another timer changes nothing";
  EXPECT_THROW(Call(face, 999), std::exception) << "neither the form nor its timer handler";
}

TEST_F(HardDeviceViewer, AGenericDeviceInAnyCaseOffersOnlyTheJtagIdMapping) {
  // The mixed case shows that the generic check does not depend on letter case.
  name = "genericDEVICE";
  THardDeviceViewerForm form(DispatchPtr(device.Get()), nullptr);
  form.SetState_Controls();
  for (const char* button : {"Button_ResetHardDevice", "Button_Download",
                             "Button_CompileAndDownload", "Button_ChooseAndDownload"})
    EXPECT_FALSE(Child(form, button)->Enabled()) << button;
  EXPECT_TRUE(Child(form, "Button_DeviceInformation")->Enabled());
  EXPECT_TRUE(Child(form, "Button_ShowPinsState")->Enabled());
  log.clear();
  // Reads are counted from here, so only the click is measured.
  const int reads = stateReads;
  Child(form, "Button_DeviceInformation")->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"FPGAFlow:DeviceAction "
                                           "Target=HardDevice|Action=ConfigureJTAGIdMapping|"
                                           "Index=1"}));
  EXPECT_EQ(stateReads, reads) << "no lamp refresh";
}

TEST_F(HardDeviceViewer, TheStatusLineNamesTheProjectAndTarget) {
  THardDeviceViewerForm form(DispatchPtr(device.Get()), nullptr);
  // With neither a path nor a target, the status line gives the fixed no-configurations text. A
  // target alone still goes through the display text and gives "[]".
  form.SetProjectDetails("", "");
  EXPECT_EQ(Child(form, "Label_Status")->Caption(), "No Compatible Project Configurations Found");
  form.SetProjectDetails("", "Stratix");
  EXPECT_EQ(Child(form, "Label_Status")->Caption(), "[] / Stratix");
  form.SetProjectDetails("/p/Counter.PrjFpg", "Stratix");
  EXPECT_EQ(Child(form, "Label_Status")->Caption(), "[/p/Counter.PrjFpg] / Stratix");
}

// CreateRackViewer needs a JTAG channel, a JTAG device at the device's position and that device's
// boundary-scan entity. Each missing step leaves no viewer, and a missing entity also shows an
// error dialog that names the device.
TEST_F(HardDeviceViewer, TheDriverMakesAViewerOnlyForADeviceWithBoundaryScanData) {
  TMorvelDriver drv(".EDN");
  ComPtr<TScripted> channel = Scripted();
  ComPtr<TScripted> jtagDevice = Scripted();
  DispatchPtr entity;
  device->On[dispid::device::GetJTagChannel] = [](auto&) { return Variant::Object(nullptr); };
  drv.SetMorvelDevice(DispatchPtr(device.Get()));
  drv.CreateRackViewer();
  EXPECT_FALSE(drv.GetRackViewer()) << "no channel";

  device->On[dispid::device::GetJTagChannel] = Object(channel);
  channel->On[dispid::jtag::GetDevice] = [&](auto&) { return Variant::Object(nullptr); };
  drv.CreateRackViewer();
  EXPECT_FALSE(drv.GetRackViewer()) << "no JTAG device at the position";

  channel->On[dispid::jtag::GetDevice] = Object(jtagDevice);
  jtagDevice->AnswersEverything = true;
  jtagDevice->On[dispid::jtagdevice::GetBSDLEntity] = [&](auto&) {
    return Variant::Object(entity.Get());
  };
  log.clear();
  drv.CreateRackViewer();
  EXPECT_FALSE(drv.GetRackViewer());
  // The dialog text separates the message from the device line with two carriage returns.
  EXPECT_EQ(log, (std::vector<std::string>{"dialog Error: Failed To find Boundary Scan data for "
                                           "Device\r\rDevice:  " +
                                           drv.GetDeviceName()}));

  const ComPtr<TScripted> scriptedEntity = Scripted();
  scriptedEntity->AnswersEverything = true;
  entity = DispatchPtr(scriptedEntity.Get());
  // With an entity, the viewer exists and its caption shows the device's JTAG index 0.
  drv.CreateRackViewer();
  const DispatchPtr view = drv.GetRackViewer();
  ASSERT_TRUE(view);
  EXPECT_EQ(Call(view, dispid::externalform::GetCaption).AsText(), "  JTAG Index: 0");
  drv.CreateRackViewer();
  EXPECT_EQ(drv.GetRackViewer().Get(), view.Get()) << "one viewer while the driver holds it";
  // Clearing the device drops the viewer that the driver holds.
  drv.SetMorvelDevice(nullptr);
  EXPECT_FALSE(drv.GetRackViewer());
}

}  // namespace
}  // namespace morvel::testing
