// The simulated board's pins: what an unconfigured device's balls read, a configured device
// running the design section of its bitstream in the chain's time, the board's oscillator and
// reset button, and design sections a device refuses. The host's clock is a test clock that
// only moves when told, so nothing here sleeps.
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "jtag/PinDesign.h"
#include "jtag/SimulatedChain.h"
#include "sdk/Clock.h"

namespace morvel::host::jtag {
namespace {

class TTestClock : public TClock {
 public:
  uint64_t TickCount() override { return Now += Step; }
  void Yield() override {}
  uint64_t Now = 1'000'000;
  uint64_t Step = 0;  // how far each reading moves the clock
};

// Balls of the sample board's device: the board drives AF7 and L27; the LEDs, and one ball
// no design uses. Three cells each (input, output, control) as the device's description lays
// them out, the control cell disabling at 1; one ball whose control disables at 0.
const char* const kBalls[] = {"AF7", "L27", "AW6", "H10", "AM6", "AM31", "A5"};
constexpr unsigned kLength = 40;

std::shared_ptr<const BoundaryLayout> Layout() {
  auto layout = std::make_shared<BoundaryLayout>();
  layout->Length = kLength;
  int32_t cell = 0;
  for (const char* ball : kBalls) {
    BoundaryPin pin{ball, cell + 2, cell + 1, cell, std::string(ball) != "A5"};
    layout->Pins.push_back(pin);
    cell += 3;
  }
  return layout;
}

DeviceSpec Device() {
  DeviceSpec spec = test::EA7();
  spec.Boundary = Layout();
  spec.BoundaryLength = kLength;
  return spec;
}

// The sample's design: a 26-bit counter clocked by AF7, cleared while L27 is low, its top four
// bits on the LEDs.
PinDesign Counter() {
  PinDesign d;
  d.Pins = {{"AF7", PinDesign::Drive::Input, 0, 0}, {"L27", PinDesign::Drive::Input, 0, 0}};
  for (uint16_t bit = 22; bit < 26; ++bit)
    d.Pins.push_back({kBalls[bit - 20], PinDesign::Drive::CounterBit, 0, bit});
  PinDesign::Counter c;
  c.Width = 26;
  c.Clock = 0;
  c.Reset = 1;
  d.Counters.push_back(c);
  return d;
}

std::vector<uint8_t> File(const PinDesign& design) {
  return BuildRawBitFile(0x029030DD, 0x00C0FFEE, std::vector<uint8_t>(512, 0x5A), design.Encode());
}

class BoardPins : public ::testing::Test {
 protected:
  void SetUp() override { SetClockForTesting(&clock); }
  void TearDown() override { SetClockForTesting(nullptr); }

  // One capture of device 0's boundary register, as SAMPLE/PRELOAD shifts it out.
  std::vector<uint8_t> Capture() {
    chain.SetInstruction(stratix::kSamplePreload, 0);
    return chain.CaptureScans(kLength, 0, 1, 0);
  }
  struct Ball {
    int In, Out, Enabled;
  };
  static Ball At(const std::vector<uint8_t>& bits, size_t ball) {
    const int disable = std::string(kBalls[ball]) != "A5" ? 1 : 0;
    return {bits[3 * ball + 2], bits[3 * ball + 1], bits[3 * ball] != disable};
  }
  // The four LEDs as a number, AW6 its lowest bit.
  int Leds() {
    const std::vector<uint8_t> bits = Capture();
    int value = 0;
    for (size_t led = 0; led < 4; ++led) value |= At(bits, 2 + led).In << led;
    return value;
  }
  void Advance(uint64_t ms) { clock.Now += ms; }

  TTestClock clock;
  SimulatedChain chain{{Device(), test::SMD5()}};
};

TEST_F(BoardPins, AnUnconfiguredDeviceDrivesNothingAndReadsPullUpsAndTheBoard) {
  std::vector<uint8_t> bits = Capture();
  for (size_t ball = 1; ball < std::size(kBalls); ++ball) {
    SCOPED_TRACE(kBalls[ball]);
    EXPECT_EQ(At(bits, ball).In, 1) << "a weak pull-up, or the released reset button";
    EXPECT_EQ(At(bits, ball).Out, 0);
    EXPECT_EQ(At(bits, ball).Enabled, 0) << "disabled at its control cell's disable level";
  }
  // The oscillator: two captures 2 ms apart in TCK time read opposite levels, whatever the
  // host's clock does meanwhile.
  chain.SetInstruction(stratix::kSamplePreload, 0);
  // A host that takes longer than the wait between the captures (a busy machine) makes no
  // difference either.
  for (const uint64_t step : {0, 1, 2, 3, 7, 250}) {
    clock.Step = step;
    bits = chain.CaptureScans(kLength, 0, 2, 20000);
    EXPECT_NE(bits[2], bits[kLength + 2]) << "AF7, the clock moving " << step << " ms a reading";
  }
  clock.Step = 0;
  // The reset net is low while the button is held or SRST is asserted.
  chain.HoldReset(true);
  EXPECT_EQ(At(Capture(), 1).In, 0);
  chain.HoldReset(false);
  chain.SetResetLines(false, true);
  EXPECT_EQ(At(Capture(), 1).In, 0);
  chain.SetResetLines(false, false);
  EXPECT_EQ(At(Capture(), 1).In, 1);
}

// The LEDs are bits 22 to 25 of a count of 100 MHz edges since the start-up: 0 at first,
// about 2.4 after 100 ms (2), 23.8 (7 of 16) after a second; held reset clears them and they
// count from the release.
TEST_F(BoardPins, AConfiguredDeviceRunsItsCounterInTheChainsTime) {
  test::Program(chain, File(Counter()), 0);
  ASSERT_EQ(chain.Device(0).State(), SimulatedDevice::Configuration::Configured)
      << chain.Device(0).Describe();
  const std::vector<uint8_t> bits = Capture();
  for (size_t led = 2; led < 6; ++led) {
    EXPECT_EQ(At(bits, led).Enabled, 1) << kBalls[led];
    EXPECT_EQ(At(bits, led).Out, At(bits, led).In) << "the ball reads what the device drives";
  }
  EXPECT_EQ(At(bits, 6).Enabled, 0) << "a ball the design does not use stays undriven";
  EXPECT_EQ(At(bits, 6).In, 1);
  EXPECT_EQ(Leds(), 0);
  Advance(100);
  EXPECT_EQ(Leds(), 2);
  Advance(900);
  EXPECT_EQ(Leds(), 7);
  EXPECT_EQ(Leds(), 7) << "the clock stands still: so does the counter, but for TCK time";

  chain.HoldReset(true);
  EXPECT_EQ(Leds(), 0);
  Advance(500);
  EXPECT_EQ(Leds(), 0) << "held in reset";
  chain.HoldReset(false);
  Advance(100);
  EXPECT_EQ(Leds(), 2) << "counting from the release";

  // A new configuration, or the next configuration mode, drops the design.
  chain.SetInstruction(stratix::kConfigure, 0);
  const std::vector<uint8_t> after = Capture();
  for (size_t led = 2; led < 6; ++led) EXPECT_EQ(At(after, led).Enabled, 0) << kBalls[led];
}

TEST_F(BoardPins, OutputsFollowConstantsInputsAndCountersOfEveryKind) {
  PinDesign d;
  d.Pins = {
      {"AF7", PinDesign::Drive::Input, 0, 0},       {"L27", PinDesign::Drive::Input, 0, 0},
      {"AW6", PinDesign::Drive::Constant, 0, 0},    {"H10", PinDesign::Drive::FollowInput, 1, 1},
      {"AM6", PinDesign::Drive::CounterBit, 0, 25}, {"AM31", PinDesign::Drive::Undriven, 0, 0},
      {"A5", PinDesign::Drive::Constant, 1, 0}};
  // Counts down from all ones on the falling edge, cleared while L27 is high, as it is while
  // the button is released.
  PinDesign::Counter c;
  c.Width = 26;
  c.FallingEdge = true;
  c.Clock = 0;
  c.Reset = 1;
  c.ResetActiveHigh = true;
  c.Step = -1;
  c.ResetValue = (uint64_t{1} << 26) - 1;
  d.Counters.push_back(c);
  test::Program(chain, File(d), 0);
  ASSERT_EQ(chain.Device(0).State(), SimulatedDevice::Configuration::Configured)
      << chain.Device(0).Describe();
  std::vector<uint8_t> bits = Capture();
  EXPECT_EQ(At(bits, 2).In, 0) << "AW6 at 0";
  EXPECT_EQ(At(bits, 3).In, 0) << "H10 inverts the released reset button";
  EXPECT_EQ(At(bits, 4).In, 1) << "AM6: the top bit of the reset value";
  EXPECT_EQ(At(bits, 5).Enabled, 0) << "AM31 is left undriven";
  EXPECT_EQ(At(bits, 6).In, 1) << "A5 at 1";
  EXPECT_EQ(At(bits, 6).Enabled, 1) << "enabled: its control cell away from its disable level 0";

  // Held, the button lets the counter run: 2^26 - 1 less 10 million edges after 100 ms still
  // has its top bit, less 40 million after 400 ms has not.
  chain.HoldReset(true);
  Advance(100);
  bits = Capture();
  EXPECT_EQ(At(bits, 3).In, 1);
  EXPECT_EQ(At(bits, 4).In, 1);
  Advance(300);
  EXPECT_EQ(At(Capture(), 4).In, 0);
}

TEST_F(BoardPins, ADesignTheDeviceCannotRunIsAConfigurationError) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Why;
  };
  PinDesign unknownClock = Counter();
  unknownClock.Counters[0].Clock = 2;  // AW6, an output
  std::vector<uint8_t> damaged = File(Counter());
  damaged[kRawBitDesignOffset + 5] ^= 1;
  const Case cases[] = {
      {"a damaged section", damaged, "its design section does not match its CRC"},
      {"a counter clocked by an output", File(unknownClock), "counter 0 is clocked by no input"},
      {"a section too short", BuildRawBitFile(0x029030DD, 1, std::vector<uint8_t>(64), {}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::Program(chain, c.File, 0);
    if (*c.Why == '\0') {
      // An empty section is a design that drives nothing.
      EXPECT_EQ(chain.Device(0).State(), SimulatedDevice::Configuration::Configured);
      EXPECT_EQ(At(Capture(), 2).Enabled, 0);
      continue;
    }
    EXPECT_EQ(chain.Device(0).State(), SimulatedDevice::Configuration::Error);
    EXPECT_EQ(chain.Device(0).Error(), SimulatedDevice::ConfigError::BadDesign);
    EXPECT_NE(chain.Device(0).Describe().find(c.Why), std::string::npos)
        << chain.Device(0).Describe();
  }
}

// The same section read back, and the rules that keep evaluation from running off.
TEST(PinDesign, EncodesAndRefusesWhatBreaksItsRules) {
  const PinDesign d = Counter();
  const PinDesign back = PinDesign::Decode(d.Encode());
  ASSERT_EQ(back.Pins.size(), d.Pins.size());
  EXPECT_EQ(back.Pins[5].Ball, "AM31");
  EXPECT_EQ(back.Pins[5].B, 25);
  EXPECT_EQ(back.Counters[0].Reset, uint16_t{1});

  struct Case {
    const char* Why;
    std::function<void(PinDesign&)> Break;
  };
  const Case cases[] = {
      {"65 bits wide", [](PinDesign& p) { p.Counters[0].Width = 65; }},
      {"reset by no input", [](PinDesign& p) { p.Counters[0].Reset = 9; }},
      {"counter bit the design does not have", [](PinDesign& p) { p.Pins[2].B = 26; }},
      {"follows no input",
       [](PinDesign& p) {
         p.Pins[2] = {"AW6", PinDesign::Drive::FollowInput, 0, 3};
       }},
      {"names no ball", [](PinDesign& p) { p.Pins[2].Ball = "a-1"; }},
      {"at the level 2",
       [](PinDesign& p) {
         p.Pins[2] = {"AW6", PinDesign::Drive::Constant, 2, 0};
       }},
  };
  for (const Case& c : cases) {
    PinDesign broken = Counter();
    c.Break(broken);
    try {
      PinDesign::Decode(broken.Encode());
      ADD_FAILURE() << c.Why << " was taken";
    } catch (const PinDesignError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
    }
  }
  std::vector<uint8_t> bytes = d.Encode();
  bytes[4 + 16 + 4] = 9;  // the first pin's kind
  EXPECT_THROW(PinDesign::Decode(bytes), PinDesignError) << "a kind of pin there is not";
  bytes.pop_back();
  EXPECT_THROW(PinDesign::Decode(bytes), PinDesignError) << "a length that does not add up";
}

}  // namespace
}  // namespace morvel::host::jtag
