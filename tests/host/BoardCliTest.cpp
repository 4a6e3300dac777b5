// The device commands of morvel-host as users run them: state, reset, user code and
// programming on the simulated board and on a chain served by another process.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "jtag/ConfigStream.h"
#include "support/HostProcess.h"
#include "support/TempDir.h"

namespace {

using namespace morvel::testing;

constexpr uint32_t kEA7 = 0x029030DD;   // 5SGXEA7N2F45C2N, device 0 of the built-in board
constexpr uint32_t kSMD5 = 0x029070DD;  // 5SGSMD5K2F40C2N, device 1

std::vector<uint8_t> RawBitBytes(uint32_t idCode, uint32_t userCode) {
  std::vector<uint8_t> payload(2048);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 1);
  return morvel::host::jtag::BuildRawBitFile(idCode, userCode, payload);
}

std::string RawBitFile(const TempDir& dir, uint32_t idCode, uint32_t userCode) {
  const std::vector<uint8_t> bytes = RawBitBytes(idCode, userCode);
  return dir.Write("design.rbf", std::string(bytes.begin(), bytes.end())).string();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(BoardCli, ProgrammingEndsWithTheDeviceProgrammed) {
  TempDir dir;
  const std::string file = RawBitFile(dir, kSMD5, 0xC0FFEE01u);
  CommandRun run = Host("state");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out,
                  "Device 0 (5SGXEA7N2F45C2N): state 1, Reset (simulated device: not "
                  "configured since power-up)"))
      << run.Out;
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
  const std::vector<uint8_t> ea7 = RawBitBytes(kEA7, 0x00C0FFEE);
  const std::vector<uint8_t> older =
      morvel::host::jtag::BuildRawBitFileWithoutIdCode(0x00C0FFEE, std::vector<uint8_t>(2048, 1));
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
  const std::string empty = dir.Write("empty.rbf", "").string();
  const CommandRun run = Host("download " + project + " --choose " + empty);
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_TRUE(Has(run.Out, "[dialog] Error: Failed To Program Device:")) << run.Out;
  EXPECT_FALSE(Has(run.Out, "Successfully Programmed")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "state 1, Reset (simulated device: configuration error: ")) << run.Out;
}

TEST(BoardCli, AServedChainKeepsItsStateBetweenRuns) {
  TempDir dir;
  ServeChain server;
  ASSERT_FALSE(server.Port().empty()) << server.Output();
  // The chain text names the devices; a scan alone knows only their dies.
  const std::string remote =
      "--remote 127.0.0.1:" + server.Port() + " --chain 5SGXEA7N2F45C2N,5SGSMD5K2F40C2N ";
  CommandRun run = Host(remote + "usercode --index 1");
  ASSERT_EQ(run.Status, 0) << run.Out;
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
  EXPECT_TRUE(Has(run.Out,
                  "state 2, Programmed (status bit set: configured, or waiting for a "
                  "bitstream after a reset)"))
      << run.Out;
  run = Host(remote + "usercode --index 1");
  EXPECT_NE(run.Out.find("0xFFFFFFFF"), std::string::npos) << "a reset drops the configuration";
}

// A scan reads only the die's IDCODE, which many kinds share: the host does not guess which
// kind a position is, and says how to tell it.
TEST(BoardCli, ARemoteDeviceThatAScanCannotNameIsNotGuessed) {
  TempDir dir;
  ServeChain server;
  ASSERT_FALSE(server.Port().empty()) << server.Output();
  const std::string remote = "--remote 127.0.0.1:" + server.Port() + " ";
  CommandRun run = Host(remote + "chain");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "any of 210 kinds")) << run.Out;

  const std::string project = (dir / "Counter").string();
  std::filesystem::copy(std::filesystem::path(MORVEL_HOST_EXE).parent_path() / "Examples/Counter",
                        project, std::filesystem::copy_options::recursive);
  const std::string file = RawBitFile(dir, kEA7, 1);
  for (const std::string& command : std::vector<std::string>{
           "state", "reset", "usercode", "program " + file, "flow " + project, "build " + project,
           "download " + project, "download " + project + " --choose " + file}) {
    SCOPED_TRACE(command);
    run = Host(remote + command);
    EXPECT_EQ(run.Status, 2) << run.Out;
    EXPECT_EQ(run.Out,
              "morvel-host: position 0 holds IDCODE 0x029030DD, which 210 device kinds share: "
              "name the chain's devices with --chain (see 'chain --help')\n");
  }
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
  std::filesystem::resize_file(huge, 300000000);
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
    EXPECT_EQ(run.Out.rfind("morvel-host: ", 0), 0u) << run.Out;
  }
}

TEST(BoardCli, TheDefaultRunProgramsTheBoardAndShowsTheUserCode) {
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
