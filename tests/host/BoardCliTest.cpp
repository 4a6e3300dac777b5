// The device commands of morvel-host as users run them: state, reset, user code, programming
// and sampling the pins, on the simulated board and on a chain served by another process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "jtag/ConfigStream.h"
#include "jtag/PinDesign.h"
#include "support/HostProcess.h"
#include "support/TempDir.h"
#include "support/Text.h"

namespace {

using namespace morvel::testing;

constexpr uint32_t kEA7 = 0x029030DD;   // 5SGXEA7N2F45C2N, device 0 of the built-in board
constexpr uint32_t kSMD5 = 0x029070DD;  // 5SGSMD5K2F40C2N, device 1

std::vector<uint8_t> RawBitBytes(uint32_t idCode, uint32_t userCode) {
  // The payload is 2048 bytes of i*13+1 cut to a byte (i = 20 gives 261, stored as 5), so the
  // bytes vary while the same inputs always give the same file.
  std::vector<uint8_t> payload(2048);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 1);
  return morvel::host::jtag::BuildRawBitFile(idCode, userCode, payload);
}

// Every call writes design.rbf in the given folder, replacing any earlier one, and returns its
// path.
std::string RawBitFile(const TempDir& dir, uint32_t idCode, uint32_t userCode) {
  const std::vector<uint8_t> bytes = RawBitBytes(idCode, userCode);
  return dir.Write("design.rbf", std::string(bytes.begin(), bytes.end())).string();
}

TEST(BoardCli, ProgrammingEndsWithTheDeviceProgrammed) {
  TempDir dir;
  const std::string file = RawBitFile(dir, kSMD5, 0xC0FFEE01u);
  // Before any programming, the simulated board's device 0 reports state 1, Reset.
  CommandRun run = Host("state");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out,
                  "Device 0 (5SGXEA7N2F45C2N): state 1, Reset (simulated device: not "
                  "configured since power-up)"))
      << run.Out;
  // The same bitstream goes to the 5SGSMD5K2F40C2N at position 1 of the built-in chain and at
  // position 2 of a chain with a generic device between. The IDCODE check therefore follows the
  // device, not its index.
  for (const char* where :
       {"--index 1", "--chain 5SGXEA7N2F45C2N,generic:8,5SGSMD5K2F40C2N --index 2"}) {
    run = Host(std::string("program ") + file + " " + where);
    ASSERT_EQ(run.Status, 0) << run.Out;
    EXPECT_TRUE(Has(run.Out, "ProgramDevice: 16864 bits sent in")) << run.Out;
    EXPECT_TRUE(Has(run.Out, "K Bits/Sec"));
    EXPECT_TRUE(
        Has(run.Out, "state 2, Programmed (simulated device: configured, user code 0xC0FFEE01)"))
        << run.Out;
    EXPECT_TRUE(Has(run.Out, "Programming Device Via JTAG... 100%"))
        << "progress shows on standard error";
  }
  // A reset leaves the status bit set while the device waits: the driver's answer stands, and
  // the host says what it means.
  run = Host("reset --index 1");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "ResetDevice: true\n"));
  EXPECT_TRUE(Has(run.Out,
                  "Device 1 (5SGSMD5K2F40C2N): state 2, Programmed (simulated device: waiting for "
                  "a bitstream in configuration mode)"))
      << run.Out;
  // The help of both commands must explain the state a reset leaves, and must not carry the phrase
  // saying that a reset simply drops the configuration.
  for (const char* command : {"reset", "state"}) {
    run = Host(std::string(command) + " --help");
    EXPECT_TRUE(Has(run.Out, "waits for a bitstream after a reset")) << run.Out;
    EXPECT_FALSE(Has(run.Out, "(it drops its configuration) and prints")) << run.Out;
  }
}

// Only a bitstream made for the device, whole and unchanged, configures it; the run says why
// anything else did not and ends as for a device that is not programmed.
TEST(BoardCli, AnythingButTheDevicesOwnBitstreamEndsInAConfigurationError) {
  TempDir dir;
  // A whole bitstream for device 0; the cases below cut it short or send it to the other device.
  const std::vector<uint8_t> ea7 = RawBitBytes(kEA7, 0x00C0FFEE);
  // Built without an IDCODE, as a file that names no device.
  const std::vector<uint8_t> older =
      morvel::host::jtag::BuildRawBitFileWithoutIdCode(0x00C0FFEE, std::vector<uint8_t>(2048, 1));
  // The cases are a short text, a VHDL source, the first 1000 bytes of a bitstream announcing 2048
  // payload bytes, device 0's bitstream sent to index 1 (whose IDCODE differs), and a file with no
  // IDCODE.
  struct Case {
    const char* name;
    std::string bytes;
    const char* index;
    const char* why;
  } cases[] = {
      {"text.rbf", "8 bytes\n", "0", "the stream holds no bitstream header (not a raw bit file)"},
      {"counter.vhd",
       "library ieee;\nuse ieee.std_logic_1164.all;\nentity counter is\nend entity counter;\n", "0",
       "the stream holds no bitstream header"},
      {"cut.rbf", std::string(ea7.begin(), ea7.begin() + 1000), "0",
       "the bitstream ended before the 2048 payload bytes its header announces"},
      {"other.rbf", std::string(ea7.begin(), ea7.end()), "1",
       "the bitstream is for IDCODE 0x029030DD, this device's is 0x029070DD"},
      {"older.rbf", std::string(older.begin(), older.end()), "0",
       "the bitstream names no device (a raw bit file of an older build: build it again)"},
  };
  // Every case must end with status 1, give its reason after "configuration error:", and never
  // report the device as Programmed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.Write(c.name, c.bytes).string();
    const CommandRun run = Host("program " + file + " --index " + c.index);
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(Has(run.Out,
                    "state 1, Reset (simulated device: configuration error: " + std::string(c.why)))
        << run.Out;
    EXPECT_FALSE(Has(run.Out, "Programmed")) << run.Out;
  }

  // The download stage's file dialog answered with an empty file.
  const std::string project = (dir / "Counter").string();
  std::filesystem::copy(std::filesystem::path(MORVEL_HOST_EXE).parent_path() / "Examples/Counter",
                        project, std::filesystem::copy_options::recursive);
  // An empty file, passed with --choose as the dialog's answer. The download must fail with the
  // dialog's error and leave device 0 in Reset.
  const std::string empty = dir.Write("empty.rbf", "").string();
  const CommandRun run = Host("download " + project + " --choose " + empty);
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_TRUE(Has(run.Out, "[dialog] Error: Failed To Program Device:")) << run.Out;
  EXPECT_FALSE(Has(run.Out, "Successfully Programmed")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "state 1, Reset (simulated device: configuration error: ")) << run.Out;
}

TEST(BoardCli, AServedChainKeepsItsStateBetweenRuns) {
  TempDir dir;
  // The server process holds the chain, so each Host call below is a separate run that finds the
  // state the previous run left.
  ServeChain server;
  ASSERT_FALSE(server.Port().empty()) << server.Output();
  // The chain text names the devices; a scan alone knows only their dies.
  const std::string remote =
      "--remote 127.0.0.1:" + server.Port() + " --chain 5SGXEA7N2F45C2N,5SGSMD5K2F40C2N ";
  CommandRun run = Host(remote + "usercode --index 1");
  ASSERT_EQ(run.Status, 0) << run.Out;
  // An unprogrammed device answers 0xFFFFFFFF, which the host shows as none set.
  EXPECT_NE(run.Out.find("user code 0xFFFFFFFF (none set)"), std::string::npos) << run.Out;
  run = Host(remote + "program " + RawBitFile(dir, kSMD5, 0x12345678u) + " --index 1");
  ASSERT_EQ(run.Status, 0) << run.Out;
  run = Host(remote + "usercode --index 1");
  EXPECT_NE(run.Out.find("Device 1 (5SGSMD5K2F40C2N): user code 0x12345678"), std::string::npos)
      << run.Out;
  run = Host(remote + "state --index 0");
  // The host cannot see a remote device: it says what the driver's state means.
  EXPECT_TRUE(Has(run.Out, "state 1, Reset (status bit clear: not configured)"))
      << "the other device untouched\n"
      << run.Out;
  run = Host(remote + "reset --index 1");
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "ResetDevice: true"));
  // Remotely the host sees only the status bit, so after a reset it names both meanings a set bit
  // can have.
  EXPECT_TRUE(Has(run.Out,
                  "state 2, Programmed (status bit set: configured, or waiting for a "
                  "bitstream after a reset)"))
      << run.Out;
  run = Host(remote + "usercode --index 1");
  // After the reset the user code reads 0xFFFFFFFF again.
  EXPECT_NE(run.Out.find("0xFFFFFFFF"), std::string::npos) << "a reset drops the configuration";
}

// A scan reads only the die's IDCODE, which many kinds share: the host does not guess which
// kind a position is, and says how to tell it.
TEST(BoardCli, ARemoteDeviceThatAScanCannotNameIsNotGuessed) {
  TempDir dir;
  ServeChain server;
  ASSERT_FALSE(server.Port().empty()) << server.Output();
  const std::string remote = "--remote 127.0.0.1:" + server.Port() + " ";
  // With no --chain the scan finds only IDCODEs, and the listing says a position could be any of
  // 210 kinds.
  CommandRun run = Host(remote + "chain");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "any of 210 kinds")) << run.Out;

  const std::string project = (dir / "Counter").string();
  std::filesystem::copy(std::filesystem::path(MORVEL_HOST_EXE).parent_path() / "Examples/Counter",
                        project, std::filesystem::copy_options::recursive);
  const std::string file = RawBitFile(dir, kEA7, 1);
  // Every command that would touch a device is refused with status 2 and exactly the one line
  // below. The whole output is compared, so no build, flow or programming text may come before it.
  for (const std::string& command :
       std::vector<std::string>{"state", "reset", "usercode", "sample", "program " + file,
                                "flow " + project, "build " + project, "download " + project,
                                "download " + project + " --choose " + file}) {
    SCOPED_TRACE(command);
    run = Host(remote + command);
    EXPECT_EQ(run.Status, 2) << run.Out;
    EXPECT_EQ(run.Out,
              "morvel-host: position 0 holds IDCODE 0x029030DD, which 210 device kinds share: "
              "name the chain's devices with --chain (see 'chain --help')\n");
  }
  // Shows that the build command stopped before making its raw bit file.
  EXPECT_FALSE(std::filesystem::exists(dir / "Counter" / "Output" / "counter.rbf"))
      << "nothing was built";
  // Named, the same chain works.
  run = Host(remote + "--chain 5SGXEA7N2F45C2N,5SGSMD5K2F40C2N program " + file);
  EXPECT_EQ(run.Status, 0) << run.Out;
}

TEST(BoardCli, BadInputIsRefusedBeforeTheDeviceIsTouched) {
  TempDir dir;
  const auto empty = dir.Write("empty.rbf", "");
  // Sparse: only its size is real. Its bits do not fit the driver's 32-bit count.
  const auto huge = dir.Write("huge.rbf", "");
  // resize_file grows the empty file to 300000000 bytes without writing them. The case below
  // expects this size alone to be refused, with nothing sent.
  std::filesystem::resize_file(huge, 300000000);
  // Status 2 marks an argument or a chain position the command cannot take; status 1 marks a file
  // or connection the run could not use.
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"state --index 2", 2, "beyond the chain of 2 devices"},
      {"state --index -1", 2, "beyond the chain"},
      {"state --index x", 2, "--index needs an integer"},
      {"--chain 5SGXEA7N2F45C2N,generic:8 usercode --index 1", 2, "no driver of the plug-in"},
      {"program " + (dir / "missing.rbf").string(), 1, "no such file"},
      {"program " + dir.Path().string(), 1, "a folder, not a file"},
      {"program " + empty.string(), 1, "is empty"},
      {"program " + huge.string(), 1,
       "holds 300000000 bytes, more than any device takes (the driver's 32-bit count of the bits "
       "it sends holds at most 268435455 bytes): nothing was sent"},
      {"program", 2, "program takes one FILE.rbf"},
      {"--remote 127.0.0.1:1 state", 1, "127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun run = Host(c.args);
    EXPECT_EQ(run.Status, c.status) << run.Out;
    EXPECT_NE(run.Out.find(c.says), std::string::npos) << run.Out;
    // rfind starting at position 0 can only match at the start, so every refusal's output must
    // begin with the "morvel-host: " prefix.
    EXPECT_EQ(run.Out.rfind("morvel-host: ", 0), 0u) << run.Out;
  }
}

// The LED pins' values of a `sample --pins` run, AM31 (the counter's top bit) first.
std::string Leds(const std::string& out) {
  // Keyed by each line's first word, the pin number. Header and summary lines also land in the map
  // under their own first words, which the four ball lookups never ask for.
  std::map<std::string, char> values;
  for (const std::string& line : Lines(out)) {
    std::istringstream words(line);
    std::string number, name, value;
    // The value is the first character of the third word, so "2 (toggling)" reads as '2'.
    if (words >> number >> name >> value) values[number] = value[0];
  }
  std::string leds;
  // A ball missing from the output gives '?'. For example, AM31=1, AM6=0, H10=1 and AW6=1 give
  // "1011".
  for (const char* ball : {"AM31", "AM6", "H10", "AW6"})
    leds += values.count(ball) != 0 ? values[ball] : '?';
  return leds;
}

// A raw bit file for device 0 with the sample's design: a 26-bit counter of the board's clock
// (AF7), cleared while its reset button (L27) is held, its top bits on the four LEDs.
std::string CounterFile(const TempDir& dir) {
  using Drive = morvel::host::jtag::PinDesign::Drive;
  morvel::host::jtag::PinDesign d;
  // The last field is the counter bit each LED pin shows, 25 on AM31 down to 22 on AW6. With a
  // width of 26 these are the counter's four highest bits, and AW6 (led(0)) is the lowest of them.
  d.Pins = {{"AF7", Drive::Input, 0, 0},       {"L27", Drive::Input, 0, 0},
            {"AW6", Drive::CounterBit, 0, 22}, {"H10", Drive::CounterBit, 0, 23},
            {"AM6", Drive::CounterBit, 0, 24}, {"AM31", Drive::CounterBit, 0, 25}};
  morvel::host::jtag::PinDesign::Counter c;
  c.Width = 26;
  c.Reset = 1;
  d.Counters.push_back(c);
  // A 512-byte zero payload followed by the encoded pin design, with device 0's IDCODE.
  const std::vector<uint8_t> bytes =
      morvel::host::jtag::BuildRawBitFile(kEA7, 0x00C0FFEE, std::vector<uint8_t>(512), d.Encode());
  return dir.Write("counter.rbf", std::string(bytes.begin(), bytes.end())).string();
}

// The clock, the reset button and the four LED balls. The leading space lets the string follow the
// remote options directly.
const char* const kLedPins = " sample --pins AF7,L27,AW6,H10,AM6,AM31";

// On a board served between runs, an unprogrammed device's LED pins stay at their pull-ups;
// once programmed they follow the counter, so two samples 200 ms apart differ; a board whose
// reset button is held keeps them at 0.
TEST(BoardCli, SamplesShowTheLedsOfAProgrammedBoardMove) {
  TempDir dir;
  const std::string file = CounterFile(dir);
  ServeChain server;
  ASSERT_FALSE(server.Port().empty()) << server.Output();
  const std::string remote =
      "--remote 127.0.0.1:" + server.Port() + " --chain " + "5SGXEA7N2F45C2N,5SGSMD5K2F40C2N";
  CommandRun first = Host(remote + kLedPins);
  ASSERT_EQ(first.Status, 0) << first.Out;
  // Only the clock toggles within the 2 ms window. It reads 2, while the reset button's pin reads
  // 1.
  EXPECT_TRUE(Has(first.Out,
                  "Sample 1 of 1, device 0 (5SGXEA7N2F45C2N): 6 pins, 1 toggling "
                  "within the 2 ms window\n  Number  Name    Value\n"))
      << first.Out;
  EXPECT_TRUE(Has(first.Out, "  AF7     IOAF7   2 (toggling)\n")) << first.Out;
  EXPECT_TRUE(Has(first.Out, "  L27     IOL27   1\n")) << first.Out;
  std::this_thread::sleep_for(200ms);
  CommandRun second = Host(remote + kLedPins);
  // Before programming, all four LEDs read 1 in both samples.
  EXPECT_EQ(Leds(first.Out), "1111");
  EXPECT_EQ(Leds(second.Out), "1111") << "an unprogrammed device's LEDs do not change";

  ASSERT_EQ(Host(remote + " program " + file).Status, 0);
  first = Host(remote + kLedPins);
  std::this_thread::sleep_for(200ms);
  second = Host(remote + kLedPins);
  ASSERT_EQ(second.Status, 0) << second.Out;
  // Once the device is programmed the counter advances between the two samples 200 ms apart, so
  // the LED string must change.
  EXPECT_NE(Leds(first.Out), Leds(second.Out)) << first.Out << second.Out;

  // A second server, started with --hold-reset, keeps the reset button pressed, so L27 reads 0 and
  // the counter stays cleared.
  ServeChain held("", {"--hold-reset"});
  ASSERT_FALSE(held.Port().empty()) << held.Output();
  const std::string heldRemote =
      "--remote 127.0.0.1:" + held.Port() + " --chain " + "5SGXEA7N2F45C2N,5SGSMD5K2F40C2N";
  ASSERT_EQ(Host(heldRemote + " program " + file).Status, 0);
  first = Host(heldRemote + kLedPins);
  EXPECT_TRUE(Has(first.Out, "  L27     IOL27   0\n")) << first.Out;
  std::this_thread::sleep_for(200ms);
  second = Host(heldRemote + kLedPins);
  EXPECT_EQ(Leds(first.Out), "0000");
  EXPECT_EQ(Leds(second.Out), "0000") << "held in reset";
}

TEST(BoardCli, SamplingRefusesWhatItCannotSample) {
  TempDir dir;
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"sample --index 2", 2, "--index 2 is beyond the chain of 2 devices"},
      {"--chain 5SGXEA7N2F45C2N,generic:8 sample --index 1", 2,
       "position 1 holds a generic device, which has no boundary-scan description"},
      {"sample --pins AW6,ZZ99", 2, "--pins: the device has no pin 'ZZ99'"},
      {"sample --pins AJ27", 2, "--pins: pin AJ27 has no boundary cell"},
      {"sample --times 0", 2, "--times must be 1 to 1000000"},
      {"sample --vcd " + (dir / "x.vcd").string(), 2, "--vcd FILE and --for SECONDS go together"},
      {"sample --vcd " + (dir / "x.vcd").string() + " --for -1", 2, "--for needs a number"},
      {"--remote 127.0.0.1:1 --hold-reset sample", 2, "--hold-reset holds the simulated board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun run = Host(c.args);
    EXPECT_EQ(run.Status, c.status) << run.Out;
    EXPECT_NE(run.Out.find(c.says), std::string::npos) << run.Out;
  }
  // No refusal, the --vcd ones included, may leave a recording file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.vcd"));
}

// A VCD reader's view of a recording: the signals it declares and each one's changes in time.
struct Vcd {
  std::map<std::string, std::string> Names;                               // identifier -> reference
  std::map<std::string, std::vector<std::pair<uint64_t, char>>> Changes;  // by reference
  // The word that follows $timescale, kept as written.
  std::string Timescale;
  // Cleared once any time stamp is smaller than the one before it.
  bool TimeOnlyGrows = true;
};

Vcd ReadVcd(const std::string& text) {
  Vcd vcd;
  std::istringstream in(text);
  uint64_t now = 0;
  bool definitions = true;
  // Reads the text as whitespace-separated words: header keywords until $enddefinitions, then time
  // stamps and value changes.
  for (std::string word; in >> word;) {
    if (definitions) {
      if (word == "$timescale") in >> vcd.Timescale;
      // A $var gives type, size, identifier and reference; only the identifier and the reference
      // are kept.
      if (word == "$var") {
        std::string type, size, id, name;
        in >> type >> size >> id >> name;
        vcd.Names[id] = name;
      }
      if (word == "$enddefinitions") definitions = false;
      // No header word is ever read as a value change.
      continue;
    }
    // A word such as "#2000" sets the current time to 2000, and every change after it is stored at
    // that time.
    if (word[0] == '#') {
      const uint64_t at = std::stoull(word.substr(1));
      vcd.TimeOnlyGrows = vcd.TimeOnlyGrows && at >= now;
      now = at;
    } else if (word[0] == '0' || word[0] == '1') {
      vcd.Changes[vcd.Names.at(word.substr(1))].push_back({now, word[0]});
    }
  }
  return vcd;
}

TEST(BoardCli, AVcdRecordingHoldsEveryCaptureOfThePins) {
  TempDir dir;
  const auto file = dir / "pins.vcd";
  const CommandRun run =
      Host("sample --vcd " + file.string() + " --for 0.3 --every 20 --pins AF7,AW6,L27");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "samples of 3 pins of device 0 (5SGXEA7N2F45C2N) over 0.300 s"))
      << run.Out;
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Vcd vcd = ReadVcd(text);
  // With a timescale of 1us, every time in the recording counts microseconds.
  EXPECT_EQ(vcd.Timescale, "1us");
  EXPECT_TRUE(vcd.TimeOnlyGrows);
  ASSERT_EQ(vcd.Names.size(), 3u);
  // The clock reads opposite levels in the two captures of every sample, 2000 us apart.
  const auto& clock = vcd.Changes.at("AF7");
  // At least eight clock changes, enough to show the clock alternating over several samples.
  ASSERT_GE(clock.size(), 8u) << text;
  // At 1us per unit, 2000 is the 2 ms between a sample's two captures.
  EXPECT_EQ(clock[1].first - clock[0].first, 2000u);
  EXPECT_EQ(vcd.Changes.at("AW6"), (std::vector<std::pair<uint64_t, char>>{{0, '1'}}))
      << "an unconfigured device's pin: its pull-up, once";
  // The reset button's pin changes only once, its first value.
  EXPECT_EQ(vcd.Changes.at("L27").size(), 1u);

  // The waveform viewer's own reader takes it too, when it is installed.
  if (Shell("command -v vcd2fst").Status != 0) GTEST_SKIP() << "vcd2fst (gtkwave) is not installed";
  const CommandRun convert = Shell("vcd2fst " + file.string() + " " + (dir / "pins.fst").string());
  EXPECT_EQ(convert.Status, 0) << convert.Out;
  const CommandRun back = Shell("fst2vcd " + (dir / "pins.fst").string());
  EXPECT_EQ(back.Status, 0) << back.Out;
  const Vcd again = ReadVcd(back.Out);
  // Converting to FST and back must keep the clock's times and values unchanged.
  EXPECT_EQ(again.Changes.at("AF7"), clock);
}

TEST(BoardCli, TheDefaultRunProgramsTheBoardAndShowsTheUserCode) {
  // An empty command line runs the default. Its output must show device 0 in Reset first, then
  // Programmed, along with the user code 0xC0FFEE01.
  const CommandRun run = Host("");
  ASSERT_EQ(run.Status, 0) << run.Out;
  const size_t before = run.Out.find("Device 0 (5SGXEA7N2F45C2N): state 1, Reset");
  const size_t after = run.Out.find("Device 0 (5SGXEA7N2F45C2N): state 2, Programmed");
  ASSERT_NE(before, std::string::npos) << run.Out;
  ASSERT_NE(after, std::string::npos) << run.Out;
  EXPECT_LT(before, after);
  EXPECT_NE(run.Out.find("user code 0xC0FFEE01"), std::string::npos);
}

}  // namespace
