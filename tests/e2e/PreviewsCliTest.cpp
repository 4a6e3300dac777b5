// The device library and the pins panel's previews as a user sees them: morvel-host library
// prints a device's symbol parts and footprint from the installed library, and the pins panel
// of the sample board draws the Counter's ports on the symbol and the high balls on the
// footprint, with a click on the footprint reaching the list and the symbol.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/HostProcess.h"
#include "support/TempDir.h"
#include "support/Text.h"

namespace {

using namespace morvel::testing;
namespace fs = std::filesystem;

const fs::path kStage = fs::path(MORVEL_HOST_EXE).parent_path();

// The text from a heading to the next one at the same indentation or less.
std::string Section(const std::string& text, const std::string& heading) {
  const size_t at = text.find(heading);
  if (at == std::string::npos) return {};
  const size_t lineStart = text.rfind('\n', at) + 1;
  const size_t indent = at - lineStart;
  size_t end = text.find('\n', at);
  while (end != std::string::npos && end + 1 < text.size()) {
    const size_t next = end + 1;
    const size_t blanks = text.find_first_not_of(' ', next) - next;
    if (blanks <= indent) break;
    end = text.find('\n', next);
  }
  return text.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
}

TEST(LibraryCli, ShowsTheSymbolPartsAndFootprintOfTheInstalledLibrary) {
  CommandRun run = Host("library 5sgxea7n2f45c2n --summary");
  ASSERT_EQ(run.Status, 0) << run.Out;
  for (const char* line :
       {"Device 5SGXEA7N2F45C2N: Stratix V FPGA, 1932-ball FineLine BGA (F45)\n",
        "/Plugins/Device_Stratix5/Library/Altera/Altera Stratix V.IntLib (installed)\n",
        "8 parts, 1932 pins\n", "  Part A   I/O Banks 3 ", "  Part E   Transceiver Banks Left ",
        "  Part G   Configuration and JTAG ", "  Part H   Power and Ground ",
        ": 1932 balls in a 44 x 44 grid at 1 mm pitch, pad 1 marked at A1\n",
        "Every pin of the symbol is a ball of the footprint, and every ball a pin.\n"})
    EXPECT_TRUE(Has(run.Out, line)) << line << "\n" << run.Out;
  EXPECT_FALSE(Has(run.Out, "seen from above")) << "a summary has no map";

  // A device without transceivers has no transceiver parts; one part's pins, by its letter.
  run = Host("library 0 --part e");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "6 parts, 1932 pins")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "\nPart E: Configuration and JTAG (20 pins)\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "  AL34  TCK\n")) << "a ball the BSDL names\n" << run.Out;
  EXPECT_FALSE(Has(run.Out, "\nPart A:")) << run.Out;

  // The whole listing ends with the map: row A starts at the pad-1 mark, row BD's corners
  // hold no ball.
  run = Host("library 5SGXEA7N2F45C2N");
  ASSERT_EQ(run.Status, 0) << run.Out;
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_GE(lines.size(), 44u);
  const std::string& first = lines[lines.size() - 44];
  const std::string& last = lines.back();
  EXPECT_EQ(first.substr(0, 4), " A *") << first;
  EXPECT_EQ(last.substr(0, 4), "BD .") << last;
  EXPECT_EQ(last.back(), '.') << last;
  EXPECT_EQ(last.size(), 3u + 44u) << last;
}

TEST(LibraryCli, AWrongDeviceOrPartIsAUsageError) {
  for (const char* args : {"library 5SGXZZ", "library 0 --part G", "library"}) {
    const CommandRun run = Host(args);
    EXPECT_EQ(run.Status, 2) << args << "\n" << run.Out;
    EXPECT_TRUE(Has(run.Out, "morvel-host: ")) << run.Out;
  }
  EXPECT_TRUE(Has(Host("library 0 --part G").Out, "the symbol's parts are A to F"));
}

TEST(LibraryCli, ALibraryThatIsMissingOrDoesNotReadIsNamedWithTheReason) {
  TempDir dir;
  // A plug-in folder of its own (the plug-in file linked in), whose library the test writes.
  fs::create_directories(dir / "Plugin/Library/Altera");
  fs::create_symlink(kStage / "Plugins/Device_Stratix5/Device_Stratix5.MVL",
                     dir / "Plugin/Device_Stratix5.MVL");
  fs::copy_file(kStage / "Plugins/Device_Stratix5/MorvelConfig.ini",
                dir / "Plugin/MorvelConfig.ini");
  const fs::path library = dir / "Plugin/Library/Altera/Altera Stratix V.IntLib";
  const struct {
    const char* text;  // nullptr: no file
    std::string reason;
  } kCases[] = {
      {nullptr, library.string() + ": does not exist"},
      {"[Symbol S]\n[Part]\nPin A1\n", library.string() + ":3: expected a record header"},
      {"[Footprint F45]\nPad A2=0,0\n", "holds no component 5SEE9F45C2N"},
  };
  for (const auto& c : kCases) {
    if (c.text != nullptr) dir.Write("Plugin/Library/Altera/Altera Stratix V.IntLib", c.text);
    const CommandRun run =
        Host("--plugin '" + (dir / "Plugin/Device_Stratix5.MVL").string() + "' library 0");
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(Has(run.Out, c.reason)) << c.reason << "\n" << run.Out;
  }
}

TEST(PreviewsCli, TheSampleBoardsSymbolCarriesThePortsAndTheFootprintTheHighBalls) {
  const CommandRun run = Host("pins-panel --live 300 --hide-unassigned --pick AW6,H10");
  ASSERT_EQ(run.Status, 0) << run.Out;
  const std::string symbol =
      Section(run.Out, "TCollapsibleSection CollapseSection_SchematicSymbol");
  const std::string footprint =
      Section(run.Out, "TCollapsibleSection CollapseSection_PCBFootprint");
  ASSERT_FALSE(symbol.empty()) << run.Out;
  EXPECT_TRUE(Has(symbol, "TPanel Panel_SchematicSymbolNotFound [hidden]")) << symbol;
  for (const char* tab : {"tab \"Part A\" (active)", "tab \"Part H\""})
    EXPECT_TRUE(Has(symbol, tab)) << symbol;
  EXPECT_TRUE(Has(symbol,
                  "line \"5SGXEA7N2F45C2N, part 1 of 8 \"I/O Banks 3\": 245 pins, from Altera "
                  "Stratix V.IntLib\""))
      << symbol;
  // The Counter's ports on their pins; the LEDs and the released reset read high (the
  // unconfigured device's pull-ups), the clock toggles.
  EXPECT_TRUE(Has(symbol,
                  "renamed: 6 pins: L27 IOp3A_2 as reset_n (highlighted), AW6 IOp3A_3 as led(0) "
                  "(highlighted, selected), H10 IOn3A_3 as led(1) (highlighted, selected), AM6 "
                  "IOp3A_4 as led(2) (highlighted), AM31 IOn3A_4 as led(3) (highlighted), AF7 "
                  "IOp3B_22 as clk"))
      << symbol;
  EXPECT_TRUE(Has(footprint,
                  "line \"footprint F45 from Altera Stratix V.IntLib: 1932 balls in a "
                  "44 x 44 grid at 1 mm pitch, pad 1 marked at A1\""))
      << footprint;
  EXPECT_TRUE(Has(footprint, "line \"showing 6 of 1932 balls\"")) << footprint;
  EXPECT_TRUE(Has(footprint,
                  "highlighted in black (second colour red): 5 balls: H10, L27, AM6, "
                  "AM31, AW6\""))
      << footprint;
  EXPECT_TRUE(Has(footprint, "line \"selected: 2 balls: H10, AW6\"")) << footprint;
  EXPECT_TRUE(Has(run.Out,
                  "row \"IOAW6\" | \"I/O\" | \"Normal\" | \"True\" | \"1\" | \"AW6\" | "
                  "\"led(0)\" | \"Output\"  (2 below, collapsed; selected; focused)"))
      << "the click selected the rows\n"
      << run.Out;
  EXPECT_TRUE(Has(run.Out, "TComboBox ComboBox_PCBComponent \"CounterBoard.PrjPcb / U1\"\n"));
}

TEST(PreviewsCli, ADeviceNoBoardCarriesHasItsPreviewsButNoBoardComponent) {
  const CommandRun run = Host("pins-panel --index 1");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Has(run.Out, "TComboBox ComboBox_PCBComponent [disabled]\n")) << run.Out;
  EXPECT_TRUE(Has(run.Out,
                  "line \"footprint F40 from Altera Stratix V.IntLib: 1517 balls in a "
                  "39 x 39 grid at 1 mm pitch, pad 1 marked at A1\""))
      << run.Out;
  const CommandRun pick = Host("pins-panel --pick ZZ9");
  EXPECT_EQ(pick.Status, 2) << pick.Out;
  EXPECT_TRUE(Has(pick.Out, "--pick: the footprint shows no ball 'ZZ9'")) << pick.Out;
}

}  // namespace
