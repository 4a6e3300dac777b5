// The Stratix V JTAG routines as call sequences on a recording channel: the status sample,
// programming with its pin steps, start-up and family parameters, reset and the user code.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "hosted/FakeChannel.h"
#include "hosted/HostFixture.h"
#include "plugin/driver/Device_Stratix5_Driver.h"
#include "plugin/jtag/StratixJtag.h"
#include "sdk/Clock.h"
#include "sdk/HostDispIds.h"
#include "sdk/StatusBitTable.h"

namespace morvel::testing {
namespace {

using namespace morvel::stratix5;

// Time that passes only when asked, so the programming waits cost nothing.
class TStepClock : public TClock {
 public:
  // Each call advances time by one tick, so a wait that polls the clock ends after a bounded
  // number of polls and never sleeps.
  uint64_t TickCount() override { return ++now; }
  // Does nothing, so a wait loop keeps polling without handing control to anything else.
  void Yield() override {}
  uint64_t now = 0;
};

class StratixJtag : public HostFixture {
 protected:
  // The copied library and the family file must be in the folder before HostFixture::SetUp runs.
  // StratixFamily depends on this order: it changes familyIni before calling this SetUp.
  void SetUp() override {
    std::filesystem::create_directories(dir / "System");
    std::filesystem::copy_file(
        std::filesystem::path(MORVEL_HOST_EXE).parent_path() / "System/MorvelManager.dll",
        dir / "System/MorvelManager.dll");
    dir.Write("System/DeviceFamilies.ini", familyIni);
    HostFixture::SetUp();
    // Installs the stepping clock for the code under test. TearDown removes it, so nothing is left
    // pointing at this fixture's member once the fixture is gone.
    SetClockForTesting(&clock);
    // Makes the fake channel fill channel->edges, which the programming tests count and inspect.
    channel->recordPins = true;
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
    HostFixture::TearDown();
  }
  DispatchPtr Channel() { return DispatchPtr(channel->AsDispatch()); }
  // Every call writes the same design.rbf, so each Program call replaces the previous file's
  // contents.
  std::string File(const std::string& bytes) { return dir.Write("design.rbf", bytes).string(); }
  int32_t Program(const std::string& bytes, int32_t index) {
    return stratix5::ProgramDevice(driver, File(bytes), Channel(), index);
  }
  size_t ProgressSteps() {
    // Counts only the Step commands. Begin, text and End commands are left out, so the result
    // tracks the per-byte updates.
    return static_cast<size_t>(std::count_if(
        State().ProgressCommands.begin(), State().ProgressCommands.end(),
        [](const host::StatusCommand& c) { return c.Pane == dispid::progress::Step; }));
  }

  // The base family setting has active disengage off, so instruction 720 must not appear.
  // StratixFamily replaces this string.
  std::string familyIni = "[Stratix5]\nND_ActiveDisengage=False\n";
  TStepClock clock;
  ComPtr<TFakeChannel> channel{new TFakeChannel};
  TDevice_Stratix5Driver driver{static_cast<TDeviceKind>(0)};
};

TEST_F(StratixJtag, StatusTableCoversEveryBaseNameAndMatchesWithoutCase) {
  // The package is the same for every base name here; only the base name's presence in the table
  // is tested.
  for (const TBaseNameIdParameters& base : kBaseNames)
    EXPECT_TRUE(FindStatusBitLayout(base.Name, "F40")) << base.Name;
  // The base name is given in lower case and still finds the upper-case entry.
  const std::optional<StatusBitLayout> layout = FindStatusBitLayout("5sgxea7n2", "F45");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->N, 1081);
  EXPECT_EQ(layout->K, 424);
  EXPECT_FALSE(FindStatusBitLayout("5XYZ", "F40"));
}

TEST_F(StratixJtag, SamplingClocksToTheStatusBitOfTheDevice) {
  struct Case {
    const char* base;
    const char* package;
    int32_t devices;
    int32_t index;
    size_t clocks;
  } cases[] = {
      {"5SGXEA3K2", "F35", 3, 1, (777 - 328) * 3 + 3 - 1},
      {"5SGXEA3K2", "f35", 1, 0, (777 - 328) * 3 + 1},
      {"5SGXEA3K2", "F40", 3, 1, (1025 - 424) * 3 + 3 - 1},
      {"5SGXEA7N2", "F45", 1, 0, (1081 - 424) * 3 + 1},
      {"5SEE9", "F45", 2, 0, (1165 - 424) * 3 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + c.package);
    // The same channel serves every case, so its recorded calls are cleared first and Count sees
    // only this case.
    channel->calls.clear();
    channel->deviceCount = c.devices;
    channel->tdo = 1;
    EXPECT_EQ(DeviceState(c.base, c.package, Channel(), c.index), eDeviceState_Programmed);
    // The count is (N − K) × 3 + deviceCount − index. For 5SGXEA7N2 F45, N is 1081 and K is 424,
    // so the expected count is 657 × 3 + 1 − 0 = 1972.
    EXPECT_EQ(channel->Count("ClockTMS(0)"), c.clocks);
    const std::vector<std::string> head(channel->calls.begin(), channel->calls.begin() + 4);
    EXPECT_EQ(head,
              (std::vector<std::string>{"Open", "SetInstruction(4," + std::to_string(c.index) + ")",
                                        "MoveState(2,5)", "GetDeviceCount"}));
    const std::vector<std::string> tail(channel->calls.end() - 7, channel->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ClockTMS(0)", "ReadPins", "Flush", "GetTDO",
                                              "ClockTMS(1)", "MoveState(6,2)", "Close"}));
  }
  // Any nonzero TDO byte reads as Programmed, including values without the low bit set. Only 0
  // gives Reset.
  for (uint8_t tdo : {2, 0x80, 0xFF}) {
    channel->tdo = tdo;
    EXPECT_EQ(DeviceState("5SEE9", "F45", Channel(), 0), eDeviceState_Programmed);
  }
  channel->tdo = 0;
  EXPECT_EQ(DeviceState("5SEE9", "F45", Channel(), 0), eDeviceState_Reset);
}

TEST_F(StratixJtag, AnUnknownBaseNameClosesWithoutSampling) {
  channel->tdo = 1;
  EXPECT_EQ(DeviceState("NOPE", "F40", Channel(), 0), eDeviceState_Reset);
  // With no layout there is no GetDeviceCount and no clocking. The channel closes straight after
  // MoveState.
  EXPECT_EQ(channel->calls,
            (std::vector<std::string>{"Open", "SetInstruction(4,0)", "MoveState(2,5)", "Close"}));
}

TEST_F(StratixJtag, WithoutAChannelNothingMoves) {
  // With a null channel, every routine returns its failure value instead of throwing.
  EXPECT_EQ(DeviceState("5SEE9", "F45", nullptr, 0), eDeviceState_Reset);
  EXPECT_FALSE(stratix5::ResetDevice("5SEE9", "F45", nullptr, 0));
  EXPECT_EQ(stratix5::ReadUserCode(nullptr, 0), -1);
  EXPECT_EQ(stratix5::ProgramDevice(driver, File("abc"), nullptr, 0), 0);
  // The driver without a host device says Reset, not None.
  EXPECT_EQ(driver.GetDeviceState(), eDeviceState_Reset);
  // The driver's unsigned 0xFFFFFFFF is the same bit pattern as the -1 returned by
  // stratix5::ReadUserCode.
  EXPECT_EQ(driver.ReadUserCode(), 0xFFFFFFFFu);
  EXPECT_FALSE(driver.ResetDevice());
}

TEST_F(StratixJtag, AChannelWithoutPinsFailsBeforeOpening) {
  channel->withPins = false;
  // The missing pins are found before Open, so not even Open is recorded.
  EXPECT_THROW(DeviceState("5SEE9", "F45", Channel(), 0), OleError);
  EXPECT_THROW(Program("abc", 0), OleError);
  EXPECT_TRUE(channel->calls.empty());
}

TEST_F(StratixJtag, ChannelErrorsCloseTheChannel) {
  // failAt chooses which recorded call throws, one early and one later. In both cases Close is
  // still the last call.
  for (size_t failAt : {2u, 6u}) {
    channel->calls.clear();
    channel->failAt = failAt;
    EXPECT_THROW(DeviceState("5SEE9", "F45", Channel(), 0), OleError);
    EXPECT_EQ(channel->calls.back(), "Close") << failAt;
  }
  channel->calls.clear();
  channel->failAt = 2;
  EXPECT_THROW(stratix5::ReadUserCode(Channel(), 0), OleError);
  EXPECT_EQ(channel->calls.back(), "Close");
}

TEST_F(StratixJtag, ProgrammingSendsBytesLeastSignificantBitFirst) {
  // The result is the bit count: 2 bytes give 16. 0x01 sent low bit first gives 1 and then seven
  // 0s. 0x80 gives seven 0s and then 1.
  EXPECT_EQ(Program(std::string("\x01\x80", 2), 0), 16);
  // Preamble of 175 ones, the data, then the 128-bit trailer of ones.
  ASSERT_EQ(channel->edges.size(), 175u + 16u + 128u);
  const std::vector<int> data(channel->edges.begin() + 175, channel->edges.begin() + 191);
  EXPECT_EQ(data, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(std::all_of(channel->edges.begin() + 191, channel->edges.end(),
                          [](int b) { return b == 1; }));
}

TEST_F(StratixJtag, ProgrammingCallSequenceAtIndexZeroAndTwo) {
  for (int32_t index : {0, 2}) {
    SCOPED_TRACE(index);
    channel->calls.clear();
    const std::string bytes(3, '\xA5');
    // Three 0xA5 bytes are 24 bits.
    EXPECT_EQ(Program(bytes, index), 24);
    const auto& c = channel->calls;
    const auto at = [&](const std::string& call) {
      return static_cast<size_t>(std::find(c.begin(), c.end(), call) - c.begin());
    };
    // Opening and instruction 2 before the data; instruction 3 and the start-up after it.
    EXPECT_EQ(c[0], "Open");
    EXPECT_EQ(c[1], "Flush");
    EXPECT_LT(at("SetInstruction(2," + std::to_string(index) + ")"), at("MoveState(2,5)"));
    // With ND_ActiveDisengage=False from the base family file, instruction 720 is never sent.
    EXPECT_EQ(channel->Count("SetInstruction(720," + std::to_string(index) + ")"), 0u);
    EXPECT_EQ(c.back(), "Close");
    EXPECT_EQ(c[c.size() - 2], "GotoState(2)");
    // Per data bit: five pin calls, seven when the device is not first on the chain.
    const size_t perBit = index == 0 ? 5 : 7;
    const size_t preamble = 175 * 4;
    const size_t setup = 2 + 4;  // SetTDI(1), WritePins; the four before the data
    const size_t trailer = 128 * 5 + (index == 0 ? 2 : 0) + 4;
    const size_t startup = 200 * 4;
    size_t pinCalls = 0;
    // Pin calls are every call starting with "Set" except SetInstruction, plus each WritePins. At
    // index 0 the total is 700 + 6 + 120 + 646 + 800 = 2272. At index 2 it is 700 + 6 + 168 + 644
    // + 800 = 2318.
    for (const auto& call : c)
      pinCalls += call.rfind("Set", 0) == 0 && call.rfind("SetInstruction", 0) != 0 ? 1 : 0;
    pinCalls += channel->Count("WritePins");
    EXPECT_EQ(pinCalls, preamble + setup + 24 * perBit + trailer + startup);
    // After the trailer: index ClockTMS(0), then ClockTMS(1) and back to Run-Test/Idle.
    const size_t exit = at("MoveState(6,2)");
    ASSERT_LT(exit, c.size());
    EXPECT_EQ(c[exit - 1], "ClockTMS(1)");
    // At index 2, c[exit-2] and c[exit-3] are ClockTMS(0) and c[exit-4] is not. The extra clocks
    // match the device's place on the chain.
    for (int32_t i = 0; i < index; ++i) EXPECT_EQ(c[exit - 2 - i], "ClockTMS(0)");
    EXPECT_NE(c[exit - 2 - index], "ClockTMS(0)");
    EXPECT_EQ(channel->Count("SetInstruction(3," + std::to_string(index) + ")"), 1u);
  }
}

TEST_F(StratixJtag, AnEmptyFileStillRunsTheWholeSequence) {
  // No data bits are sent, yet the preamble, the trailer, instruction 3 and the start-up clocks
  // all still run.
  EXPECT_EQ(Program("", 0), 0);
  EXPECT_EQ(channel->edges.size(), 175u + 128u + 0u);
  EXPECT_EQ(channel->Count("SetInstruction(3,0)"), 1u);
  EXPECT_EQ(channel->Count("ClockTMS(0)"), 400u);
}

TEST_F(StratixJtag, ProgressCountsEveryByteAndEnds) {
  // 50 bytes return 400 bits and produce 100 Step commands. ProgressDepth 0 shows that every
  // progress begun was ended.
  EXPECT_EQ(Program(std::string(50, 'x'), 0), 400);
  EXPECT_EQ(ProgressSteps(), 100u);
  EXPECT_EQ(State().ProgressCommands[1].Text, "Programming Device Via JTAG...");
  EXPECT_EQ(State().ProgressCommands.back().Pane, dispid::progress::End);
  EXPECT_EQ(ProgressDepth(), 0u);
}

TEST_F(StratixJtag, AnErrorWhileProgrammingClosesTheChannelAndEndsTheProgress) {
  channel->failAt = 2000;  // among the data bits
  // Even when the failure happens in the middle of the data, Close is still recorded last and the
  // progress is still ended.
  EXPECT_THROW(Program(std::string(100, 'x'), 0), OleError);
  EXPECT_EQ(channel->calls.back(), "Close");
  EXPECT_EQ(ProgressDepth(), 0u);
  EXPECT_EQ(State().ProgressCommands.back().Pane, dispid::progress::End);
}

TEST_F(StratixJtag, AFileWithMoreBitsThanTheAnswerHoldsIsRefusedBeforeAnyTraffic) {
  // Sparse files: their size is all that is read.
  for (const uintmax_t size : {uintmax_t{kMaxProgramFileBytes} + 1, uintmax_t{300000000}}) {
    SCOPED_TRACE(size);
    const std::string file = File("");
    // resize_file gives the file its size without data being written. The refusal must come from
    // the size alone, before any channel call or progress.
    std::filesystem::resize_file(file, size);
    try {
      stratix5::ProgramDevice(driver, file, Channel(), 0);
      ADD_FAILURE() << "programmed";
    } catch (const OleError& e) {
      // The message must quote the exact byte count, so both sizes are checked by their text.
      EXPECT_NE(std::string(e.what()).find(std::to_string(size) + " bytes, more than any device"),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(channel->calls.empty());
    EXPECT_EQ(ProgressDepth(), 0u);
  }
}

TEST_F(StratixJtag, MissingFileTouchesNothing) {
  // A missing file returns 0 bits and never opens the channel.
  EXPECT_EQ(stratix5::ProgramDevice(driver, (dir / "none.rbf").string(), Channel(), 0), 0);
  EXPECT_TRUE(channel->calls.empty());
}

TEST_F(StratixJtag, ResetAnswersTheStatusAfterInstructionTwo) {
  channel->tdo = 1;
  // The result follows the TDO answer: 1 gives true here and 0 gives false below.
  EXPECT_TRUE(stratix5::ResetDevice("5SEE9", "F45", Channel(), 1));
  const std::vector<std::string> head(channel->calls.begin(), channel->calls.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{"Open", "GotoState(2)", "SetInstruction(2,1)",
                                            "GotoState(2)", "Close"}));
  channel->tdo = 0;
  EXPECT_FALSE(stratix5::ResetDevice("5SEE9", "F45", Channel(), 1));
}

TEST_F(StratixJtag, UserCodeIsTheCapturedWordUnchanged) {
  channel->scanAnswer = 0x12345678u;
  // The scanned 32-bit word is returned as it is, and the device index reaches both SetInstruction
  // and ScanData.
  EXPECT_EQ(stratix5::ReadUserCode(Channel(), 2), 0x12345678);
  EXPECT_EQ(channel->calls, (std::vector<std::string>{"Open", "GotoState(2)", "SetInstruction(7,2)",
                                                      "ScanData(0,32,2)", "Close"}));
  channel->scanAnswer = 0xFFFFFFFFu;
  // 0xFFFFFFFF comes back as the int32_t -1, the same value ReadUserCode returns without a
  // channel.
  EXPECT_EQ(stratix5::ReadUserCode(Channel(), 0), -1);
}

class StratixFamily : public StratixJtag {
 protected:
  void SetUp() override {
    // Written before StratixJtag::SetUp, so the host starts with active disengage on and
    // ND_ProgramBitsToIgnore=4.
    familyIni = "[Stratix5]\nND_ActiveDisengage=True\nND_ProgramBitsToIgnore=4\n";
    StratixJtag::SetUp();
  }
};

TEST_F(StratixFamily, FamilyParametersDisengageAndSkipLeadingBytes) {
  // The returned 56 is all 7 bytes × 8, although only 24 bits reach the pins.
  EXPECT_EQ(Program(std::string(6, '\x00') + "\xFF", 0), 56);
  EXPECT_EQ(channel->Count("SetInstruction(720,0)"), 1u);
  // Four bytes skipped: two zero bytes and the 0xFF remain.
  EXPECT_EQ(channel->edges.size(), 175u + 24u + 128u);
  EXPECT_EQ(ProgressSteps(), 100u) << "skipped bytes still count";
}

TEST_F(StratixJtag, ClockCyclesComeFromThePluginFolderConfiguration) {
  struct Case {
    const char* cycles;
    int32_t expected;
  } cases[] = {{nullptr, 175}, {"", 175}, {"12", 12}, {"$10", 16}, {"twelve", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycles == nullptr ? "(none)" : c.cycles);
    // Each case restarts the host, so the plug-in folder configuration is read again with only
    // this case's ini.
    StopHost();
    StartHost();
    std::string ini = "[General]\nDeviceFamily=stratix5\n";
    if (c.cycles != nullptr) ini += std::string("[ClockCore]\nCycles=") + c.cycles + "\n";
    AddPluginFolder("P", &ini);
    EXPECT_EQ(FamilyClockCycles("Stratix5"), c.expected);
  }
  // A value that is not a number means no preamble cycles.
  channel->calls.clear();
  channel->edges.clear();
  // The last case's "twelve" is still configured, so the 8 data bits are followed only by the
  // 128-bit trailer.
  EXPECT_EQ(Program("\x01", 0), 8);
  EXPECT_EQ(channel->edges.size(), 8u + 128u);
}

}  // namespace
}  // namespace morvel::testing
