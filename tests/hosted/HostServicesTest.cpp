// The simulated host's own services as a plug-in meets them: timers fired from the event
// loop, notifications, the device manager in System/, projects and option storage.
#include <gtest/gtest.h>

#include "hosted/HostFixture.h"
#include "sdk/Clock.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Objects.h"

namespace morvel::testing {
namespace {

// A handler the host calls back: records timer events and notifications.
class TRecordingHandler : public TAbstractSupportService {
 public:
  void HandleTimerEvent(int32_t id) { timers.push_back(id); }
  void HandleNotification(int32_t kind) { notifications.push_back(kind); }
  // The table is built once, on the first call. It maps the two handler dispids to the two
  // recording methods, under the service names TimerHandler and NotificationHandler.
  static const DispatchTable& Table() {
    using C = TRecordingHandler;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(dispid::handler::HandleTimerEvent, C, HandleTimerEvent),
                        MORVEL_DISP(dispid::handler::HandleNotification, C, HandleNotification));
    static const DispatchTable table(kEntries, {"TimerHandler", "NotificationHandler"}, nullptr);
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }
  std::vector<int32_t> timers;
  std::vector<int32_t> notifications;
};

using HostServices = HostFixture;

// The host's clock while it lives, moved on by the test.
class TStepClock : public TClock {
 public:
  // The clock installs itself for its lifetime and removes itself on destruction. Copying is
  // deleted so that only one object does both. Yield moves time by one tick, so anything that
  // yields sees the clock advance.
  TStepClock() { SetClockForTesting(this); }
  ~TStepClock() override { SetClockForTesting(nullptr); }
  TStepClock(const TStepClock&) = delete;
  TStepClock& operator=(const TStepClock&) = delete;
  uint64_t TickCount() override { return Now; }
  void Yield() override { ++Now; }
  uint64_t Now = 1000;
};

TEST_F(HostServices, TimersFireFromTheEventLoopWhenDueAndEnabled) {
  TStepClock clock;
  ComPtr<TRecordingHandler> handler(new TRecordingHandler);
  const DispatchPtr timers = Call(host->Client(), dispid::client::GetTimerManager).AsObject();
  // This timer has interval 100 and is enabled; the one below has interval 1000 and starts
  // disabled.
  const int32_t on =
      Call(timers, dispid::timer::AddTimer, handler->AsDispatch(), 100, true).AsInt();
  const int32_t off =
      Call(timers, dispid::timer::AddTimer, handler->AsDispatch(), 1000, false).AsInt();
  EXPECT_NE(on, off);
  // Both timers were added at tick 1000. At 1099 only 99 ticks have passed. At 1100 the first
  // timer is due, and a second turn at the same tick does not fire it again.
  clock.Now += 99;
  host->ProcessMessages();
  EXPECT_TRUE(handler->timers.empty()) << "not due yet";
  clock.Now += 1;
  host->ProcessMessages();
  host->ProcessMessages();
  EXPECT_EQ(handler->timers, std::vector<int32_t>{on}) << "once per interval";
  // With the timers swapped, the clock reaches 2100 and only the 1000-tick timer fires.
  Call(timers, dispid::timer::EnableTimer, on, false);
  Call(timers, dispid::timer::EnableTimer, off, true);
  clock.Now += 1000;
  host->ProcessMessages();
  EXPECT_EQ(handler->timers, (std::vector<int32_t>{on, off}));
  // Once removed, that timer does not fire a thousand ticks later, and the disabled one stays
  // silent.
  Call(timers, dispid::timer::RemoveTimer, off);
  clock.Now += 1000;
  host->ProcessMessages();
  EXPECT_EQ(handler->timers.size(), 2u);
  // An empty handler is refused with an OleError.
  EXPECT_THROW(Call(timers, dispid::timer::AddTimer, Variant(), 5, true), OleError);
}

TEST_F(HostServices, NotificationsReachRegisteredHandlersOnly) {
  ComPtr<TRecordingHandler> handler(new TRecordingHandler);
  Call(host->Client(), dispid::client::RegisterNotificationHandler, handler->AsDispatch());
  // Only 7 arrives, because the handler is unregistered before 8 is sent.
  host->Notify(Variant::Int(7));
  Call(host->Client(), dispid::client::UnregisterNotificationHandler, handler->AsDispatch());
  host->Notify(Variant::Int(8));
  EXPECT_EQ(handler->notifications, std::vector<int32_t>{7});
}

TEST_F(HostServices, ProjectsDocumentsAndOptionStorage) {
  auto project = host->Workspace()->AddProject(dir / "counter.PrjFpg");
  project->AddDocument(dir / "counter.vhd");
  const DispatchPtr workspace = host::DispatchOf(host->Workspace());
  const DispatchPtr found =
      Call(workspace, dispid::workspace::GetProjectByPath, (dir / "counter.PrjFpg").string())
          .AsObject();
  ASSERT_TRUE(found);
  EXPECT_EQ(Call(found, dispid::project::GetDocumentCount).AsInt(), 1);
  // Section and key match without regard to case. They are written as "Fit DesignQuartus_Fit" and
  // "Effort" and read back through "fit designquartus_fit" and "EFFORT".
  Call(found, dispid::options::Write, "Fit DesignQuartus_Fit", "Effort", "High");
  EXPECT_EQ(Call(found, dispid::options::Read, "fit designquartus_fit", "EFFORT", "x").AsText(),
            "High");
  // After Remove, Read falls back to its third argument, the default.
  Call(found, dispid::options::Remove, "Fit DesignQuartus_Fit", "Effort");
  EXPECT_EQ(Call(found, dispid::options::Read, "Fit DesignQuartus_Fit", "Effort", "x").AsText(),
            "x");
  // An unknown project path gives a null object rather than an error.
  EXPECT_FALSE(
      Call(workspace, dispid::workspace::GetProjectByPath, "/elsewhere.PrjFpg").AsObject());
  Call(workspace, dispid::workspace::OutputLine, "hello", false, false);
  EXPECT_EQ(State().OutputLines.back(), "hello");
}

TEST_F(HostServices, MessagesFromParameterStrings) {
  const DispatchPtr messages =
      Call(host::DispatchOf(host->Workspace()), dispid::workspace::GetMessagesManager).AsObject();
  // The first string holds bar-separated Key=Value pairs for the message. The next call's
  // ReplaceLastMessageIfSameClass replaces this ProcessFlowInfo message, so the count stays at one
  // with text Done.
  Call(messages, dispid::messages::AddMessageFromParameters,
       "Class=ProcessFlowInfo|Text=Running|Source=Fit|ImageIndex=71", "ShowInOutput=3");
  Call(messages, dispid::messages::AddMessageFromParameters,
       "Class=ProcessFlowInfo|Text=Done|ReplaceLastMessageIfSameClass=True", "");
  ASSERT_EQ(State().Messages.size(), 1u);
  EXPECT_EQ(State().Messages[0].Text, "Done");
  // AddMessage takes the fields one by one, and the image index is kept as given.
  Call(messages, dispid::messages::AddMessage, "ProcessFlowError", "Error: x", "", "", "", "", 73);
  EXPECT_EQ(State().Messages.size(), 2u);
  EXPECT_EQ(State().Messages[1].ImageIndex, 73);
}

// The staged installation: MorvelManager.dll waits in System/ until a plug-in looks for it.
class StagedHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host is built from the folder of the host executable, and its client becomes the one the
    // SDK's lookups call.
    host = std::make_unique<host::HostApp>(host::HostApp::Options{
        std::filesystem::path(MORVEL_HOST_EXE).parent_path(), true, false, {}});
    SetHostClientForTesting(host->Client());
  }
  void TearDown() override {
    // Caches are cleared while the host still exists, and only then is the host destroyed.
    ResetHostCaches();
    host.reset();
  }
  std::unique_ptr<host::HostApp> host;
};

TEST_F(StagedHost, TheDeviceManagerIsFoundInSystemWithItsFamilies) {
  ASSERT_TRUE(HostWorkspace()) << "the workspace module is loaded at start-up";
  const DispatchPtr devices = HostDeviceManager();
  ASSERT_TRUE(devices);
  const DispatchPtr family = Call(devices, dispid::devices::GetDeviceFamily, "Stratix5").AsObject();
  ASSERT_TRUE(family);
  // The family reports the parameter as present while its value reads false. An unknown family
  // name gives a null object.
  EXPECT_TRUE(Call(family, dispid::family::HasParameter, "ND_ActiveDisengage").AsBool());
  EXPECT_FALSE(Call(family, dispid::family::GetParameter, "ND_ActiveDisengage").AsBool());
  EXPECT_EQ(Call(family, dispid::family::GetParameter, "ND_ProgramBitsToIgnore").AsInt(), 0);
  EXPECT_FALSE(Call(devices, dispid::devices::GetDeviceFamily, "NoSuchFamily").AsObject());
}

}  // namespace
}  // namespace morvel::testing
