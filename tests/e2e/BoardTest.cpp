// The real plug-in on a board of the simulated host, spoken to only through Invoke: device
// state, programming, reset and user code through the host's device objects and channel.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/HostApp.h"
#include "jtag/ChainFactory.h"
#include "jtag/ConfigStream.h"
#include "jtag/PinDesign.h"
#include "jtag/RemoteBitbangServer.h"
#include "jtag/SimulatedChain.h"
#include "sdk/Clock.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "support/TempDir.h"

namespace morvel {
namespace {

namespace drv = dispid::driver;
namespace dev = dispid::device;

std::filesystem::path StageFolder() {
  return std::filesystem::path(MORVEL_PLUGIN_FILE).parent_path().parent_path().parent_path();
}

class Board : public ::testing::Test {
 protected:
  void Attach(const std::string& spec) {
    const host::DeviceCatalogue& catalogue = app.Catalogue();
    app.AttachChain(host::jtag::BuildSimulatedChain(
                        spec, [&](std::string_view n) { return catalogue.ByName(n); }),
                    "simulated chain");
  }
  // A raw bit file made for the device at a chain position.
  std::string File(size_t index, uint32_t userCode, size_t bytes = 1024) {
    std::vector<uint8_t> payload(bytes);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
    const auto file = dir / "design.rbf";
    host::jtag::WriteRawBitFile(
        file, Call(app.DeviceAt(index)->Driver(), dispid::info::GetIdCode).AsUInt(), userCode,
        payload);
    return file.string();
  }
  IDispatch* Device(size_t index) { return app.DeviceAt(index)->AsDispatch(); }

  host::HostApp app{host::HostApp::Options{StageFolder(), true, false, {}}};
  testing::TempDir dir;
};

TEST_F(Board, ProgramThenStateEndsProgrammedWithTheUserCode) {
  Attach("5SGXEA7N2F45C2N,5SGSMD5K2F40C2N,5SGXEA3K2F35C2N");
  for (size_t index : {0u, 2u}) {
    SCOPED_TRACE(index);
    const DispatchPtr driver = app.DeviceAt(index)->Driver();
    EXPECT_EQ(Call(Device(index), dev::GetDeviceState).AsInt(), 1);
    EXPECT_EQ(Call(driver, drv::ReadUserCode).AsInt(), -1) << "all ones before configuration";
    EXPECT_EQ(Call(Device(index), dev::ProgramDevice, File(index, 0xC0DE0000u + index)).AsInt(),
              static_cast<int32_t>((1024 + host::jtag::kRawBitPayloadOffset) * 8));
    EXPECT_EQ(Call(Device(index), dev::GetDeviceState).AsInt(), 2);
    EXPECT_EQ(Call(driver, drv::ReadUserCode).AsUInt(), 0xC0DE0000u + index);
    EXPECT_EQ(app.Channel()->OpenCount(), 0) << "every routine closes what it opens";
  }
  EXPECT_EQ(Call(Device(1), dev::GetDeviceState).AsInt(), 1) << "the device between untouched";
  // Reset enters configuration mode: the device drops its configuration and reads ready.
  EXPECT_TRUE(Call(Device(0), dev::ResetDevice).AsBool());
  EXPECT_EQ(Call(app.DeviceAt(0)->Driver(), drv::ReadUserCode).AsInt(), -1);
  // EPM_Download is reset, program and state in one.
  EXPECT_TRUE(Call(app.DeviceAt(1)->Driver(), drv::EPM_Download, "", File(1, 7), "").AsBool());
  EXPECT_EQ(Call(app.DeviceAt(1)->Driver(), drv::ReadUserCode).AsInt(), 7);
}

TEST_F(Board, OnlyTheDevicesOwnIntactBitstreamProgramsIt) {
  Attach("5SGXEA7N2F45C2N,5SGSMD5K2F40C2N");
  const auto text = [](const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  const std::vector<uint8_t> payload(4096, 0x3C);
  const std::string own = text(host::jtag::BuildRawBitFile(0x029070DD, 0x00C0FFEE, payload));
  const std::pair<const char*, std::string> files[] = {
      {"another device's", text(host::jtag::BuildRawBitFile(0x029030DD, 0x00C0FFEE, payload))},
      {"an older build's", text(host::jtag::BuildRawBitFileWithoutIdCode(0x00C0FFEE, payload))},
      {"the first 1000 bytes", own.substr(0, 1000)},
      {"a text", "8 bytes\n"},
      {"an empty one", ""},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    const std::string file = dir.Write("bad.rbf", bytes).string();
    // What the driver answers for a device that did not take its file: the bits sent, then
    // not programmed and no user code; a download that says so.
    EXPECT_EQ(Call(Device(1), dev::ProgramDevice, file).AsInt(),
              static_cast<int32_t>(bytes.size() * 8));
    EXPECT_EQ(Call(Device(1), dev::GetDeviceState).AsInt(), 1);
    EXPECT_EQ(Call(app.DeviceAt(1)->Driver(), drv::ReadUserCode).AsInt(), -1);
    EXPECT_FALSE(Call(app.DeviceAt(1)->Driver(), drv::EPM_Download, "", file, "").AsBool());
  }
  const std::string file = dir.Write("own.rbf", own).string();
  EXPECT_TRUE(Call(app.DeviceAt(1)->Driver(), drv::EPM_Download, "", file, "").AsBool());
  EXPECT_EQ(Call(app.DeviceAt(1)->Driver(), drv::ReadUserCode).AsUInt(), 0x00C0FFEEu);
}

TEST_F(Board, AChannelThatFailsIsClosedAndTheProgressEnded) {
  // A remote chain whose server goes away before the routine runs.
  auto chain = host::jtag::BuildSimulatedChain(
      std::nullopt, [&](std::string_view n) { return app.Catalogue().ByName(n); });
  auto server = std::make_unique<host::jtag::RemoteBitbangServer>(*chain, 0);
  std::thread serving([&] { server->Serve(); });
  host::jtag::ChainSource source;
  source.Remote = server->Endpoint().ToString();
  source.Spec = std::string(host::jtag::kBuiltInChain);
  source.Resolve = [&](std::string_view n) { return app.Catalogue().ByName(n); };
  source.Timeout = std::chrono::milliseconds(2000);
  app.AttachChain(host::jtag::OpenChain(source), "remote");
  EXPECT_EQ(Call(Device(0), dev::GetDeviceState).AsInt(), 1) << "the remote chain answers";
  server->Stop();
  serving.join();
  server.reset();
  EXPECT_THROW(Call(Device(0), dev::ProgramDevice, File(0, 1)), OleError);
  EXPECT_EQ(app.Channel()->OpenCount(), 0);
  EXPECT_EQ(app.Data().ProgressCommands.empty() ? dispid::progress::End
                                                : app.Data().ProgressCommands.back().Pane,
            dispid::progress::End);
  EXPECT_THROW(Call(Device(0), dev::GetDeviceState), OleError);
  EXPECT_EQ(app.Channel()->OpenCount(), 0);
}

TEST_F(Board, TheChannelAnswersTheHostsQueries) {
  Attach("5SGXEA7N2F45C2N,generic:8");
  const DispatchPtr channel = DispatchOf(app.Channel());
  EXPECT_EQ(Call(channel, dispid::jtag::GetDeviceCount).AsInt(), 2);
  const DispatchPtr generic = Call(channel, dispid::jtag::GetDevice, 1).AsObject();
  EXPECT_EQ(Call(generic, dispid::jtagdevice::GetName).AsText(), "generic");
  EXPECT_EQ(Call(generic, dispid::jtagdevice::GetInstructionLength).AsInt(), 8);
  EXPECT_THROW(Call(channel, dispid::jtag::GetDevice, 2), OleError);
  EXPECT_THROW(Call(channel, dispid::jtag::SetInstruction, 6, 5), OleError);
  EXPECT_THROW(Call(channel, dispid::jtag::GotoState, 17), OleError);
  // Mixed levels: a high-level scan, then pins, then a scan again.
  Call(channel, dispid::jtag::SetInstruction, 6, 0);
  EXPECT_EQ(Call(channel, dispid::jtag::ScanData, 0, 32, 0).AsUInt(), 0x029030DDu);
  EXPECT_EQ(Call(Device(0), dev::GetDeviceState).AsInt(), 1);
  Call(channel, dispid::jtag::SetInstruction, 6, 0);
  EXPECT_EQ(Call(channel, dispid::jtag::ScanData, 0, 32, 0).AsUInt(), 0x029030DDu);
  EXPECT_FALSE(app.DeviceAt(1)->Driver()) << "no driver serves a generic device";
}

class TStoppedClock : public TClock {
 public:
  uint64_t TickCount() override { return Now; }
  void Yield() override {}
  uint64_t Now = 5'000'000;
};

// The sample's design, as the Quartus stand-ins compile it: a 26-bit counter clocked by AF7 and
// cleared while L27 is low, its top four bits on AW6, H10, AM6 and AM31.
std::vector<uint8_t> CounterDesign() {
  using Drive = host::jtag::PinDesign::Drive;
  host::jtag::PinDesign d;
  d.Pins = {{"AF7", Drive::Input, 0, 0},       {"L27", Drive::Input, 0, 0},
            {"AW6", Drive::CounterBit, 0, 22}, {"H10", Drive::CounterBit, 0, 23},
            {"AM6", Drive::CounterBit, 0, 24}, {"AM31", Drive::CounterBit, 0, 25}};
  host::jtag::PinDesign::Counter c;
  c.Width = 26;
  c.Reset = 1;
  d.Counters.push_back(c);
  return d.Encode();
}

// The host JTAG device's boundary sampling, as the pins panel calls it: every pin and cell of
// the driver's own description gets its value; a clock shows as toggling; the LEDs of a
// programmed board move with the chain's time and stop while the reset button is held.
TEST_F(Board, BoundarySamplingWritesThePinsIntoTheDevicesDescription) {
  TStoppedClock clock;
  SetClockForTesting(&clock);
  struct Restore {
    ~Restore() { SetClockForTesting(nullptr); }
  } restore;
  Attach("5SGXEA7N2F45C2N,generic:8");
  const DispatchPtr channel = DispatchOf(app.Channel());
  const DispatchPtr device = Call(channel, dispid::jtag::GetDevice, 0).AsObject();
  const DispatchPtr entity = Call(device, dispid::jtagdevice::GetBSDLEntity).AsObject();
  ASSERT_TRUE(entity);
  EXPECT_EQ(entity.Get(),
            Call(app.DeviceAt(0)->Driver(), dispid::info::GetBSDLEntity).AsObject().Get())
      << "the driver's own description";
  namespace b = dispid::bsdl;
  std::map<std::string, DispatchPtr> pins;
  for (int32_t i = 0; i < Call(entity, b::Entity_GetPinCount).AsInt(); ++i) {
    DispatchPtr pin = Call(entity, b::Entity_GetPin, i).AsObject();
    pins[Call(pin, b::ScanPin_GetPinNumber).AsText()] = pin;
  }
  const auto value = [&](const char* ball) {
    return Call(pins.at(ball), b::ScanPin_GetCurrentValue).AsInt();
  };
  const auto leds = [&] {
    Call(device, dispid::jtagdevice::SampleBoundary, Variant());
    std::string text;
    for (const char* ball : {"AM31", "AM6", "H10", "AW6"}) text += std::to_string(value(ball));
    return text;
  };

  Call(device, dispid::jtagdevice::SampleBoundary, entity);
  EXPECT_EQ(value("AF7"), 2) << "the oscillator toggles within the window";
  EXPECT_EQ(value("L27"), 1) << "the released reset button";
  EXPECT_EQ(value("AW6"), 1) << "a weak pull-up";
  std::map<int32_t, int> counts;
  for (int32_t i = 0; i < Call(entity, b::Entity_GetBoundaryCellCount).AsInt(); ++i)
    ++counts[Call(Call(entity, b::Entity_GetBoundaryCell, i).AsObject(), b::Cell_GetCurrentValue)
                 .AsInt()];
  EXPECT_EQ(counts[2], 1) << "only the clock's input cell toggles";
  EXPECT_EQ(counts[0] + counts[1] + counts[2], 2945);
  EXPECT_EQ(leds(), "1111");

  const auto file = dir / "counter.rbf";
  const std::vector<uint8_t> bytes = host::jtag::BuildRawBitFile(
      0x029030DD, 0x00C0FFEE, std::vector<uint8_t>(256), CounterDesign());
  dir.Write("counter.rbf", std::string(bytes.begin(), bytes.end()));
  Call(Device(0), dev::ProgramDevice, file.string());
  EXPECT_EQ(leds(), "0000");
  clock.Now += 100;  // 10 million edges: 2
  EXPECT_EQ(leds(), "0010");
  clock.Now += 900;  // 100 million: 23, of which the LEDs show 7
  EXPECT_EQ(leds(), "0111");
  auto* chain = dynamic_cast<host::jtag::SimulatedChain*>(app.Cable());
  chain->HoldReset(true);
  EXPECT_EQ(leds(), "0000");
  clock.Now += 300;
  EXPECT_EQ(leds(), "0000") << "held in reset";

  // A generic device has no description; a position beyond the chain has no device.
  const DispatchPtr generic = Call(channel, dispid::jtag::GetDevice, 1).AsObject();
  EXPECT_FALSE(Call(generic, dispid::jtagdevice::GetBSDLEntity).AsObject());
  try {
    Call(generic, dispid::jtagdevice::SampleBoundary, Variant());
    ADD_FAILURE() << "a generic device was sampled";
  } catch (const OleError& e) {
    EXPECT_NE(std::string(e.what()).find("Device 1 (generic) has no boundary-scan description"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(Call(channel, dispid::jtag::GetDevice, 2), OleError);
}

}  // namespace
}  // namespace morvel
