// morvel-host projects as a user runs it: the sample world with its led bus on the board's
// pins, and a clear answer for a project that is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/HostProcess.h"
#include "support/TempDir.h"
#include "support/Text.h"

namespace {

using namespace morvel::testing;
namespace fs = std::filesystem;

// The staged examples sit beside the host executable, so every project copied in these tests comes
// from this folder.
const fs::path kStage = fs::path(MORVEL_HOST_EXE).parent_path();

TEST(ProjectsCli, TheSampleShowsBothProjectsAndTheLedBusOnItsPins) {
  const CommandRun run = Host("projects");
  ASSERT_EQ(run.Status, 0) << run.Out;
  // Each fragment is searched for anywhere in the output, so their order and any other lines are
  // free. The pins line must pair led(3) with AM31 down to led(0) with AW6, the order in which
  // FPGA_PINNUM lists them.
  for (const char* part : {
           "FPGA project Counter.PrjFpg",
           "    Counter.SchDoc    SCH   top level",
           "    Board  device 5SGXEA7N2F45C2N  chain position 0  (current)",
           "      led[3..0]  Output  FPGA_PINNUM=AM31,AM6,H10,AW6",
           "      led[3..0] pins: led(3) AM31, led(2) AM6, led(1) H10, led(0) AW6",
           "      led      bus of led3 led2 led1 led0; port led[3..0], bus",
           "PCB project CounterBoard.PrjPcb",
           "    U1  FPGA project Counter.PrjFpg",
           "      CLK_100M  2 connections: U1.AF7, X1.3",
           "  compiled without errors",
       })
    EXPECT_TRUE(Has(run.Out, part)) << part << "\n" << run.Out;
}

TEST(ProjectsCli, AWrongProjectIsAnsweredWithItsFileAndLine) {
  TempDir dir;
  // The example is copied into a temporary folder so that the edit below never touches the staged
  // sample.
  fs::copy(kStage / "Examples" / "Counter", dir / "Counter", fs::copy_options::recursive);
  const fs::path schematic = dir / "Counter" / "Counter.SchDoc";
  std::string text;
  {
    std::ifstream in(schematic, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The count 16 is the length of "AM31,AM6,H10,AW6" (4+1+3+1+3+1+3), so dropping AW6 leaves three
  // pins for a four-bit port. If the sample lacked that text, find would return npos and replace
  // would throw std::out_of_range.
  text.replace(text.find("AM31,AM6,H10,AW6"), 16, "AM31,AM6,H10");
  // The temporary stream is flushed and closed at the end of this statement, before the host reads
  // the file.
  std::ofstream(schematic, std::ios::binary | std::ios::trunc) << text;

  const CommandRun run = Host("projects " + (dir / "Counter").string());
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_TRUE(Has(run.Out, "morvel-host: " + schematic.string() +
                               ":23: port led[3..0] is 4 bits wide, but its FPGA_PINNUM lists 3 "
                               "pins"))
      << run.Out;
  EXPECT_TRUE(Has(run.Out, "PCB project CounterBoard.PrjPcb")) << "the other projects still show";

  // Each case is a path the command refuses with status 1 and a message that must appear in its
  // output: a project file that does not exist, and a folder that holds none.
  const struct {
    std::string args;
    int status;
    std::string message;
  } kRefused[] = {
      {(dir / "None.PrjFpg").string(), 1, "does not exist"},
      {dir.Path().string(), 1, "holds no project file"},
  };
  for (const auto& c : kRefused) {
    const CommandRun refused = Host("projects " + c.args);
    EXPECT_EQ(refused.Status, c.status) << refused.Out;
    EXPECT_TRUE(Has(refused.Out, c.message)) << refused.Out;
  }
}

}  // namespace
