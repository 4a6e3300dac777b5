// The rack and pins-panel commands as a user runs them: a press on "Compile & Download" builds
// and programs the board and lights its lamp, and a served board's pins panel shows the led
// pins linked to the Counter's ports and the board's nets, with values that move.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/HostProcess.h"
#include "support/TclShell.h"
#include "support/TempDir.h"
#include "support/Text.h"

namespace {

using namespace morvel::testing;
namespace fs = std::filesystem;

const fs::path kStage = fs::path(MORVEL_HOST_EXE).parent_path();

// The text after the last occurrence of a heading.
std::string After(const std::string& text, const std::string& heading) {
  // rfind picks the last occurrence, so a heading printed more than once yields the final section.
  // Without the heading the result is empty, which callers assert against before searching it.
  const size_t at = text.rfind(heading);
  return at == std::string::npos ? std::string() : text.substr(at);
}

class RackCli : public ::testing::Test {
 protected:
  // Each test gets its own copy of the example, so a build's Output folder never carries over from
  // one test to another.
  void SetUp() override {
    fs::copy(kStage / "Examples" / "Counter", project, fs::copy_options::recursive);
  }
  // Both project files are named explicitly. The trailing space lets the caller append further
  // options directly.
  std::string Projects() const {
    return "--project " + (project / "Counter.PrjFpg").string() + " --project " +
           (project / "CounterBoard.PrjPcb").string() + " ";
  }
  TempDir dir;
  fs::path project = dir / "Counter";
};

TEST_F(RackCli, CompileAndDownloadLightsTheProgrammedLampAndNamesTheProject) {
  if (!TclShellInstalled()) GTEST_SKIP() << "tclsh is not installed (Debian package tcl)";
  const CommandRun run =
      Host("rack " + Projects() + "--index 0 --press \"Compile & Download\" --wait 1500");
  ASSERT_EQ(run.Status, 0) << run.Out;
  // Only the rack printed before the press is checked here. If "== Pressing" is missing, find
  // returns npos and substr keeps the whole output.
  const std::string before = run.Out.substr(0, run.Out.find("== Pressing"));
  EXPECT_TRUE(Has(before, "\"  JTAG Index: 0\"")) << before;
  EXPECT_TRUE(Has(before, "\"  JTAG Index: 1\"")) << "every device's strip\n" << before;
  EXPECT_TRUE(Has(before, "TInstrumentCheckBox CheckBox_LEDProgrammed [disabled]\n")) << before;
  EXPECT_TRUE(Has(run.Out, "-- Make BIT File")) << "the build ran\n" << run.Out;
  const std::string after = After(run.Out, "== The rack after 1500 ms");
  ASSERT_FALSE(after.empty()) << run.Out;
  EXPECT_TRUE(Has(after, "TInstrumentCheckBox CheckBox_LEDProgrammed [disabled, lit]")) << after;
  EXPECT_TRUE(Has(after, "TInstrumentLabel Label_Status \"Counter.PrjFpg / Board\"")) << after;
  // A raw bit file under either case of the extension counts as the build's result.
  EXPECT_TRUE(fs::exists(project / "Output" / "counter.rbf") ||
              fs::exists(project / "Output" / "counter.RBF"));
}

TEST_F(RackCli, BadInputIsAnsweredClearly) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  // Usage errors end with status 2, while a well-formed request the board cannot carry out ends
  // with status 1.
  for (const Case& c :
       {Case{"rack --index 5", 2, "--index 5 is not on the board"},
        Case{"rack --wait -1", 2, "--wait must be 0 to 3600000 ms"},
        Case{"rack --press Explode", 1, "has no button \"Explode\""},
        Case{"pins-panel --columns \"Pin Name,Colour\"", 2,
             "--columns: the pins panel has no column 'Colour'"},
        Case{"--chain generic:8 rack --press Reset", 1, "chain position 0 has no instrument"}}) {
    const CommandRun run = Host(c.args);
    EXPECT_EQ(run.Status, c.status) << c.args << "\n" << run.Out;
    EXPECT_TRUE(Has(run.Out, c.says)) << c.args << "\n" << run.Out;
  }
}

TEST_F(RackCli, AServedBoardsPinsPanelShowsTheLedPinsLinkedAndMoving) {
  if (!TclShellInstalled()) GTEST_SKIP() << "tclsh is not installed (Debian package tcl)";
  ASSERT_EQ(Host("build " + project.string()).Status, 0);
  // Device state lives in the served chain, so the download and every later pins-panel run act on
  // the same board.
  ServeChain server;
  ASSERT_FALSE(server.Port().empty()) << server.Output();
  const std::string remote =
      "--remote 127.0.0.1:" + server.Port() + " --chain 5SGXEA7N2F45C2N,5SGSMD5K2F40C2N ";
  ASSERT_EQ(Host(remote + "download " + project.string()).Status, 0);
  // Matches a row that quotes one of the four LED balls and, later on the same line, the port bit
  // led(0) to led(3) it is linked to.
  const std::regex led("row \"[^\"]*\" .*\"(AM31|AM6|H10|AW6)\".*\"led\\(([0-3])\\)\"");
  // Two runs may catch the counter's slow bits alike: up to four runs, until the values move.
  std::vector<std::string> values;
  // Runs at least twice and at most four times, stopping once the first and the latest results
  // differ. Two equal runs lead to a third, and so on up to four.
  while (values.size() < 4 && (values.size() < 2 || values.front() == values.back())) {
    // The reference is to the new element and is used only within this iteration, before the next
    // emplace_back can move the storage.
    std::string& value = values.emplace_back();
    const CommandRun run = Host(remote + "pins-panel " + Projects() + "--index 0 --live 500");
    ASSERT_EQ(run.Status, 0) << run.Out;
    int rows = 0;
    for (const std::string& line : Lines(run.Out)) {
      std::smatch m;
      if (!std::regex_search(line, m, led)) continue;
      ++rows;
      // Joining the four matched rows gives one string per run that the loop condition can
      // compare.
      value += line;
    }
    EXPECT_EQ(rows, 4) << run.Out;
    EXPECT_TRUE(Has(run.Out, "\"CounterBoard.PrjPcb / U1\"")) << run.Out;
    const std::string lit = After(run.Out, "== Live values in the design documents");
    // The LED net line must follow the CounterBoard.PcbDoc: heading, with only other net lines
    // between them.
    EXPECT_TRUE(std::regex_search(
        lit, std::regex("CounterBoard.PcbDoc:\n(  net .*\n)*  net LED[0-3] (high|low)")))
        << "the led pins light the board's LED nets\n"
        << lit;
  }
  EXPECT_NE(values.front(), values.back()) << "the values moved between the runs";
}

}  // namespace
